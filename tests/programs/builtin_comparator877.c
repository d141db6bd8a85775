/* The comparator and voltage-reference built-ins and 10-bit conversions on the PIC16F877A: the
 * start-up code leaves the analog pins digital and the comparators off; two independent
 * comparators on RA0-RA3 (voltages from gpsim) give their outputs in CMCON, one of them inverted;
 * the reference's register, and RA2 an input when the reference drives it; right-justified
 * 10-bit conversions of AN0 and AN2 (compared by range, before the reference drives RA2). */
// part: 16F877A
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
#byte ADCON0 = 0x1F
#byte ADCON1 = 0x9F
#byte CMCON = 0x9C
#byte CVRCON = 0x9D
#byte TRISA = 0x85
#byte PIR2 = 0x0D
#else
#define ADCON0 JX_SFR(0x1F)
#define ADCON1 JX_SFR(0x9F)
#define CMCON JX_SFR(0x9C)
#define CVRCON JX_SFR(0x9D)
#define TRISA JX_SFR(0x85)
#define PIR2 JX_SFR(0x0D)
#endif

u8 out[24];
u8 n;

void record(u8 v) { out[n++] = v; }

void test_main(void) {
  u16 v;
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
  /* 10-bit conversions, right justified. */
  setup_adc_ports(AN0_AN1_AN2_AN3_AN4);
  record(ADCON1);
  setup_adc(ADC_CLOCK_DIV_32);
  record(ADCON0);
  set_adc_channel(2);
  v = read_adc();
  record(v >= 608 && v <= 620);
  set_adc_channel(0);
  v = read_adc();
  record(v >= 403 && v <= 415);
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
}
