/* A right shift of a negative signed value shifts in zeros in this dialect, at run time and when
 * the compiler folds constants: both give the same value. The host shifts arithmetically on both
 * sides, so what is compared is the agreement of the two forms. */
u8 out[6];
s16 v16 = -3;
s32 v32 = -3;
s8 v8 = -100;

void test_main(void) {
  out[0] = ((s16)0xFFFD >> 11) == (v16 >> 11);
  out[1] = ((s32)-3 >> 5) == (v32 >> 5);
  out[2] = ((s8)-100 >> 2) == (v8 >> 2);
  out[3] = ((s16)0xFFFD >> 0) == (v16 >> 0);
  out[4] = ((s16)0x7FFD >> 3) == 0x0FFF;
  out[5] = (u8)((u16)0xFFFD >> 11);
}
