/* The A/D converter and SPI built-ins on the PIC16F887 (analog pins chosen by ANSEL, which the
 * program writes itself: the part has no setup_adc_ports): the ADCON0/ADCON1 values setup_adc
 * and set_adc_channel write (the channel in ADCON0<5:2>, GO in bit 1), 8-bit conversions of the
 * voltages gpsim puts on AN0 and AN1 (compared by range), a conversion started and read in two
 * steps; SPI as master through a wire from RC5 (data out) to RC4 (data in). */
// part: 16F887
// gpsim: stimulus asynchronous_stimulus
// gpsim: initial_state 2.5
// gpsim: start_cycle 0
// gpsim: analog
// gpsim: { 10, 2.5 }
// gpsim: name an0_volts
// gpsim: end
// gpsim: stimulus asynchronous_stimulus
// gpsim: initial_state 1.0
// gpsim: start_cycle 0
// gpsim: analog
// gpsim: { 10, 1.0 }
// gpsim: name an1_volts
// gpsim: end
// gpsim: node an0
// gpsim: attach an0 an0_volts porta0
// gpsim: node an1
// gpsim: attach an1 an1_volts porta1
// gpsim: node spi_wire
// gpsim: attach spi_wire portc5 portc4
#ifdef JX_PIC
#byte ADCON0 = 0x1F
#byte ADCON1 = 0x9F
#byte ANSEL = 0x188
#byte SSPCON = 0x14
#byte TRISC = 0x87
#else
#define ADCON0 JX_SFR(0x1F)
#define ADCON1 JX_SFR(0x9F)
#define ANSEL JX_SFR(0x188)
#define SSPCON JX_SFR(0x14)
#define TRISC JX_SFR(0x87)
#endif

u8 out[24];
u8 n;

void record(u8 v) { out[n++] = v; }

void test_main(void) {
  u8 v;
#ifndef JX_PIC
  jx_host_analog(0, 2500);
  jx_host_analog(1, 1000);
#endif
  n = 0;
  ANSEL = 0x03;
  setup_adc(ADC_CLOCK_DIV_32);
  record(ADCON0);
  record(ADCON1);
  setup_adc(ADC_CLOCK_INTERNAL);
  record(ADCON0);
  set_adc_channel(1);
  record(ADCON0);
  v = read_adc();
  record(v >= 0x31 && v <= 0x35);
  set_adc_channel(0);
  record(ADCON0);
  read_adc(ADC_START_ONLY);
  while (bit_test(ADCON0, 1))
    ;
  v = read_adc(ADC_READ_ONLY);
  record(v >= 0x7D && v <= 0x82);
  set_adc_channel(13);
  record(ADCON0);
  setup_adc(ADC_OFF);
  record(ADCON0 & 0x01);
  /* SPI master: clock and data out outputs, data in an input. */
  setup_spi(SPI_MASTER | SPI_H_TO_L | SPI_CLK_DIV_16);
  record(SSPCON);
  record(TRISC & 0x38);
  spi_write(0xA5);
  record(spi_data_is_in());
  record(spi_read());
  record(spi_read(0x3C));
  setup_spi(SPI_DISABLED);
  record(SSPCON);
}
