/* The complement of a negative signed constant folds within its own type: ~(s16)-1 is 0, so its
 * logical negation is 1 and it fits a signed word without a range error. */
u8 out[8];

void test_main(void) {
  s16 x;
  s8 c;

  out[0] = !(s16)~(s16)0xFFFF;
  out[1] = !~(s16)0xFFFF;
  x = (s16)~(s16)0xFFFF;
  out[2] = x;
  out[3] = x >> 8;
  c = ~(s8)-2;
  out[4] = c;
  x = ~(s16)-256;
  out[5] = x;
  out[6] = x >> 8;
  out[7] = !~(s8)-1;
}
