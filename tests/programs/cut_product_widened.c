/* A 16-bit product (a library result) cut to a signed byte and compared with a long: the
 * widened copy takes the product's low byte and its sign, not the product's high byte. */
u8 out[6];
u16 three = 3;
u16 k = 0xF67B;
s32 zero = 0;

void test_main(void) {
  out[0] = (s8)(three * k) < (s32)0;
  out[1] = (s8)(three * k) < zero;
  out[2] = (s8)(three * k) < (s16)0;
  out[3] = (s8)(three * k) < (s8)0;
  out[4] = (s8)(three * (u16)0xF6FB) < zero;
  out[5] = (s8)(three * (u16)0xF6FB) >= (s16)-1;
}
