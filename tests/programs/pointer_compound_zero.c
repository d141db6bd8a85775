/* Compound assignments that change nothing (+= 0, -= 0, |= 0, ^= 0) on words and longs reached
 * through a pointer or a variable subscript: the value stays, no byte is copied over the next. */
u8 out[12];
s32 a[2] = {0x0000000D, 0x11223344};
u16 w[2] = {0x1234, 0x5678};
u8 i = 1;

void test_main(void) {
  s32 *p;
  u16 *q;

  p = &a[0];
  q = w;
  *p += 0;
  q[i] -= 0;
  w[i] |= 0;
  p[1] ^= 0;
  a[i] += 0;
  out[0] = a[0];
  out[1] = a[0] >> 8;
  out[2] = a[0] >> 16;
  out[3] = a[0] >> 24;
  out[4] = a[1];
  out[5] = a[1] >> 24;
  out[6] = w[1];
  out[7] = w[1] >> 8;
  *p -= 0;
  *p |= 0;
  out[8] = a[0] >> 8;
  out[9] = a[0];
  q[0] ^= 0;
  out[10] = w[0];
  out[11] = w[0] >> 8;
}
