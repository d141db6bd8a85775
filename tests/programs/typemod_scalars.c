/* Variables in a user memory space (TYPEMOD): each read and each write calls the space's
 * routine with the address in the space, the address of a buffer and the byte count. The
 * routines keep the space in an array and note every call in OUT (the address, the count, read
 * or write), so the program checks the calls as well as the values; on the host the same calls
 * are written out by hand. Scalars of one, two and four bytes, signed and unsigned, and a bit;
 * the values read as an argument, a return value, in a condition, a switch and a wider
 * assignment; the address of a variable in the space. */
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
typemod <, space_read, space_write, 0x100, 0x10B> ext;
ext u8 b;    /* 0x100 */
ext s8 c;    /* 0x101 */
ext u16 w;   /* 0x102 */
ext u32 d;   /* 0x104 */
ext int1 f;  /* 0x108: a byte of its own */
ext s16 sw;  /* 0x109 */

u16 read_w(void) { return w; }
#else
static u8 get8(u16 a) { u8 v; space_read(a, &v, 1); return v; }
static void put8(u16 a, u8 v) { space_write(a, &v, 1); }
static u16 get16(u16 a) { u8 v[2]; space_read(a, v, 2); return (u16)(v[0] | v[1] << 8); }
static void put16(u16 a, u16 x) { u8 v[2] = {(u8)x, (u8)(x >> 8)}; space_write(a, v, 2); }
static u32 get32(u16 a) { u8 v[4]; space_read(a, v, 4); return v[0] | v[1] << 8 | (u32)v[2] << 16 | (u32)v[3] << 24; }
static void put32(u16 a, u32 x) { u8 v[4] = {(u8)x, (u8)(x >> 8), (u8)(x >> 16), (u8)(x >> 24)}; space_write(a, v, 4); }
#endif

u8 twice(u8 x) { return x + x; }

void test_main(void) {
  u8 i;
  s16 wide;
  u32 sum;
  calls = 0;
  for (i = 0; i < 16; i++) out[i] = 0;
  for (i = 0; i < sizeof space; i++) space[i] = 0xA0 + i;
#ifdef JX_PIC
  b = 0x5A;
  c = -7;
  w = 0xBEEF;
  d = 0x12345678;
  f = 1;
  sw = -300;
  out[0] = twice(b);
  wide = c;
  out[1] = wide >> 8;
  out[2] = read_w() >> 8;
  if (f) out[3] = space[8];
  switch (b) {
    case 0x5A: out[4] = 1; break;
    default: out[4] = 2;
  }
  sum = d + sw;
  out[5] = (u8)(sum >> 8);
  out[6] = (u8)&sw + (u8)&d;
#else
  put8(0x100, 0x5A);
  put8(0x101, (u8)-7);
  put16(0x102, 0xBEEF);
  put32(0x104, 0x12345678);
  put8(0x108, (get8(0x108) & 0xFE) | 1);
  put16(0x109, (u16)-300);
  out[0] = twice(get8(0x100));
  wide = (s8)get8(0x101);
  out[1] = wide >> 8;
  out[2] = get16(0x102) >> 8;
  if (get8(0x108) & 1) out[3] = space[8];
  switch (get8(0x100)) {
    case 0x5A: out[4] = 1; break;
    default: out[4] = 2;
  }
  sum = get32(0x104) + (u32)(s32)(s16)get16(0x109);
  out[5] = (u8)(sum >> 8);
  out[6] = 0x09 + 0x04;
#endif
  out[7] = calls;
}
