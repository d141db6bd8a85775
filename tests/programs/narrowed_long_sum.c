/* Long values narrowed to a word and added inside a larger expression: a function's long
 * result, a long sum and a signed word widened to a long. */
u8 out[8];
u16 a = 0x0080;
u16 cnt = 0x0001;
u32 l = 0x0000007F;
s16 sw = 0x00FE;

u32 twice(void) {
  return l + l;
}

void test_main(void) {
  u16 q;

  q = cnt + (u16)(a + (u16)twice());
  out[0] = q;
  out[1] = q >> 8;
  q = cnt + (u16)(a + (u16)(l + l));
  out[2] = q;
  out[3] = q >> 8;
  q = cnt ^ (u16)(a + (u16)(s32)sw);
  out[4] = q;
  out[5] = q >> 8;
  q = a + (u16)twice();
  out[6] = q;
  out[7] = q >> 8;
}
