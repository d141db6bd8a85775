/* A leading minus in a global or local initializer belongs to its first operand: -5 - 1 is -6
 * and -5 + 1 is -4, as in an assignment; the smallest long is written -2147483647 - 1. */
u8 out[16];
s16 g1 = -5 - 1;
s16 g2 = -5 + 1;
s32 g3 = -2147483647 - 1;
s8 g4 = -(3 + 4);
s16 ga[3] = {-5 - 1, -300, -2 * 3};

void test_main(void) {
  s16 l = -5 - 1;
  s32 m = -70000 + 5;
  out[0] = g1;
  out[1] = g1 >> 8;
  out[2] = g2;
  out[3] = g3 >> 24;
  out[4] = g3;
  out[5] = g4;
  out[6] = ga[0];
  out[7] = ga[1];
  out[8] = ga[1] >> 8;
  out[9] = ga[2];
  out[10] = l;
  out[11] = l >> 8;
  out[12] = m;
  out[13] = m >> 16;
  out[14] = m >> 24;
}
