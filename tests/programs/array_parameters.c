/* Array parameters (with and without a size) indexed and written inside the callee, structure
 * arrays passed as pointers and indexed with constants and variables, and dereferenced
 * structure pointers. */
struct two { u8 lo; u8 hi; };
u8 out[16];
u8 bytes[6] = {1, 2, 3, 4, 5, 6};
u16 words[4] = {0x0101, 0x0202, 0x0303, 0x0404};
struct two pairs[4];

u8 sum_arr(u8 a[], u8 n) {
  u8 s = 0;
  u8 i;
  for (i = 0; i < n; i++)
    s += a[i];
  return s;
}

u16 pick_w(u16 w[4], u8 i) {
  w[i] += 1;
  return w[i];
}

u8 pair_hi(struct two *p, u8 i) {
  return p[i].hi + p[1].lo;
}

void set_pair(struct two p[], u8 i, u8 v) {
  p[i].lo = v;
  p[i].hi = v + 1;
}

void test_main(void) {
  u16 w;
  u8 i;
  out[0] = sum_arr(bytes, 6);
  out[1] = sum_arr(&bytes[3], 3);
  w = pick_w(words, 2);
  out[2] = w;
  out[3] = words[2];
  for (i = 0; i < 4; i++)
    set_pair(pairs, i, i * 2);
  out[4] = pair_hi(pairs, 3);
  out[5] = pairs[2].hi;
  out[6] = pair_hi(&pairs[1], 2);
  out[7] = (*pairs).hi;
  out[8] = (*(pairs + 2)).lo;
}
