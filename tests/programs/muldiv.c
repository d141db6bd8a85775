/* Multiplication, division and remainder at every width, unsigned and signed, by variables and
 * by constants that are not powers of two. Powers of two run in powers.c. */
u8 out[20];

void test_main(void) {
  u8 a = 200;
  u8 b = 7;
  u8 r;
  s8 sa = -100;
  s8 sb = 7;
  s8 sq;
  u16 w = 1234;
  u16 x = 567;
  u16 wr;
  s16 sw = -3000;
  s16 swr;
  u32 l = 100000;
  u32 lr;

  r = a * b;
  out[0] = r;
  out[1] = a / b;
  out[2] = a % b;
  sq = sa / sb;
  out[3] = sq;
  sq = sa % sb;
  out[4] = sq;
  wr = w * x;
  out[5] = wr;
  out[6] = wr >> 8;
  wr = w / 10;
  out[7] = wr;
  wr = w % 10;
  out[8] = wr;
  swr = sw / 7;
  out[9] = swr;
  out[10] = swr >> 8;
  lr = l * 3;
  out[11] = lr;
  out[12] = lr >> 16;
  lr = l / 9;
  out[13] = lr;
  out[14] = lr >> 8;
  lr = l % 9;
  out[15] = lr;
}
