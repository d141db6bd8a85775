/* Data EEPROM and program-memory built-ins. The data EEPROM takes bytes at both ends of its
 * range and from a loop and gives them back; interrupts that were on before a write are on
 * after it, and off ones stay off. Program memory is read from a #rom table, a word at a time,
 * by constant and variable counts, from even and odd addresses.
 *
 * gpsim does not carry out the PIC18's own program-memory writes and erases (the write bit
 * never clears), so for write_program_eeprom, write_program_memory and erase_program_eeprom
 * the table pointer, TABLAT and the EECON1 bits they leave behind are compared instead. */
#ifdef JX_PIC
#rom 0x0800 = {0x1234, 0x5678, 0x9ABC}
#byte INTCON = 0xFF2
#byte EECON1 = 0xFA6
#byte TABLAT = 0xFF5
#byte TBLPTRL = 0xFF6
#byte TBLPTRH = 0xFF7
#byte TBLPTRU = 0xFF8
#else
#define INTCON JX_SFR(0xFF2)
#define EECON1 JX_SFR(0xFA6)
#define TABLAT JX_SFR(0xFF5)
#define TBLPTRL JX_SFR(0xFF6)
#define TBLPTRH JX_SFR(0xFF7)
#define TBLPTRU JX_SFR(0xFF8)
#endif

u8 out[48];
u8 n;
u8 buf[8];

void record(u8 v) { out[n++] = v; }

void test_main(void) {
  u8 i, a, v;
  u16 w;
  u16 address;
#ifndef JX_PIC
  jx_host_rom(0x0800, 0x1234);
  jx_host_rom(0x0802, 0x5678);
  jx_host_rom(0x0804, 0x9ABC);
#endif
  n = 0;
  /* Data EEPROM: both ends, then a run written and read through variable addresses. */
  write_eeprom(0, 0x5A);
  write_eeprom(255, 0xC3);
  a = 0x40;
  for (i = 0; i < 6; i++) write_eeprom(a + i, i * 7 + 1);
  record(read_eeprom(0));
  record(read_eeprom(255));
  for (i = 0; i < 6; i++) record(read_eeprom(a + i));
  record(EECON1 & 0xC4);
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
  w = read_program_eeprom(0x0800);
  record(make8(w, 0));
  record(make8(w, 1));
  address = 0x0804;
  w = read_program_eeprom(address);
  record(make8(w, 0));
  record(make8(w, 1));
  read_program_memory(0x0801, buf, 4);
  for (i = 0; i < 4; i++) record(buf[i]);
  a = 3;
  read_program_memory(address - 2, buf, a);
  for (i = 0; i < 3; i++) record(buf[i]);
  read_program_memory(0x0800, &w, 2);
  record(make8(w, 0));
  record(make8(w, 1));
  record(TBLPTRU);
  /* Writes and an erase: what they leave in the table registers and EECON1. */
  write_program_eeprom(0x2006, 0xBEEF);
  record(TBLPTRL);
  record(TBLPTRH);
  record(TBLPTRU);
  record(TABLAT);
  record(EECON1 & 0xD4);
  for (i = 0; i < 8; i++) buf[i] = i + 0x30;
  write_program_memory(0x2010, buf, 8);
  record(TBLPTRL);
  record(TBLPTRH);
  record(TABLAT);
  record(EECON1 & 0xD4);
  erase_program_eeprom(0x2040);
  record(TBLPTRL);
  record(TBLPTRH);
  record(EECON1 & 0xD4);
}
