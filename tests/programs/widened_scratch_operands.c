/* A left operand saved in scratch and sign-extended for a wider right operand takes scratch
 * bytes the right operand's code does not use (the widened bytes overlapped them), and a signed
 * word an operation left in scratch is sign-extended for a long comparison. */
u8 out[12];
u32 g8 = 0;
u32 x22 = 255;
u32 g10 = 1;
s8 la[2] = {0x7F, 0xC};
s32 z = 0;
s16 sw = -0x1234;

void test_main(void) {
  g10 = (s16)(0x22 & g8) - ((x22 | g8) << 18);
  out[0] = g10 >> 16;
  out[1] = g10 >> 24;
  out[2] = g10;
  out[3] = (s16)(0 - (s16)la[1]) <= z;
  out[4] = (s16)(0 - (s16)la[1]) < (s32)-11;
  out[5] = (s16)(sw + 1) < (s32)-0x1000;
  out[6] = (s16)(sw + 1) == (s32)-0x1233;
  g10 = (s16)(sw - 2) + (x22 << 8);
  out[7] = g10;
  out[8] = g10 >> 8;
  out[9] = g10 >> 16;
  out[10] = g10 >> 24;
}
