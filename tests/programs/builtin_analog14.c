/* The A/D converter, SPI and parallel slave port built-ins on the PIC16F877A: the analog pins
 * digital before main (the start-up code), the ADCON0/ADCON1 values setup_adc_ports, setup_adc
 * and set_adc_channel write, 8-bit conversions of the voltages gpsim puts on AN0 and AN1
 * (compared by range), a conversion started and read in two steps; SPI's control register and
 * pin directions as master and slave, a byte sent and received through a wire from RC5 (data
 * out) to RC4 (data in); the slave port's mode and flags. */
// part: 16F877A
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
#byte SSPCON = 0x14
#byte TRISA = 0x85
#byte TRISC = 0x87
#byte TRISE = 0x89
#else
#define ADCON0 JX_SFR(0x1F)
#define ADCON1 JX_SFR(0x9F)
#define SSPCON JX_SFR(0x14)
#define TRISA JX_SFR(0x85)
#define TRISC JX_SFR(0x87)
#define TRISE JX_SFR(0x89)
#endif

u8 out[40];
u8 n;

void record(u8 v) { out[n++] = v; }

void test_main(void) {
  u8 v;
#ifndef JX_PIC
  jx_host_analog(0, 2500);
  jx_host_analog(1, 1000);
#endif
  n = 0;
  /* A/D converter. */
  record(ADCON1 & 0x0F);
  setup_adc_ports(AN0_AN1_AN3);
  record(ADCON1);
  setup_adc(ADC_CLOCK_DIV_32);
  record(ADCON0);
  record(ADCON1);
  setup_adc(ADC_CLOCK_DIV_64);
  record(ADCON0);
  record(ADCON1);
  set_adc_channel(1);
  record(ADCON0);
  v = read_adc();
  record(v >= 0x31 && v <= 0x35);
  set_adc_channel(0);
  read_adc(ADC_START_ONLY);
  while (bit_test(ADCON0, 2))
    ;
  v = read_adc(ADC_READ_ONLY);
  record(v >= 0x7D && v <= 0x82);
  setup_adc(ADC_OFF);
  record(ADCON0 & 0x01);
  setup_adc_ports(NO_ANALOGS);
  record(ADCON1 & 0x0F);
  /* SPI master: clock and data out outputs, data in an input. */
  setup_spi(SPI_MASTER | SPI_H_TO_L | SPI_CLK_DIV_16);
  record(SSPCON);
  record(TRISC & 0x38);
  record(spi_data_is_in());
  spi_write(0xA5);
  record(spi_data_is_in());
  record(spi_read());
  record(spi_data_is_in());
  record(spi_read(0x3C));
  /* Slave without and with the select pin. */
  setup_spi(SPI_SLAVE | SPI_L_TO_H | SPI_SS_DISABLED);
  record(SSPCON);
  record(TRISC & 0x38);
  record(TRISA & 0x20);
  set_tris_a(0);
  setup_spi(SPI_SLAVE | SPI_L_TO_H);
  record(TRISA & 0x20);
  setup_spi(SPI_DISABLED);
  record(SSPCON);
  /* Parallel slave port. */
  setup_psp(PSP_ENABLED);
  record(TRISE & 0x1F);
  record(psp_input_full());
  record(psp_output_full());
  record(psp_overflow());
  setup_psp(PSP_DISABLED);
  record(TRISE & 0x1F);
}
