/* A user memory space (TYPEMOD) of two ranges: each variable goes into the first range with room
 * for it, so a long lands in the second range and a later byte still in the first; a subscript
 * read from the space itself, a chained assignment into two variables of the space, and a 32-bit
 * product and quotient of one. The routines keep the space in an array and note every call in
 * OUT, so the calls are checked as well as the values; on the host the same calls are written out
 * by hand. */
u8 out[16];
u8 space[12];
u8 calls;

/* One byte per call: the address in the space (high nibble), 8 for a write, the byte count; 0xEE
 * for an address outside the space. Calls beyond the eighth add into the same slots. */
void note(u16 address, u8 count, u8 write) {
  u8 mark = 0xEE;
  if ((address >> 8) == 1 && (u8)address + count <= sizeof space)
    mark = (u8)(address << 4) | write | count;
  out[8 + (calls & 7)] += mark;
  calls++;
}

void space_read(u16 address, u8 *buffer, u8 count) {
  u8 i;
  note(address, count, 0);
  for (i = 0; i < count; i++) buffer[i] = space[(u8)address + i];
}

void space_write(u16 address, u8 *buffer, u8 count) {
  u8 i;
  note(address, count, 8);
  for (i = 0; i < count; i++) space[(u8)address + i] = buffer[i];
}
#ifdef JX_PIC
typemod <, space_read, space_write, 0x100, 0x105, 0x107, 0x10B> ext;
ext u8 row[4];   /* 0x100 */
ext u8 v;        /* 0x104 */
ext u32 d;       /* 0x107: the first range has one byte left */
ext u8 w;        /* 0x105 */
#else
static u8 get8(u16 a) { u8 v; space_read(a, &v, 1); return v; }
static void put8(u16 a, u8 v) { space_write(a, &v, 1); }
static u32 get32(u16 a) { u8 v[4]; space_read(a, v, 4); return v[0] | v[1] << 8 | (u32)v[2] << 16 | (u32)v[3] << 24; }
static void put32(u16 a, u32 x) { u8 v[4] = {(u8)x, (u8)(x >> 8), (u8)(x >> 16), (u8)(x >> 24)}; space_write(a, v, 4); }
#endif

void test_main(void) {
  u8 i;
  u32 quotient;
  calls = 0;
  for (i = 0; i < 16; i++) out[i] = 0;
  for (i = 0; i < sizeof space; i++) space[i] = 0x20 + i;
#ifdef JX_PIC
  row[0] = 2;
  row[row[0]] = 0x33;
  v = w = 0x41;
  d = 0x01020304;
  d *= 3;
  quotient = d / 7;
  out[0] = row[2];
  out[1] = v + w;
  out[2] = (u8)(quotient >> 8);
  out[3] = (u8)&d + (u8)&w;
#else
  put8(0x100, 2);
  put8(0x100 + get8(0x100), 0x33);
  put8(0x105, 0x41);
  put8(0x104, 0x41);
  put32(0x107, 0x01020304);
  put32(0x107, get32(0x107) * 3);
  quotient = get32(0x107) / 7;
  out[0] = get8(0x102);
  { u8 a = get8(0x104); out[1] = a + get8(0x105); }
  out[2] = (u8)(quotient >> 8);
  out[3] = 0x07 + 0x05;
#endif
  out[4] = space[4];
  out[5] = space[5];
  out[6] = space[9];
  out[7] = calls;
}
