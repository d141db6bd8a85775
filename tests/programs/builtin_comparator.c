// part: 18F4520
/* The comparator, voltage reference, enhanced CCP, high/low-voltage detect, oscillator and
 * 10-bit A/D built-ins on the PIC18F4520: the start-up code leaves the analog pins digital and
 * the comparators off; setup_adc and set_adc_channel write ADCON0-2 with the result right
 * justified; conversions of the voltages gpsim puts on AN0 and AN2 (compared by range); two
 * independent comparators on RA0-RA3 give their outputs in CMCON, one of them inverted; the
 * reference's register and RA2 an input when it drives the pin; the enhanced CCP unit takes
 * its shutdown and restart settings from the mode's upper bytes. */
// gpsim: stimulus asynchronous_stimulus
// gpsim: initial_state 2.0
// gpsim: start_cycle 0
// gpsim: analog
// gpsim: { 10, 2.0 }
// gpsim: name ra0_volts
// gpsim: end
// gpsim: stimulus asynchronous_stimulus
// gpsim: initial_state 1.0
// gpsim: start_cycle 0
// gpsim: analog
// gpsim: { 10, 1.0 }
// gpsim: name ra1_volts
// gpsim: end
// gpsim: stimulus asynchronous_stimulus
// gpsim: initial_state 3.0
// gpsim: start_cycle 0
// gpsim: analog
// gpsim: { 10, 3.0 }
// gpsim: name ra2_volts
// gpsim: end
// gpsim: stimulus asynchronous_stimulus
// gpsim: initial_state 1.5
// gpsim: start_cycle 0
// gpsim: analog
// gpsim: { 10, 1.5 }
// gpsim: name ra3_volts
// gpsim: end
// gpsim: node ra0
// gpsim: attach ra0 ra0_volts porta0
// gpsim: node ra1
// gpsim: attach ra1 ra1_volts porta1
// gpsim: node ra2
// gpsim: attach ra2 ra2_volts porta2
// gpsim: node ra3
// gpsim: attach ra3 ra3_volts porta3
#ifdef JX_PIC
#device ADC=10
#byte ADCON0 = 0xFC2
#byte ADCON1 = 0xFC1
#byte ADCON2 = 0xFC0
#byte CMCON = 0xFB4
#byte CVRCON = 0xFB5
#byte TRISA = 0xF92
#byte TRISC = 0xF94
#byte CCP1CON = 0xFBD
#byte ECCP1AS = 0xFB6
#byte PWM1CON = 0xFB7
#byte HLVDCON = 0xFD2
#byte OSCCON = 0xFD3
#byte PIR2 = 0xFA1
#else
#define ADCON0 JX_SFR(0xFC2)
#define ADCON1 JX_SFR(0xFC1)
#define ADCON2 JX_SFR(0xFC0)
#define CMCON JX_SFR(0xFB4)
#define CVRCON JX_SFR(0xFB5)
#define TRISA JX_SFR(0xF92)
#define TRISC JX_SFR(0xF94)
#define CCP1CON JX_SFR(0xFBD)
#define ECCP1AS JX_SFR(0xFB6)
#define PWM1CON JX_SFR(0xFB7)
#define HLVDCON JX_SFR(0xFD2)
#define OSCCON JX_SFR(0xFD3)
#define PIR2 JX_SFR(0xFA1)
#endif

u8 out[40];
u8 n;

void record(u8 v) { out[n++] = v; }

void test_main(void) {
  u16 v;
  u8 osc;
#ifndef JX_PIC
  jx_host_adc_bits(10);
  jx_host_analog(0, 2000);
  jx_host_analog(1, 1000);
  jx_host_analog(2, 3000);
  jx_host_analog(3, 1500);
#endif
  n = 0;
  /* The start-up code. */
  record(ADCON1 & 0x0F);
  record(CMCON & 0x07);
  /* The converter: pins, clock, right-justified result, channel. */
  setup_adc_ports(AN0_TO_AN3);
  record(ADCON1);
  setup_adc(ADC_CLOCK_DIV_32);
  record(ADCON0);
  record(ADCON2);
  set_adc_channel(2);
  record(ADCON0);
  v = read_adc();
  record(v >= 608 && v <= 620);
  set_adc_channel(0);
  v = read_adc();
  record(v >= 403 && v <= 415);
  setup_adc(ADC_CLOCK_DIV_2);
  record(ADCON2);
  setup_adc(ADC_OFF);
  record(ADCON0);
  /* Comparators: two independent ones on RA0-RA3, then the first inverted, then off. */
  setup_comparator(COMP_TWO_INDEPENDENT);
  record(CMCON);
  record(TRISA & 0x0F);
  record(PIR2 & 0x40);
  setup_comparator(COMP_TWO_INDEPENDENT | COMP_INVERT_1);
  record(CMCON);
  setup_comparator(COMP_OFF);
  record(CMCON & 0x3F);
  /* The voltage reference: its output on RA2 makes the pin an input. */
  set_tris_a(0);
  setup_vref(VREF_HIGH | 8);
  record(CVRCON);
  record(TRISA & 0x0F);
  setup_vref(VREF_LOW | VREF_A2 | 5);
  record(CVRCON);
  record(TRISA & 0x0F);
  setup_vref(VREF_OFF);
  record(CVRCON);
  /* The enhanced CCP unit: half bridge, shutdown on INT0 with A/C driven high, restart. */
  setup_timer_2(T2_DIV_BY_1, 0x3F, 1);
  setup_ccp1(CCP_PWM | CCP_PWM_HALF_BRIDGE | CCP_SHUTDOWN_ON_INT0 | CCP_SHUTDOWN_AC_H |
             CCP_PWM_AUTO_RESTART);
  record(CCP1CON);
  record(ECCP1AS & 0x7F);
  record(PWM1CON);
  record(TRISC & 0x04);
  setup_ccp1(CCP_OFF);
  record(CCP1CON);
  /* High/low-voltage detect and the oscillator (its value read back). */
  setup_low_volt_detect(LVD_ON | LVD_LEVEL_13);
  record(HLVDCON & 0x9F);
  osc = setup_oscillator(OSC_4MHZ | OSC_NORMAL);
  record(osc & 0x73);
  record(OSCCON & 0x73);
}
