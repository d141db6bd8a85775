/* Casts of constants fold as the run time converts: a 32-bit constant with bit 31 set cut to a
 * signed byte or word keeps only that type's bits (no range error), and a negative constant
 * widened to an unsigned type is sign-extended first. */
u8 out[14];
u32 v80 = 0x80000000;
u32 vab = 0xABE92FA5;

void test_main(void) {
  s16 x;
  s8 c;
  u32 l;

  out[0] = !(s8)(u32)0x80000000;
  out[1] = !(s8)v80;
  x = (s16)(u32)0xABE92FA5;
  out[2] = x;
  out[3] = x >> 8;
  out[4] = x == (s16)vab;
  c = (s8)(u32)0xFFFFFF80;
  out[5] = c;
  out[6] = c < 0;
  x = (s16)0x18000;
  out[7] = x >> 8;
  out[8] = x < 0;
  l = (u32)(s8)-2;
  out[9] = l >> 24;
  out[10] = l;
  l = (u16)(s8)-2;
  out[11] = l >> 8;
  out[12] = l >> 16;
  out[13] = (u8)(s16)0x1FF == 0xFF;
}
