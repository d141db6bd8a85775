/* Subscripts with a negative constant through a pointer (p[-1] is *(p - 1)): the scaled
 * offset wraps in 16 bits. */
u8 out[4];
u8 data[5] = {1, 2, 3, 4, 5};
u16 words[3] = {0x1111, 0x2222, 0x3333};

void test_main(void) {
  u8 *p;
  u16 *w;

  p = &data[4];
  w = &words[2];
  out[0] = p[-1];
  out[1] = p[-4];
  out[2] = w[-1] >> 8;
  p[-2] = 9;
  out[3] = data[2];
}
