/* The host's model of the peripheral built-ins (data EEPROM and program memory, timers 1-3, the
 * CCP units and PWM duty, SPI, the parallel slave port, low-voltage detect, the oscillator, the
 * A/D converter, the comparators and the voltage reference) for the PIC18F452 and the
 * PIC18F4520, written from what each built-in does to the part's registers as the data sheets
 * describe them, independently of the compiler. The registers live in host_builtins.h's jx_sfr.
 *
 * Time: a program's waiting loop calls jx_host_elapse(cycles) on the host; the running timers
 * advance by their prescaled share and a CCP compare match sets its flag (and drives its pin).
 * Analog inputs: jx_host_analog(pin, millivolts) sets a pin's voltage (the gpsim stimulus of
 * the program's "// gpsim: " lines); the converter and the comparators read it against 5 V.
 *
 * The 14-bit parts (JX_HOST_CORE14: PIC16F877A, PIC16F887) have the same timer 1/2, CCP, SPI,
 * slave-port and (PIC16F877A) A/D bits at their own addresses, no timer 3 (a register that stays
 * 0 stands for T3CON), CCPRxL two below CCPxCON, and the EEPROM and program memory behind
 * EEADR/EEDATA with word addresses. */
#ifndef JX_CORPUS_HOST_PERIPHERALS_H
#define JX_CORPUS_HOST_PERIPHERALS_H

#include <stdint.h>

#include "host_builtins.h"

#if defined(JX_HOST_PART_18F4520)
#define JX_HOST_NEW_ANALOG 1 /* ADCON2 clock and format, PCFG 1111 all digital, comparators */
#else
#define JX_HOST_NEW_ANALOG 0
#endif
#if defined(JX_HOST_PART_16F887)
#define JX_HOST_ADC_CHANNEL_SHIFT 2 /* CHS3:0 in ADCON0<5:2>, GO bit 1; pins chosen by ANSEL */
#else
#define JX_HOST_ADC_CHANNEL_SHIFT 3 /* CHS2:0 in ADCON0<5:3>, GO bit 2 */
#endif

#if JX_HOST_CORE14
#define JX_EEDATA 0x10C
#define JX_EEADR 0x10D
#define JX_EEDATH 0x10E
#define JX_EEADRH 0x10F
#define JX_EECON1 0x18C
#define JX_PIR1 0x0C
#define JX_PIR2 0x0D
#define JX_TRISA 0x85
#define JX_TRISC 0x87
#define JX_TRISE 0x89
#define JX_T1CON 0x10
#define JX_TMR1L 0x0E
#define JX_T2CON 0x12
#define JX_PR2 0x92
#define JX_TMR2 0x11
#define JX_T3CON 0x300 /* none: stays 0 */
#define JX_CCP1CON 0x17
#define JX_CCPR1L 0x15
#define JX_CCP2CON 0x1D
#define JX_CCPR2L 0x1B
#define JX_CCPRL(con) ((con) - 2)
#define JX_SSPCON1 0x14
#define JX_SSPSTAT 0x94
#define JX_SSPBUF 0x13
#define JX_ADCON0 0x1F
#define JX_ADCON1 0x9F
#define JX_ECCP1AS 0x9C /* PIC16F887 */
#define JX_PWM1CON 0x9B
#define JX_CMCON 0x9C  /* PIC16F877A */
#define JX_CVRCON 0x9D
#else
#define JX_EECON1 0xFA6
#define JX_TABLAT 0xFF5
#define JX_TBLPTRL 0xFF6
#define JX_TBLPTRH 0xFF7
#define JX_TBLPTRU 0xFF8
#define JX_PIR1 0xF9E
#define JX_PIR2 0xFA1
#define JX_TRISA 0xF92
#define JX_TRISC 0xF94
#define JX_TRISE 0xF96
#define JX_T1CON 0xFCD
#define JX_TMR1L 0xFCE
#define JX_T2CON 0xFCA
#define JX_PR2 0xFCB
#define JX_TMR2 0xFCC
#define JX_T3CON 0xFB1
#define JX_TMR3L 0xFB2
#define JX_CCP1CON 0xFBD
#define JX_CCPR1L 0xFBE
#define JX_CCP2CON 0xFBA
#define JX_CCPR2L 0xFBB
#define JX_CCPRL(con) ((con) + 1)
#define JX_ECCP1AS 0xFB6
#define JX_PWM1CON 0xFB7
#define JX_SSPCON1 0xFC6
#define JX_SSPSTAT 0xFC7
#define JX_SSPBUF 0xFC9
#define JX_LVDCON 0xFD2
#define JX_OSCCON 0xFD3
#define JX_ADCON0 0xFC2
#define JX_ADCON1 0xFC1
#define JX_ADCON2 0xFC0
#define JX_ADRESL 0xFC3
#define JX_ADRESH 0xFC4
#define JX_CMCON 0xFB4
#define JX_CVRCON 0xFB5
#endif
#define JX_PIN(port, bit) ((JX_PORT_BASE + (port)) * 8 + (bit)) /* port 0 is A */

static uint8_t jx_eeprom[256];
static uint8_t jx_rom[0x8000]; /* 14-bit core: words, low byte first */
static uint16_t jx_millivolts[8]; /* AN0..AN7 */
static unsigned jx_adc_bits = 8;  /* #DEVICE ADC= */

/* The registers the peripheral model touches, at power-on, and the analog start-up code
 * (every analog pin digital, the comparators off). */
static inline void jx_host_peripherals_reset(void) {
  memset(jx_eeprom, 0xFF, sizeof jx_eeprom);
  memset(jx_rom, 0xFF, sizeof jx_rom);
#if JX_HOST_CORE14
  for (unsigned k = 1; k < sizeof jx_rom; k += 2) jx_rom[k] = 0x3F; /* erased words 0x3FFF */
#endif
  jx_sfr[JX_TRISE] = 0x07;
  jx_sfr[JX_SSPSTAT] = 0;
#if JX_HOST_NEW_ANALOG
  jx_sfr[JX_ADCON1] = 0x0F;
  jx_sfr[JX_CMCON] = 0x07;
#elif JX_HOST_ADC_CHANNEL_SHIFT == 3
  jx_sfr[JX_ADCON1] = 0x07;
#endif
#if defined(JX_HOST_PART_16F877A)
  jx_sfr[JX_CMCON] = 0x07; /* comparators off at power-on */
#endif
}

/* A program-memory word at a byte address (PIC18) or a word address (14-bit core). */
static inline void jx_host_rom(unsigned address, uint16_t word) {
  if (JX_HOST_CORE14) address *= 2;
  jx_rom[address] = (uint8_t)word;
  jx_rom[address + 1] = (uint8_t)(word >> 8);
}
static inline void jx_host_analog(unsigned channel, uint16_t millivolts) { jx_millivolts[channel] = millivolts; }
static inline void jx_host_adc_bits(unsigned bits) { jx_adc_bits = bits; }

#if JX_HOST_CORE14
/* ---- Data EEPROM (EEADR, EEDATA): a write leaves WREN and EEPGD clear and sets EEIF (PIR2 bit
 * 4); GIE is as it was. */
static inline void write_eeprom(unsigned address, uint8_t v) {
  jx_eeprom[address & 0xFF] = v;
  jx_sfr[JX_EEADR] = (uint8_t)address;
  jx_sfr[JX_EEDATA] = v;
  jx_sfr[JX_EECON1] &= (uint8_t)~0x84; /* EEPGD, WREN */
  jx_sfr[JX_PIR2] |= 0x10;
}
static inline uint8_t read_eeprom(unsigned address) {
  jx_sfr[JX_EEADR] = (uint8_t)address;
  jx_sfr[JX_EECON1] &= (uint8_t)~0x80;
  return jx_sfr[JX_EEDATA] = jx_eeprom[address & 0xFF];
}

/* ---- Program memory: word addresses; EEADRH:EEADR and EEDATH:EEDATA hold the last word read or
 * written, EEPGD stays set. */
static inline uint16_t jx_rom_word(unsigned address) {
  return (uint16_t)(jx_rom[2 * address] | jx_rom[2 * address + 1] << 8);
}
static inline void jx_rom_access(unsigned address, uint16_t word) {
  jx_sfr[JX_EEADR] = (uint8_t)address;
  jx_sfr[JX_EEADRH] = (uint8_t)(address >> 8);
  jx_sfr[JX_EEDATA] = (uint8_t)word;
  jx_sfr[JX_EEDATH] = (uint8_t)(word >> 8);
  jx_sfr[JX_EECON1] |= 0x80;
}
static inline void jx_rom_write(unsigned address, uint16_t word) {
  word &= 0x3FFF;
  jx_host_rom(address, word);
  jx_rom_access(address, word);
  jx_sfr[JX_EECON1] &= (uint8_t)~0x04; /* WREN */
}
static inline uint16_t read_program_eeprom(unsigned address) {
  jx_rom_access(address, jx_rom_word(address));
  return jx_rom_word(address);
}
/* COUNT bytes, the words' low bytes first; EEADR passes the whole words. */
static inline void jx_read_program_memory(unsigned address, uint8_t* p, unsigned count) {
  for (unsigned k = 0; k < count; k++) p[k] = jx_rom[2 * address + k];
  if (count) jx_rom_access(address + (count + 1) / 2 - 1, jx_rom_word(address + (count + 1) / 2 - 1));
  jx_sfr[JX_EEADR] = (uint8_t)(address + count / 2);
  jx_sfr[JX_EEADRH] = (uint8_t)((address + count / 2) >> 8);
}
#define read_program_memory(a, p, n) jx_read_program_memory((a), (uint8_t*)(p), (n))
static inline void write_program_eeprom(unsigned address, uint16_t v) { jx_rom_write(address, v); }
/* Whole words from P (COUNT / 2 of them) in blocks of four words: the words of the first block
 * before the address keep their contents, the rest of the last block is erased (0x3FFF). */
static inline void jx_write_program_memory(unsigned address, const uint8_t* p, unsigned count) {
  unsigned a = address;
  for (unsigned k = 0; k < count / 2; k++, a++) jx_rom_write(a, (uint16_t)(p[2 * k] | p[2 * k + 1] << 8));
  for (; a % 4 != 0; a++) jx_rom_write(a, 0x3FFF);
}
#define write_program_memory(a, p, n) jx_write_program_memory((a), (const uint8_t*)(p), (n))

#else
/* ---- Data EEPROM: the write leaves WREN clear and sets EEIF; GIE is as it was. */
static inline void write_eeprom(unsigned address, uint8_t v) {
  jx_eeprom[address & 0xFF] = v;
  jx_sfr[JX_EECON1] &= (uint8_t)~0xC4; /* EEPGD, CFGS, WREN */
  jx_sfr[JX_PIR2] |= 0x10;
}
static inline uint8_t read_eeprom(unsigned address) {
  jx_sfr[JX_EECON1] &= (uint8_t)~0xC0;
  return jx_eeprom[address & 0xFF];
}

/* ---- Program memory: byte addresses; the table pointer moves as TBLRD*+ moves it. */
static inline void jx_tblptr(uint32_t address) {
  jx_sfr[JX_TBLPTRL] = (uint8_t)address;
  jx_sfr[JX_TBLPTRH] = (uint8_t)(address >> 8);
  jx_sfr[JX_TBLPTRU] = 0; /* set back to 0 at the end of every program-memory built-in */
}
static inline uint16_t read_program_eeprom(unsigned address) {
  jx_sfr[JX_TABLAT] = jx_rom[address + 1];
  jx_tblptr(address + 1);
  return (uint16_t)(jx_rom[address] | jx_rom[address + 1] << 8);
}
static inline void jx_read_program_memory(unsigned address, uint8_t* p, unsigned count) {
  for (unsigned k = 0; k < count; k++) p[k] = jx_rom[address + k];
  if (count) jx_sfr[JX_TABLAT] = jx_rom[address + count - 1];
  jx_tblptr(address + count);
}
#define read_program_memory(a, p, n) jx_read_program_memory((a), (uint8_t*)(p), (n))

/* The write: the unlock sequence sets EEPGD and WREN (the part clears WR when done). */
static inline void jx_flash_write(void) { jx_sfr[JX_EECON1] = (uint8_t)((jx_sfr[JX_EECON1] & ~0x40) | 0x84); }

/* One word into its 8-byte write block, the block's other bytes kept: the pointer ends on the
 * word's high byte, TABLAT holds it. */
static inline void write_program_eeprom(unsigned address, uint16_t v) {
  jx_rom[address] = (uint8_t)v;
  jx_rom[address + 1] = (uint8_t)(v >> 8);
  jx_sfr[JX_TABLAT] = (uint8_t)(v >> 8);
  jx_flash_write();
  jx_tblptr(address + 1);
}

/* Bytes from P written in whole 8-byte write blocks; a 64-byte erase block whose start the data
 * reaches is erased first (FREE). The pointer ends on the last byte of the last block; TABLAT
 * holds that byte (here the data reach it: a range that ends on a block boundary). */
static inline void jx_write_program_memory(unsigned address, const uint8_t* p, unsigned count) {
  const unsigned start = address & ~7u;
  const unsigned end = (address + count + 7) & ~7u;
  for (unsigned a = address; a < address + count; a++) {
    if (a % 64 == 0) jx_sfr[JX_EECON1] |= 0x10;
    jx_rom[a] = p[a - address];
  }
  jx_sfr[JX_TABLAT] = jx_rom[end - 1];
  jx_flash_write();
  jx_tblptr(start + (end - start) - 1);
}
#define write_program_memory(a, p, n) jx_write_program_memory((a), (const uint8_t*)(p), (n))

static inline void erase_program_eeprom(unsigned address) {
  memset(jx_rom + (address & ~63u), 0xFF, 64);
  jx_sfr[JX_EECON1] |= 0x10; /* FREE */
  jx_flash_write();
  jx_tblptr(address);
}

#endif

/* ---- Timers 1-3 */
static uint16_t jx_tmr1, jx_tmr3;
static uint32_t jx_tmr2_ticks;

static inline void setup_timer_1(uint8_t mode) { jx_sfr[JX_T1CON] = mode; }
static inline void setup_timer_3(uint8_t mode) {
  jx_sfr[JX_T3CON] = (uint8_t)((jx_sfr[JX_T3CON] & 0x48) | mode); /* the CCP timer choice kept */
}
static inline uint8_t setup_timer_2(uint8_t mode, uint8_t period, unsigned postscale) {
  jx_sfr[JX_T2CON] = (uint8_t)(((postscale - 1) << 3) | mode);
  jx_sfr[JX_PR2] = period;
  return period;
}
static inline void set_timer1(uint16_t v) { jx_tmr1 = v; }
static inline uint16_t get_timer1(void) { return jx_tmr1; }
static inline void set_timer3(uint16_t v) { jx_tmr3 = v; }
static inline uint16_t get_timer3(void) { return jx_tmr3; }
static inline void set_timer2(uint8_t v) { jx_sfr[JX_TMR2] = v; }
static inline uint8_t get_timer2(void) { return jx_sfr[JX_TMR2]; }

/* A CCP unit in compare mode (8 set the pin, 9 clear it, 10 flag only, 11 special event) on a
 * timer passing its CCPR value. */
static inline void jx_compare(unsigned con, unsigned ccpr, unsigned flag_reg, uint8_t flag, unsigned pin,
                              uint16_t before, uint16_t after) {
  const uint8_t m = jx_sfr[con] & 15;
  const uint16_t match = (uint16_t)(jx_sfr[ccpr] | jx_sfr[ccpr + 1] << 8);
  if (m < 8 || m > 11 || !(before < match && match <= after)) return;
  jx_sfr[flag_reg] |= flag;
  if (m == 8) jx_set_latch(pin, 1);
  if (m == 9) jx_set_latch(pin, 0);
}

static inline void jx_host_elapse(unsigned cycles) {
  if (jx_sfr[JX_T1CON] & 1) {
    const uint16_t before = jx_tmr1;
    jx_tmr1 = (uint16_t)(jx_tmr1 + (cycles >> (jx_sfr[JX_T1CON] >> 4 & 3)));
    /* Timer 1 drives a CCP unit unless T3CCP bits give it timer 3 (T3CCP2 both units). */
    if (!(jx_sfr[JX_T3CON] & 0x48)) {
      jx_compare(JX_CCP1CON, JX_CCPR1L, JX_PIR1, 0x04, JX_PIN(2, 2), before, jx_tmr1);
      jx_compare(JX_CCP2CON, JX_CCPR2L, JX_PIR2, 0x01, JX_PIN(2, 1), before, jx_tmr1);
    }
  }
  if (jx_sfr[JX_T3CON] & 1) jx_tmr3 = (uint16_t)(jx_tmr3 + (cycles >> (jx_sfr[JX_T3CON] >> 4 & 3)));
  if (jx_sfr[JX_T2CON] & 4) {
    const unsigned ps = jx_sfr[JX_T2CON] & 3;
    const unsigned ticks = cycles / (ps == 0 ? 1 : ps == 1 ? 4 : 16);
    jx_sfr[JX_TMR2] = (uint8_t)((jx_sfr[JX_TMR2] + ticks) % (jx_sfr[JX_PR2] + 1u));
  }
}

/* ---- CCP: the pin an output for compare-with-pin and PWM modes (driven low; high for 9, whose
 * match drives it low), else an input; a unit's timer choice is T3CCP2:1 of T3CON. */
static inline void jx_setup_ccp(unsigned con, unsigned pin, int unit, uint32_t mode) {
  const unsigned m = mode & 15;
  jx_sfr[JX_T3CON] &= 0xB7;
  if (mode >> 8 & 0xFF) jx_sfr[JX_T3CON] |= unit == 1 ? 0x40 : 0x08;
  if (m == 2 || m == 8 || m == 9 || m >= 12) {
    jx_direction(pin, 0);
    jx_set_latch(pin, m == 9);
  } else {
    jx_direction(pin, 1);
  }
  jx_sfr[con] = (uint8_t)mode;
#if JX_HOST_NEW_ANALOG || defined(JX_HOST_PART_16F887)
  if (unit == 1) { /* the enhanced unit: auto-shutdown and restart */
    jx_sfr[JX_ECCP1AS] = (uint8_t)(mode >> 16);
    jx_sfr[JX_PWM1CON] = (uint8_t)(mode >> 24);
  }
#endif
}
#define setup_ccp1(mode) jx_setup_ccp(JX_CCP1CON, JX_PIN(2, 2), 1, (uint32_t)(mode))
#define setup_ccp2(mode) jx_setup_ccp(JX_CCP2CON, JX_PIN(2, 1), 2, (uint32_t)(mode))

/* Duty: a byte goes to CCPRxL alone; a wider value's bits 9-2 to CCPRxL, bits 1-0 to CCPxCON<5:4>. */
#define JX_SET_PWM_DUTY(con, d)                                                                 \
  do {                                                                                          \
    if (sizeof(d) == 1) {                                                                       \
      jx_sfr[JX_CCPRL(con)] = (uint8_t)(d);                                                     \
    } else {                                                                                    \
      jx_sfr[JX_CCPRL(con)] = (uint8_t)((uint32_t)(d) >> 2);                                    \
      jx_sfr[con] = (uint8_t)((jx_sfr[con] & 0xCF) | (((uint32_t)(d) << 4) & 0x30));            \
    }                                                                                           \
  } while (0)
#define set_pwm1_duty(d) JX_SET_PWM_DUTY(JX_CCP1CON, d)
#define set_pwm2_duty(d) JX_SET_PWM_DUTY(JX_CCP2CON, d)

/* ---- SPI (MSSP on RC3 clock, RC4 data in, RC5 data out, RA5 select). The program's gpsim
 * lines tie RC5 to RC4: a byte written comes back as the byte read. */
static inline void setup_spi(uint8_t mode) {
  jx_sfr[JX_SSPCON1] &= (uint8_t)~0x20;
  jx_direction(JX_PIN(2, 5), 0);
  jx_direction(JX_PIN(2, 4), 1);
  if ((mode & 5) == 4) jx_direction(JX_PIN(0, 5), 1);
  jx_direction(JX_PIN(2, 3), (mode & 4) != 0);
  jx_sfr[JX_SSPCON1] = mode;
}
static inline void spi_write(uint8_t v) {
  jx_sfr[JX_SSPBUF] = v;
  jx_sfr[JX_SSPSTAT] |= 1; /* BF: the byte exchanged */
  jx_sfr[JX_PIR1] |= 0x08;
}
static inline uint8_t jx_spi_read(void) {
  jx_sfr[JX_SSPSTAT] &= (uint8_t)~1;
  return jx_sfr[JX_SSPBUF];
}
static inline uint8_t jx_spi_exchange(uint8_t v) {
  spi_write(v);
  return jx_spi_read();
}
#define JX_SPI_READ_0() jx_spi_read()
#define JX_SPI_READ_1(v) jx_spi_exchange(v)
#define JX_SPI_READ_PICK(_0, _1, name, ...) name
#define spi_read(...) JX_SPI_READ_PICK(_0, ##__VA_ARGS__, JX_SPI_READ_1, JX_SPI_READ_0)(__VA_ARGS__)
#define spi_data_is_in() ((uint8_t)(jx_sfr[JX_SSPSTAT] & 1))

/* ---- Parallel slave port: PSPMODE (TRISE bit 4), the overflow flag (bit 5) cleared on. */
static inline void setup_psp(uint8_t mode) {
  if (mode) jx_sfr[JX_TRISE] = (uint8_t)((jx_sfr[JX_TRISE] & ~0x20) | 0x10);
  else jx_sfr[JX_TRISE] &= (uint8_t)~0x10;
}
#define psp_output_full() ((uint8_t)(jx_sfr[JX_TRISE] >> 6 & 1))
#define psp_input_full() ((uint8_t)(jx_sfr[JX_TRISE] >> 7 & 1))
static inline uint8_t psp_overflow(void) {
  const uint8_t v = jx_sfr[JX_TRISE] >> 5 & 1;
  jx_sfr[JX_TRISE] &= (uint8_t)~0x20;
  return v;
}

#if !JX_HOST_CORE14
static inline void setup_low_volt_detect(uint8_t mode) { jx_sfr[JX_LVDCON] = mode; }
static inline uint8_t setup_oscillator(uint8_t mode) {
  jx_sfr[JX_OSCCON] = mode;
  return jx_sfr[JX_OSCCON];
}
#endif

/* ---- A/D converter. PIC18F452: PCFG in ADCON1<3:0> (0111 all digital), ADCS2 in ADCON1<6>,
 * ADCS1:0 in ADCON0<7:6>, CHS in ADCON0<5:3>, ADFM ADCON1<7>. PIC18F4520: PCFG in
 * ADCON1<3:0> (1111 all digital), ADCS in ADCON2<2:0>, CHS in ADCON0<5:2>, ADFM ADCON2<7>. */
static inline void setup_adc_ports(uint8_t mode) {
  jx_sfr[JX_ADCON1] = (uint8_t)((jx_sfr[JX_ADCON1] & 0xF0) | (mode & 0x0F));
}
/* The clock constants name the clock's bits in their registers: see the part's header. */
static inline void setup_adc(uint32_t mode) {
  if (mode == 0) {
    jx_sfr[JX_ADCON0] &= (uint8_t)~1;
    return;
  }
#if JX_HOST_NEW_ANALOG
  jx_sfr[JX_ADCON2] = (uint8_t)((jx_sfr[JX_ADCON2] & 0xF8) | (mode & 7));
  if (jx_adc_bits == 8) jx_sfr[JX_ADCON2] &= 0x7F;
  else jx_sfr[JX_ADCON2] |= 0x80;
#else
  /* ADC_CLOCK_DIV_32 0x80 is ADCS1:0 = 10 in ADCON0; a set bit 14 is ADCS2 in ADCON1. */
  jx_sfr[JX_ADCON0] = (uint8_t)((jx_sfr[JX_ADCON0] & 0x3F) | (mode & 0xC0));
  jx_sfr[JX_ADCON1] = (uint8_t)((jx_sfr[JX_ADCON1] & 0xBF) | (mode >> 8 & 0x40));
  if (jx_adc_bits == 8) jx_sfr[JX_ADCON1] &= 0x7F;
  else jx_sfr[JX_ADCON1] |= 0x80;
#endif
  jx_sfr[JX_ADCON0] |= 1;
}
static inline void set_adc_channel(uint8_t ch) {
#if JX_HOST_ADC_CHANNEL_SHIFT == 2
  jx_sfr[JX_ADCON0] = (uint8_t)((jx_sfr[JX_ADCON0] & 0xC3) | (ch & 15) << 2);
#elif JX_HOST_NEW_ANALOG
  jx_sfr[JX_ADCON0] = (uint8_t)((jx_sfr[JX_ADCON0] & 0xC3) | (ch & 15) << 2);
#else
  jx_sfr[JX_ADCON0] = (uint8_t)((jx_sfr[JX_ADCON0] & 0xC7) | (ch & 7) << 3);
#endif
}
/* A conversion of the selected channel: 10 bits of the pin's voltage against 5 V. */
static inline uint16_t jx_convert(void) {
#if JX_HOST_NEW_ANALOG || JX_HOST_ADC_CHANNEL_SHIFT == 2
  const unsigned ch = jx_sfr[JX_ADCON0] >> 2 & 15;
#else
  const unsigned ch = jx_sfr[JX_ADCON0] >> 3 & 7;
#endif
  return (uint16_t)(jx_millivolts[ch & 7] * 1023u / 5000u);
}
static inline uint16_t jx_read_adc(unsigned mode) {
  static uint16_t result;
  if (mode & 1) result = jx_convert();
  if (!(mode & 4)) return 0;
  return jx_adc_bits == 8 ? (uint16_t)(result >> 2) : result;
}
#define JX_READ_ADC_0() jx_read_adc(7)
#define JX_READ_ADC_1(m) jx_read_adc(m)
#define JX_READ_ADC_PICK(_0, _1, name, ...) name
#define read_adc(...) JX_READ_ADC_PICK(_0, ##__VA_ARGS__, JX_READ_ADC_1, JX_READ_ADC_0)(__VA_ARGS__)

#if !JX_HOST_CORE14 || defined(JX_HOST_PART_16F877A)
/* ---- Comparators (PIC18F4520, PIC16F877A): CMCON, the pins' directions (byte 2 of the mode
 * ORed into TRISA, byte 1 ANDed), the comparator flag cleared. Mode 010, two independent comparators:
 * C1 compares RA3 (+) with RA0 (-), C2 RA2 (+) with RA1 (-); CxINV inverts an output. */
static inline void jx_comparator_outputs(void) {
  const uint8_t c = jx_sfr[JX_CMCON];
  uint8_t out = 0;
  if ((c & 7) == 2) {
    out |= (uint8_t)((jx_millivolts[3] > jx_millivolts[0]) ^ (c >> 4 & 1)) << 6;
    out |= (uint8_t)((jx_millivolts[2] > jx_millivolts[1]) ^ (c >> 5 & 1)) << 7;
  }
  jx_sfr[JX_CMCON] = (uint8_t)((c & 0x3F) | out);
}
static inline void setup_comparator(uint32_t mode) {
  jx_sfr[JX_CMCON] = (uint8_t)mode;
  jx_sfr[JX_TRISA] = (uint8_t)((jx_sfr[JX_TRISA] | (mode >> 16 & 0xFF)) & (mode >> 8 & 0xFF));
  jx_comparator_outputs();
  jx_sfr[JX_PIR2] &= (uint8_t)~0x40;
}

/* ---- Voltage reference (PIC18F4520, PIC16F877A): CVRCON; with CVROE (bit 6) RA2 becomes an
 * input. */
static inline void setup_vref(uint8_t mode) {
  jx_sfr[JX_CVRCON] = mode;
  if (mode & 0x40) jx_direction(JX_PIN(0, 2), 1);
}
#endif

#endif
