/* The host's model of the compiler's built-in functions for a PIC18F452 (and the other PIC18
 * parts) and for the 14-bit PIC16F877A and PIC16F887 (JX_HOST_CORE14), so that a corpus program
 * that calls them gives the expected bytes when the host compiler builds it. The special
 * registers are an array: a program names them through its own macros (on the target through
 * #byte), for example "#define TRISB JX_SFR(0xF93)".
 *
 * Written from what each built-in does to the part's registers, independently of the compiler:
 * pins are bit addresses (register * 8 + bit), PORTx reads the latch for output pins and the
 * pin level for inputs (the pulled-up level on port B while its pull-ups are on, else 0). The
 * 14-bit ports have no latch register of their own: a write to PORTx sets the output latch
 * (kept here past the registers), and a bit set or clear reads the pins first and writes the
 * whole latch back (an input pin's latch takes the pin's level). */
#ifndef JX_CORPUS_HOST_BUILTINS_H
#define JX_CORPUS_HOST_BUILTINS_H

#include <stdint.h>
#include <string.h>

#include JX_HOST_DEVICE_HEADER

static uint8_t jx_sfr[0x1000];  /* 0xF00-0xFFF: the special registers */
static uint8_t jx_ram[0x600];   /* the general-purpose RAM read_bank and write_bank reach */
static uint8_t jx_mode[16];     /* port direction mode per port: 0 standard, 1 fast, 2 fixed */
static uint8_t jx_fixed[16];    /* the direction value of a fixed port */
static uint16_t jx_tmr0;
static uint8_t jx_wdt_on;

#if defined(JX_HOST_PART_16F877A) || defined(JX_HOST_PART_16F887)
#define JX_HOST_CORE14 1
#define JX_PORT_BASE 0x05
#define JX_LAT(reg) ((reg) + 0x200) /* the output latch behind PORTx */
#define JX_TRIS(reg) ((reg) + 0x80)
#define JX_STATUS 0x03
#define JX_TMR0 0x01
#define JX_INTCON 0x0B
#define JX_OPTION_REG 0x81
#define JX_PULLUPS JX_OPTION_REG /* bit 7 clear: port B pulled up */
#else
#define JX_HOST_CORE14 0
#define JX_PORT_BASE 0xF80
#define JX_LAT(reg) ((reg) + 9)
#define JX_TRIS(reg) ((reg) + 0x12)
#define JX_RCON 0xFD0
#define JX_T0CON 0xFD5
#define JX_INTCON 0xFF2
#define JX_INTCON2 0xFF1
#define JX_PULLUPS JX_INTCON2
#endif

/* Power-on state of the registers the model uses. */
static inline void jx_host_reset(void) {
  memset(jx_sfr, 0, sizeof jx_sfr);
  for (unsigned r = JX_PORT_BASE; r <= JX_PORT_BASE + 8; r++) jx_sfr[JX_TRIS(r)] = 0xFF;
#if JX_HOST_CORE14
  jx_sfr[JX_OPTION_REG] = 0xFF;
  jx_sfr[JX_STATUS] = 0x18; /* TO = 1, PD = 1 */
#else
  jx_sfr[JX_INTCON2] = 0xF5;
  jx_sfr[JX_T0CON] = 0xFF;
  jx_sfr[JX_RCON] = 0x1C; /* TO = 1, PD = 1, POR = 0 */
#endif
}

/* What reading port register REG gives. */
static inline uint8_t jx_port(unsigned reg) {
  const uint8_t tris = jx_sfr[JX_TRIS(reg)];
  uint8_t level = 0;
  if (reg == JX_PORT_BASE + 1 && !(jx_sfr[JX_PULLUPS] & 0x80)) level = 0xFF;
  return (uint8_t)((jx_sfr[JX_LAT(reg)] & ~tris) | (level & tris));
}
#define JX_SFR(address) jx_sfr[address]

/* #USE FAST_IO and FIXED_IO as the model knows them. */
static inline void jx_host_fast_io(char port) { jx_mode[port - 'A'] = 1; }
static inline void jx_host_fixed_io(char port, uint8_t tris) {
  jx_mode[port - 'A'] = 2;
  jx_fixed[port - 'A'] = tris;
}

static inline void jx_direction(unsigned pin, int input) {
  const unsigned reg = pin / 8, bit = pin % 8, port = reg - JX_PORT_BASE;
  if (jx_mode[port] == 1) return;
  if (jx_mode[port] == 2) {
    jx_sfr[JX_TRIS(reg)] = jx_fixed[port];
    return;
  }
  if (input) jx_sfr[JX_TRIS(reg)] |= (uint8_t)(1u << bit);
  else jx_sfr[JX_TRIS(reg)] &= (uint8_t)~(1u << bit);
}

static inline void jx_port_direction(unsigned reg, uint8_t tris) {
  const unsigned port = reg - JX_PORT_BASE;
  if (jx_mode[port] == 1) return;
  jx_sfr[JX_TRIS(reg)] = jx_mode[port] == 2 ? jx_fixed[port] : tris;
}

static inline void jx_set_latch(unsigned pin, int level) {
  const unsigned reg = pin / 8, bit = pin % 8;
  if (JX_HOST_CORE14) jx_sfr[JX_LAT(reg)] = jx_port(reg); /* BSF/BCF PORTx: read, modify, write */
  if (level) jx_sfr[JX_LAT(reg)] |= (uint8_t)(1u << bit);
  else jx_sfr[JX_LAT(reg)] &= (uint8_t)~(1u << bit);
}

static inline void output_high(unsigned pin) { jx_direction(pin, 0); jx_set_latch(pin, 1); }
static inline void output_low(unsigned pin) { jx_direction(pin, 0); jx_set_latch(pin, 0); }
static inline void output_toggle(unsigned pin) {
  jx_direction(pin, 0);
  if (JX_HOST_CORE14) jx_sfr[JX_LAT(pin / 8)] = jx_port(pin / 8);
  jx_sfr[JX_LAT(pin / 8)] ^= (uint8_t)(1u << pin % 8);
}
static inline void output_bit(unsigned pin, int level) { jx_set_latch(pin, level != 0); jx_direction(pin, 0); }
static inline void output_float(unsigned pin) {
  const unsigned port = pin / 8 - JX_PORT_BASE;
  const uint8_t mode = jx_mode[port];
  if (mode == 1) jx_mode[port] = 0;
  jx_direction(pin, 1);
  jx_mode[port] = mode;
}
static inline uint8_t input_state(unsigned pin) { return (uint8_t)(jx_port(pin / 8) >> pin % 8 & 1); }
static inline uint8_t input(unsigned pin) { jx_direction(pin, 1); return input_state(pin); }

#define JX_PORT_FUNCTIONS(x, reg)                                                      \
  static inline void output_##x(uint8_t v) { jx_port_direction(reg, 0); jx_sfr[JX_LAT(reg)] = v; } \
  static inline uint8_t input_##x(void) { jx_port_direction(reg, 0xFF); return jx_port(reg); } \
  static inline void set_tris_##x(uint8_t v) { jx_sfr[JX_TRIS(reg)] = v; }
JX_PORT_FUNCTIONS(a, JX_PORT_BASE)
JX_PORT_FUNCTIONS(b, JX_PORT_BASE + 1)
JX_PORT_FUNCTIONS(c, JX_PORT_BASE + 2)
JX_PORT_FUNCTIONS(d, JX_PORT_BASE + 3)

/* (The PIC16F887 also takes the value as its WPUB mask; the corpus passes 0xFF.) */
static inline void port_b_pullups(int on) {
  if (on) jx_sfr[JX_PULLUPS] &= 0x7F;
  else jx_sfr[JX_PULLUPS] |= 0x80;
}

/* ---- Bits and bytes */
#define bit_set(v, b) ((v) |= (1ul << (b)))
#define bit_clear(v, b) ((v) &= ~(1ul << (b)))
#define bit_test(x, b) ((uint8_t)(((x) >> (b)) & 1))
#define swap(x) ((x) = (uint8_t)(((x) << 4) | ((uint8_t)(x) >> 4)))
#define abs(x) ((x) < 0 ? -(x) : (x))
#define make8(x, i) ((uint8_t)((uint32_t)(x) >> (8 * (i))))
#define make16(h, l) ((uint16_t)(((uint16_t)(uint8_t)(h) << 8) | (uint8_t)(l)))

/* make32: the parts from the high end, each as wide as its type. */
static inline uint32_t jx_make32(int n, unsigned s1, uint32_t v1, unsigned s2, uint32_t v2, unsigned s3,
                          uint32_t v3, unsigned s4, uint32_t v4) {
  const unsigned sizes[4] = {s1, s2, s3, s4};
  const uint32_t values[4] = {v1, v2, v3, v4};
  uint32_t result = 0;
  for (int k = 0; k < n; k++) {
    const uint32_t mask = sizes[k] >= 4 ? 0xFFFFFFFFu : ((1u << (8 * sizes[k])) - 1);
    result = (sizes[k] >= 4 ? 0 : result << (8 * sizes[k])) | (values[k] & mask);
  }
  return result;
}
#define JX_M32_1(a) jx_make32(1, sizeof(a), (uint32_t)(a), 0, 0, 0, 0, 0, 0)
#define JX_M32_2(a, b) jx_make32(2, sizeof(a), (uint32_t)(a), sizeof(b), (uint32_t)(b), 0, 0, 0, 0)
#define JX_M32_3(a, b, c) \
  jx_make32(3, sizeof(a), (uint32_t)(a), sizeof(b), (uint32_t)(b), sizeof(c), (uint32_t)(c), 0, 0)
#define JX_M32_4(a, b, c, d)                                                                    \
  jx_make32(4, sizeof(a), (uint32_t)(a), sizeof(b), (uint32_t)(b), sizeof(c), (uint32_t)(c), \
            sizeof(d), (uint32_t)(d))
#define JX_M32_PICK(_1, _2, _3, _4, name, ...) name
#define make32(...) JX_M32_PICK(__VA_ARGS__, JX_M32_4, JX_M32_3, JX_M32_2, JX_M32_1, _)(__VA_ARGS__)

/* A run of N bytes (byte 0 lowest) shifted by one bit; the bit shifted out is the value. */
static inline uint8_t jx_shift(void* p, unsigned n, int in, int left) {
  uint8_t* b = (uint8_t*)p;
  unsigned carry = in ? 1 : 0;
  for (unsigned k = 0; k < n; k++) {
    const unsigned i = left ? k : n - 1 - k;
    const unsigned out = left ? b[i] >> 7 : b[i] & 1;
    b[i] = (uint8_t)(left ? (b[i] << 1 | carry) : (b[i] >> 1 | carry << 7));
    carry = out;
  }
  return (uint8_t)carry;
}
#define shift_left(p, n, bit) jx_shift((void*)(p), (n), (bit) != 0, 1)
#define shift_right(p, n, bit) jx_shift((void*)(p), (n), (bit) != 0, 0)
static inline void jx_rotate(void* p, unsigned n, int left) {
  uint8_t* b = (uint8_t*)p;
  jx_shift(p, n, left ? b[n - 1] >> 7 : b[0] & 1, left);
}
#define rotate_left(p, n) jx_rotate((void*)(p), (n), 1)
#define rotate_right(p, n) jx_rotate((void*)(p), (n), 0)

#define isamong(v, s) ((uint8_t)((uint8_t)(v) != 0 && strchr((s), (uint8_t)(v)) != 0))
#define toupper(c) ((uint8_t)((c) >= 'a' && (c) <= 'z' ? (c) - 32 : (c)))
#define tolower(c) ((uint8_t)((c) >= 'A' && (c) <= 'Z' ? (c) + 32 : (c)))

/* The memory built-ins take any pointer (the target has one plain byte type). */
static inline void jx_memset(void* d, int v, unsigned n) { memset(d, v, n); }
static inline void jx_strcpy(void* d, const void* s) { strcpy((char*)d, (const char*)s); }
#define memset(d, v, n) jx_memset((d), (v), (n))
#define strcpy(d, s) jx_strcpy((d), (s))

static inline uint8_t read_bank(unsigned bank, unsigned offset) { return jx_ram[bank * 256 + offset]; }
static inline void write_bank(unsigned bank, unsigned offset, uint8_t v) { jx_ram[bank * 256 + offset] = v; }

/* ---- Timer 0, watchdog, restart cause, interrupts */
#if JX_HOST_CORE14
/* Timer 0 is TMR0 with its clock and prescaler in OPTION_REG<5:0> (pull-ups and edge kept; with
 * the prescaler given to the watchdog its rate bits are kept too). The
 * PIC16F887's watchdog is switched by WDTCON's SWDTEN, the PIC16F877A's by its fuse alone. The
 * restart cause is STATUS's TO and PD; CLRWDT sets both, SLEEP clears PD, a watchdog wake-up TO. */
#define JX_WDTCON 0x105
static inline void setup_timer_0(unsigned mode) {
  const uint8_t keep = (mode & 0x08) ? 0xC7 : 0xC0; /* PSA set: the watchdog keeps its prescaler */
  jx_sfr[JX_OPTION_REG] = (uint8_t)((jx_sfr[JX_OPTION_REG] & keep) | (mode & 0x3F));
}
/* Clock source and prescaler in one (the prescaler moved with the watchdog cleared). */
static inline void setup_counters(unsigned rtcc, unsigned ps) {
  jx_sfr[JX_OPTION_REG] = (uint8_t)((jx_sfr[JX_OPTION_REG] & 0xC0) | rtcc | ps);
  jx_sfr[JX_STATUS] |= 0x18;
}
static inline void set_timer0(uint8_t v) { jx_sfr[JX_TMR0] = v; }
static inline uint8_t get_timer0(void) { return jx_sfr[JX_TMR0]; }
#if defined(JX_HOST_PART_16F887)
static inline void setup_wdt(unsigned mode) {
  jx_sfr[JX_WDTCON] = (uint8_t)mode;
  jx_wdt_on = mode & 1;
}
#else
/* The prescaler: with PSA (bit 3) the watchdog's rate in PS, else timer 0 keeps it. The
 * watchdog is cleared on the way (TO and PD set). */
static inline void setup_wdt(unsigned mode) {
  const uint8_t keep = (mode & 0x08) ? 0xF0 : 0xF7;
  jx_sfr[JX_OPTION_REG] = (uint8_t)((jx_sfr[JX_OPTION_REG] & keep) | mode);
  jx_sfr[JX_STATUS] |= 0x18;
}
#endif
static inline void restart_wdt(void) { jx_sfr[JX_STATUS] |= 0x18; }
static inline void sleep(void) {
  jx_sfr[JX_STATUS] = (uint8_t)((jx_sfr[JX_STATUS] | 0x10) & ~0x08);
  if (jx_wdt_on) jx_sfr[JX_STATUS] &= (uint8_t)~0x10; /* woken by the watchdog */
}
static inline uint8_t restart_cause(void) { return jx_sfr[JX_STATUS] & 0x18; }
static inline unsigned jx_level_register(unsigned level) { return level >> 8 & 0xFF; }
#else
static inline void setup_timer_0(unsigned mode) { jx_sfr[JX_T0CON] = (uint8_t)(mode ^ 0x80); }
static inline void set_timer0(uint16_t v) { jx_tmr0 = v; }
static inline uint16_t get_timer0(void) { return jx_tmr0; }
static inline void setup_wdt(unsigned on) { jx_wdt_on = on != 0; }
static inline void restart_wdt(void) { jx_sfr[JX_RCON] |= 0x0C; }
static inline void sleep(void) {
  if (jx_wdt_on) jx_sfr[JX_RCON] &= (uint8_t)~0x0C; /* woken by the watchdog */
}
static inline uint8_t restart_cause(void) {
  const uint8_t cause = jx_sfr[JX_RCON] & 0x0E;
  jx_sfr[JX_RCON] |= 0x02;
  return cause;
}
static inline unsigned jx_level_register(unsigned level) { return 0xF00 | (level >> 8 & 0xFF); }
#endif
#define set_rtcc set_timer0
#define get_rtcc get_timer0
/* The PIC16F887's port-change level also names the pins of IOCB (0x96) in bits 16-23. */
#if defined(JX_HOST_PART_16F887)
#define JX_IOC_PINS(level) ((uint8_t)((level) >> 16))
#else
#define JX_IOC_PINS(level) 0
#endif
static inline void enable_interrupts(unsigned level) {
  jx_sfr[jx_level_register(level)] |= (uint8_t)level;
  if (JX_IOC_PINS(level)) jx_sfr[0x96] |= JX_IOC_PINS(level);
}
static inline void disable_interrupts(unsigned level) {
  jx_sfr[jx_level_register(level)] &= (uint8_t)~level;
  if (JX_IOC_PINS(level)) jx_sfr[0x96] &= (uint8_t)~JX_IOC_PINS(level);
}
/* The flag of an enable bit: INTCON enable bits 5-3 flag in bits 2-0, INTCON3 enable bits 3-5
 * flag in bits 0-2, a PIEn bit flags in the same bit of PIRn (the next register; on the 14-bit
 * core PIEn at 0x8C/0x8D flags in PIRn at 0x0C/0x0D). */
static inline void clear_interrupt(unsigned level) {
  const unsigned reg = jx_level_register(level);
  unsigned bit = 0;
  while (!(level >> bit & 1)) bit++;
  if (reg == JX_INTCON) jx_sfr[reg] &= (uint8_t)~(1u << (bit - 3));
  else if (!JX_HOST_CORE14 && reg == 0xFF0) jx_sfr[reg] &= (uint8_t)~(1u << (bit - 3));
  else if (JX_HOST_CORE14) jx_sfr[reg - 0x80] &= (uint8_t)~(1u << bit);
  else jx_sfr[reg + 1] &= (uint8_t)~(1u << bit);
}

#endif
