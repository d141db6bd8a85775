/* Compound assignment, ++ and -- on variables of a user memory space (TYPEMOD): the target is
 * read through the space's read routine and written back through its write routine, once each,
 * and a subscript with a side effect is evaluated once. The routines keep the space in an array
 * and note every call in OUT, so the calls are checked as well as the values; on the host the
 * same calls are written out by hand. */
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
ext u8 b;       /* 0x100 */
ext u16 w;      /* 0x101 */
ext u8 a[4];    /* 0x103 */
ext s16 sw;     /* 0x107 */
#else
static u8 get8(u16 a) { u8 v; space_read(a, &v, 1); return v; }
static void put8(u16 a, u8 v) { space_write(a, &v, 1); }
static u16 get16(u16 a) { u8 v[2]; space_read(a, v, 2); return (u16)(v[0] | v[1] << 8); }
static void put16(u16 a, u16 x) { u8 v[2] = {(u8)x, (u8)(x >> 8)}; space_write(a, v, 2); }
#endif

void test_main(void) {
  u8 i, k, before;
  calls = 0;
  for (i = 0; i < 16; i++) out[i] = 0;
  for (i = 0; i < sizeof space; i++) space[i] = 0x10 + i;
  k = 1;
#ifdef JX_PIC
  b += 0x31;
  w -= 0x0400;
  b |= 0x80;
  sw >>= 2;
  sw ^= 0x0F0F;
  w += b;
  a[k++] += 7;
  before = b++;
  out[0] = before;
  out[1] = ++b;
  out[2] = w-- >> 8;
  out[3] = --a[3];
  out[4] = k;
#else
  put8(0x100, get8(0x100) + 0x31);
  put16(0x101, get16(0x101) - 0x0400);
  put8(0x100, get8(0x100) | 0x80);
  put16(0x107, (u16)((s16)get16(0x107) >> 2));
  put16(0x107, get16(0x107) ^ 0x0F0F);
  { u16 l = get16(0x101); put16(0x101, l + get8(0x100)); }
  put8(0x103 + k, get8(0x103 + k) + 7);
  k++;
  before = get8(0x100);
  put8(0x100, before + 1);
  out[0] = before;
  { u8 v = get8(0x100) + 1; put8(0x100, v); out[1] = v; }
  { u16 v = get16(0x101); put16(0x101, v - 1); out[2] = v >> 8; }
  { u8 v = get8(0x106) - 1; put8(0x106, v); out[3] = v; }
  out[4] = k;
#endif
  out[5] = space[3];
  out[6] = space[8];
  out[7] = calls;
}
