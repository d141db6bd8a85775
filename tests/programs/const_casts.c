/* Constants cast to an unsigned byte or word that they do not fit, then widened: (u8)0xFFFE is
 * 254 and (u16)0x1FFFF is 65535 whatever they are widened to. */
u8 out[8];

void test_main(void) {
  s16 q;
  s32 l;
  u16 w;

  q = (s16)(u8)0xFFFE;
  out[0] = q;
  out[1] = q >> 8;
  q = (s16)(u8)(0xFF << 2) + 0x7F;
  out[2] = q;
  out[3] = q >> 8;
  w = (u16)(u8)0x1FF;
  out[4] = w;
  out[5] = w >> 8;
  l = (s32)(u16)0x1FFFF;
  out[6] = l >> 16;
  q = (s16)(s8)0x1FE;
  out[7] = q >> 8;
}
