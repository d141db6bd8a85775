/* A complement cast to a signed byte stays a signed byte when it is compared or divided: the
 * cast value is not read back at the width the complement was computed in. */
u8 out[8];
u8 g8b = 0x10;
s8 x13 = 0;
u32 g7 = 0xAE14BEAF;
u16 gw = 0xBEAF;

void test_main(void) {
  s8 q;
  out[0] = (s8)~g8b < x13;
  out[1] = (s8)~g8b <= x13;
  out[2] = (s8)~g8b == x13;
  q = (s8)((s8)~((u16)g7) / (s8)0x7F);
  out[3] = q;
  q = (s8)((s8)~gw / (s8)3);
  out[4] = q;
  out[5] = (s8)~gw > (s8)1;
  g7 *= (s8)((s8)~((u16)g7) / (s8)0x7F);
  out[6] = g7;
  out[7] = g7 >> 24;
}
