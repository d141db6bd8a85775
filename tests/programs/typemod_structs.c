/* Structures in a user memory space (TYPEMOD): members read and written one by one (a member
 * of an element chosen at run time too), whole structures copied from RAM into the space, out
 * of it and from one variable of the space to another (one call for the whole structure), and
 * bit fields, whose byte is read, changed and written back. The routines keep the space in an
 * array and note every call in OUT, so the calls are checked as well as the values; on the host
 * the same calls are written out by hand. */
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
struct pair {
  u8 tag;
  u16 value;
};

struct flags {
  u8 low : 3;
  u8 mid : 2;
  u8 high : 3;
};

struct pair local;

#ifdef JX_PIC
typemod <, space_read, space_write, 0x100, 0x10B> ext;
ext struct pair p[2];     /* 0x100 */
ext struct pair q;        /* 0x106 */
ext struct flags f;       /* 0x109 */
#else
static u8 get8(u16 a) { u8 v; space_read(a, &v, 1); return v; }
static void put8(u16 a, u8 v) { space_write(a, &v, 1); }
static u16 get16(u16 a) { u8 v[2]; space_read(a, v, 2); return (u16)(v[0] | v[1] << 8); }
static void put16(u16 a, u16 x) { u8 v[2] = {(u8)x, (u8)(x >> 8)}; space_write(a, v, 2); }
#endif

void test_main(void) {
  u8 i, j;
  calls = 0;
  for (i = 0; i < 16; i++) out[i] = 0;
  for (i = 0; i < sizeof space; i++) space[i] = 0x40 + i;
  j = 1;
  local.tag = 0x11;
  local.value = 0x2233;
#ifdef JX_PIC
  p[0] = local;
  p[j].value = 0x4455;
  q = p[j];
  local = q;
  f.mid = 2;
  f.high = f.low + 4;
  out[0] = local.tag;
  out[1] = local.value >> 8;
  out[2] = p[0].value;
  out[3] = f.mid;
#else
  {
    u8 v[3] = {0x11, 0x33, 0x22};
    space_write(0x100, v, 3);
  }
  put16(0x101 + 3 * j, 0x4455);
  {
    u8 v[3];
    space_read(0x100 + 3 * j, v, 3);
    space_write(0x106, v, 3);
  }
  {
    u8 v[3];
    space_read(0x106, v, 3);
    local.tag = v[0];
    local.value = (u16)(v[1] | v[2] << 8);
  }
  put8(0x109, (get8(0x109) & 0xE7) | 2 << 3);
  { u8 n = (get8(0x109) & 7) + 4; put8(0x109, (get8(0x109) & 0x1F) | (n & 7) << 5); }
  out[0] = local.tag;
  out[1] = local.value >> 8;
  out[2] = get16(0x101);
  out[3] = get8(0x109) >> 3 & 3;
#endif
  out[4] = space[9];
  out[5] = space[6];
  out[6] = space[8];
  out[7] = calls;
}
