/* Signed bytes widened to unsigned longs, by assignment, by cast and inside an expression, next
 * to the widenings that already kept the sign: every signed widening keeps the sign. */u8 out[14];
s8 s = -2;
s16 sw = -300;
u32 q;

void test_main(void) {
  u16 w;
  s32 l;

  q = s;
  out[0] = q;
  out[1] = q >> 8;
  out[2] = q >> 16;
  out[3] = q >> 24;
  q = (u32)s;
  out[4] = q;
  out[5] = q >> 8;
  out[6] = q >> 16;
  out[7] = q >> 24;
  q = s + 0;
  out[8] = q >> 8;
  out[9] = q >> 24;
  w = s;
  out[10] = w >> 8;
  l = s;
  out[11] = l >> 24;
  q = sw;
  out[12] = q >> 16;
  out[13] = q >> 24;
}
