/* Arrays in a user memory space (TYPEMOD): elements with constant and variable subscripts,
 * read and written in loops and in expressions, a two-dimensional array, an array of words, and
 * the address of an element. Each access calls the space's routine with the element's address;
 * the routines keep the space in an array and note every call in OUT, so the calls are checked
 * as well as the values; on the host the same calls are written out by hand. */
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
ext u8 row[4];       /* 0x100 */
ext u16 words[2];    /* 0x104 */
ext u8 grid[2][2];   /* 0x108 */
#else
static u8 get8(u16 a) { u8 v; space_read(a, &v, 1); return v; }
static void put8(u16 a, u8 v) { space_write(a, &v, 1); }
static u16 get16(u16 a) { u8 v[2]; space_read(a, v, 2); return (u16)(v[0] | v[1] << 8); }
static void put16(u16 a, u16 x) { u8 v[2] = {(u8)x, (u8)(x >> 8)}; space_write(a, v, 2); }
#endif

void test_main(void) {
  u8 i, j, total;
  calls = 0;
  for (i = 0; i < 16; i++) out[i] = 0;
  for (i = 0; i < sizeof space; i++) space[i] = 0x30 + i;
  j = 1;
  total = 0;
#ifdef JX_PIC
  for (i = 0; i < 4; i++) row[i] = i * 3;
  row[2] = 0x55;
  for (i = 0; i < 4; i++) total += row[i];
  words[j] = 0x1234;
  words[0] = words[j] + row[j + 2];
  grid[j][0] = 7;
  grid[0][j] = grid[j][0] + 1;
  out[0] = total;
  out[1] = words[0] >> 8;
  out[2] = grid[0][1];
  out[3] = (u8)&row[j + 2];
  out[4] = (u8)&grid[1][j];
#else
  for (i = 0; i < 4; i++) put8(0x100 + i, i * 3);
  put8(0x102, 0x55);
  for (i = 0; i < 4; i++) total += get8(0x100 + i);
  put16(0x104 + 2 * j, 0x1234);
  { u16 l = get16(0x104 + 2 * j); put16(0x104, l + get8(0x100 + j + 2)); }
  put8(0x108 + 2 * j, 7);
  put8(0x108 + j, get8(0x108 + 2 * j) + 1);
  out[0] = total;
  out[1] = get16(0x104) >> 8;
  out[2] = get8(0x109);
  out[3] = 0x03;
  out[4] = 0x0B;
#endif
  out[5] = space[0x0A];
  out[6] = space[1];
  out[7] = calls;
}
