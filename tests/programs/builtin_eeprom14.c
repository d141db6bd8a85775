/* Data EEPROM and program-memory built-ins on the 14-bit core. The data EEPROM takes bytes at
 * both ends of its range and from a loop and gives them back, sets the write-done flag, and
 * interrupts that were on before a write are on after it. Program memory (word addresses) is
 * read from a #rom table a word at a time and by constant and variable byte counts.
 *
 * Program-memory writes are not run: the part stalls until a program-memory write ends, gpsim's
 * PIC16F877A and PIC16F887 do not (WR stays set past the two NOPs), ignore the next word's read
 * and never end the block write. */
// part: 16F877A 16F887
#ifdef JX_PIC
#rom 0x0800 = {0x1234, 0x0678, 0x1ABC}
#byte EECON1 = 0x18C
#byte EEADR = 0x10D
#byte EEADRH = 0x10F
#byte PIR2 = 0x0D
#else
#define INTCON JX_SFR(0x0B)
#define EECON1 JX_SFR(0x18C)
#define EEADR JX_SFR(0x10D)
#define EEADRH JX_SFR(0x10F)
#define PIR2 JX_SFR(0x0D)
#endif

u8 out[40];
u8 n;
u8 buf[10];

void record(u8 v) { out[n++] = v; }

void record_word(u16 address) {
  u16 w;
  w = read_program_eeprom(address);
  record(make8(w, 0));
  record(make8(w, 1));
}

void test_main(void) {
  u8 i, a, v;
  u16 w;
  u16 address;
#ifndef JX_PIC
  jx_host_rom(0x0800, 0x1234);
  jx_host_rom(0x0801, 0x0678);
  jx_host_rom(0x0802, 0x1ABC);
#endif
  n = 0;
  /* Data EEPROM: both ends, then a run written and read through variable addresses. */
  clear_interrupt(INT_EEPROM);
  write_eeprom(0, 0x5A);
  record(PIR2 & 0x10);
  write_eeprom(255, 0xC3);
  a = 0x40;
  for (i = 0; i < 6; i++) write_eeprom(a + i, i * 7 + 1);
  record(read_eeprom(0));
  record(read_eeprom(255));
  for (i = 0; i < 6; i++) record(read_eeprom(a + i));
  record(EECON1 & 0x84);
  /* The interrupt state around a write and a read. */
  enable_interrupts(GLOBAL);
  write_eeprom(1, 0x11);
  record(INTCON & 0xC0);
  v = read_eeprom(1);
  record(INTCON & 0xC0);
  record(v);
  disable_interrupts(GLOBAL);
  write_eeprom(2, 0x22);
  record(INTCON & 0xC0);
  record(read_eeprom(2));
  /* Program memory reads. */
  record_word(0x0800);
  address = 0x0802;
  record_word(address);
  record(EEADR);
  record(EEADRH);
  record(EECON1 & 0x80);
  for (i = 0; i < 10; i++) buf[i] = 0xEE;
  read_program_memory(0x0801, buf, 4);
  for (i = 0; i < 5; i++) record(buf[i]);
  for (i = 0; i < 10; i++) buf[i] = 0xEE;
  a = 3;
  read_program_memory(address - 2, buf, a);  /* an odd count: the byte after it is kept */
  for (i = 0; i < 5; i++) record(buf[i]);
  a = 0;
  read_program_memory(0x0802, buf, a);       /* nothing */
  record(buf[0]);
  read_program_memory(0x0800, &w, 2);
  record(make8(w, 0));
  record(make8(w, 1));
  w = read_program_eeprom(address - 1);      /* a computed address */
  record(make8(w, 0));
  record(make8(w, 1));
  i = 2;
  w = read_program_eeprom(0x0800 + i);
  record(make8(w, 0));
  record(make8(w, 1));
}
