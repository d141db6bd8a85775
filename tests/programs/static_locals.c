/* Static locals of every width keep their values across calls, start from their initializers
 * (or zero), and two functions' statics stay apart. */
u8 out[12];

u8 next8(void) {
  static u8 n = 250;
  return n++;
}

u16 next16(u8 step) {
  static u16 acc = 0xFFF0;
  acc += step;
  return acc;
}

u32 next32(void) {
  static u32 v;
  static s8 d = -1;
  v += d;
  return v;
}

u8 twin(void) {
  static u8 n = 7;
  n ^= 1;
  return n;
}

void test_main(void) {
  u8 i;
  u16 w;
  u32 l;
  u8 s = 0;

  for (i = 0; i < 8; i++)
    s += next8();
  out[0] = s;
  out[1] = next8();
  for (i = 0; i < 3; i++)
    w = next16(i + 7);
  out[2] = w; out[3] = w >> 8;
  l = next32();
  l = next32();
  out[4] = l; out[5] = l >> 24;
  out[6] = twin();
  out[7] = twin();
  out[8] = twin() + twin();
}
