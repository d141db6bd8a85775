/* A word variable widened to a long around a call whose argument is itself a call: the widened
 * value lives in scratch bytes across both calls and takes none the argument's code used. */
u8 out[4];
s8 b = 1;
s16 w = 32767;

s8 same8(s8 v) {
  return v;
}

s8 get8(void) {
  return b;
}

void test_main(void) {
  s32 l;
  s16 q;

  q = (s16)(s32)(w | (s32)same8(get8()));
  out[0] = q;
  out[1] = q >> 8;
  l = w + (s32)same8(get8());
  out[2] = l;
  out[3] = l >> 8;
}
