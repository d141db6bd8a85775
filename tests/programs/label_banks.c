/* Values of comparisons and conditional expressions whose operands and results lie in different
 * RAM banks: the test jumps to a label in the operands' bank and falls through in another, and
 * the code at the label must run in the bank it uses on both paths, at every optimizer level
 * (level 7, where jumps keep their bank, included). */
// part: 18F452 16F877A 16F887 16F505
// levels: 7
#ifdef __JXB__
#define PAD 6
#else
#ifdef __JXM__
#define PAD 70
#else
#define PAD 140
#endif
#endif

u8 out[12];
u8 pad0[PAD];
u8 lo_a, lo_b, lo_r;
u8 pad1[PAD];
u8 hi[3];
#define hi_a hi[0]
#define hi_b hi[1]
#define hi_r hi[2]

void test_main(void) {
  pad0[0] = 1;
  pad1[0] = 2;
  hi_a = 214;
  hi_b = 112;
  lo_a = 30;
  lo_b = 61;
  lo_r = hi_a != hi_b;
  out[0] = lo_r;
  lo_r = (hi_a > hi_b) ? 5 : 6;
  out[1] = lo_r;
  hi_r = (lo_a == lo_b) ? 7 : 8;
  out[2] = hi_r;
  hi_r = lo_a < lo_b;
  out[3] = hi_r;
  lo_r = hi_a == 214;
  out[4] = lo_r + hi_r;
  hi_r = lo_a != 30;
  out[5] = hi_r;
  lo_r = (s8)hi_a < (s8)hi_b;
  out[6] = lo_r;
  hi_r = (s8)lo_a > (s8)lo_b;
  out[7] = hi_r;
  out[8] = pad0[0] + pad1[0];
  lo_r = hi_b >= 112;
  out[9] = lo_r;
  hi_r = lo_b <= lo_a;
  out[10] = hi_r;
  out[11] = lo_a + hi_b;
}
