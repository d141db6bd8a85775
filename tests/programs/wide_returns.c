/* Functions returning words and longs, signed and unsigned, used straight inside expressions:
 * sums and differences of two calls, comparisons of two calls, shifts and casts of a result. */
u8 out[24];
u32 g;

u32 make(u8 a, u8 b, u8 c, u8 d) {
  u32 r;
  r = a;
  r = (r << 8) | b;
  r = (r << 8) | c;
  r = (r << 8) | d;
  return r;
}
u16 w16(u8 hi, u8 lo) { return ((u16)hi << 8) | lo; }
s32 sneg(s32 v) { return -v; }
s16 sdiff(s16 a, s16 b) { return a - b; }
u32 getg(void) { return g; }
u8 low(u32 v) { return v; }

void test_main(void) {
  u32 l;
  u16 w;
  s32 s;

  l = make(1, 2, 3, 4) + make(0x10, 0x20, 0x30, 0xFD);
  out[0] = l; out[1] = l >> 8; out[2] = l >> 16; out[3] = l >> 24;
  w = w16(0x12, 0x34) ^ w16(0xFF, 0x00);
  out[4] = w; out[5] = w >> 8;
  s = sneg(100000) + sneg(-1);
  out[6] = s; out[7] = s >> 8; out[8] = s >> 16; out[9] = s >> 24;
  out[10] = sdiff(5, 300) < 0;
  out[11] = sdiff(-300, -301);
  g = 0xCAFEF00D;
  out[12] = getg() >> 24;
  out[13] = (getg() & 0xFF00) >> 8;
  out[14] = getg() == 0xCAFEF00D;
  out[15] = make(9, 8, 7, 6) > make(9, 8, 7, 5);
  out[16] = low(make(1, 2, 3, 4) >> 8);
  out[17] = w16(1, 2) == 0x0102;
  l = (make(0, 0, 1, 0) << 4) - w16(0, 1);
  out[18] = l; out[19] = l >> 8;
  out[20] = low(getg()) + low(getg() >> 8);
  if (getg() != 0)
    out[21] = 1;
  out[22] = sneg(5) < sneg(4);
  out[23] = (u8)(make(0xAA, 0, 0, 0x55) >> 24) + (u8)make(0xAA, 0, 0, 0x55);
}
