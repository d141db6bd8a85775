/* A 0/1 value made from a negated bit (a 16-bit value tested against 0) compared with a
 * constant it can never equal: == is false and != is true (the negation flipped the answer). */
u8 out[8];
u16 w = 0x36F9;
u16 zero16 = 0;

void test_main(void) {
  out[0] = (w && 1) != 2;
  out[1] = (w && 1) == 2;
  out[2] = (zero16 && 1) != 2;
  out[3] = (zero16 || 0) == 2;
  out[4] = (u8)(w && (s16)-0xF) != (u32)-((u32)0xC);
  out[5] = (w && 1) == 1;
  out[6] = (zero16 && 1) == 0;
  out[7] = (w && 1) != (s8)-1;
}
