/* A word or byte variable combined with the long result of a call: the variable is widened into
 * scratch bytes before the call, and the callee's parameters must not share those bytes. */
u8 out[8];
s8 b = 1;
s16 w = 32767;

s8 same8(s8 v) {
  return v;
}

s32 twice(s32 v) {
  s32 t;
  t = v + v;
  return t;
}

void test_main(void) {
  s32 l;
  s16 q;

  l = w + twice(5);
  out[0] = l;
  out[1] = l >> 8;
  out[2] = l >> 16;
  out[3] = l >> 24;
  l = w | (s32)same8(b);
  out[4] = l;
  out[5] = l >> 8;
  q = (s16)(s32)(w | (s32)same8(b));
  out[6] = q;
  out[7] = q >> 8;
}
