/* 32-bit arithmetic, unsigned and signed: carries through every byte, shifts by whole and
 * partial bytes, logic and comparisons. */
u8 out[36];
u8 at;
u32 v;

void put32(void) {
  out[at] = v;
  out[at + 1] = v >> 8;
  out[at + 2] = v >> 16;
  out[at + 3] = v >> 24;
  at += 4;
}

void test_main(void) {
  u32 a = 0x00FFFFFF;
  u32 b = 0x12345678;
  s32 s = -100000;
  s32 t = 70000;
  s32 q;

  at = 0;
  v = a + 1;          /* carries through three bytes */
  put32();
  v = b - a;
  put32();
  v = b & 0xF0F0F0F0;
  put32();
  v = a ^ b;
  put32();
  v = b << 9;
  put32();
  v = b >> 13;
  put32();
  q = s + t;
  v = q;
  put32();
  q = s << 4;         /* right shifts of negative values are logical here */
  v = q;
  put32();
  out[32] = b > a;
  out[33] = s < t;
  out[34] = s > 0;
  out[35] = b != 0x12345678;
}
