/* Compound multiply, divide and remainder whose right side is narrowed from a 32-bit value: the
 * narrowed value is kept in scratch until the library routine has read it, so the routine's
 * arguments do not overwrite it (x *= (s8)(s32)w computed x * x before). */
u8 out[16];
s16 w = -7;
s8 x;
s32 g9 = 0x01234567;
u32 l19 = 0xC;
u16 h = 1000;

void test_main(void) {
  x = -30;
  x *= (s8)(s32)w;
  out[0] = x;
  x = -30;
  x /= (s8)(s32)w;
  out[1] = x;
  x = -30;
  x %= (s8)(s32)w;
  out[2] = x;
  g9 *= (u16)(l19 & 0x3F);
  out[3] = g9;
  out[4] = g9 >> 8;
  out[5] = g9 >> 16;
  out[6] = g9 >> 24;
  h /= (u16)(l19 | 0x10000);
  out[7] = h;
  out[8] = h >> 8;
  h = 1000;
  h %= (u16)(l19 + 0x20000);
  out[9] = h;
  g9 = 100000;
  g9 /= (s16)(l19 - 0x10017);
  out[10] = g9;
  out[11] = g9 >> 8;
  out[12] = g9 >> 24;
}
