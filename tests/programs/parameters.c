/* Functions with many parameters of mixed widths (bytes, words, longs, signed ones), calls
 * nested as arguments of other calls, and wide results used inside expressions. */
u8 out[24];

u8 f5(u8 a, u16 b, u8 c, u32 d, u8 e) {
  u8 r;
  r = a ^ c ^ e;
  r += b >> 8;
  r += d >> 24;
  return r;
}

u32 mix(u32 a, u16 b, u8 c, s16 d, s8 e, u32 f) {
  u32 r;
  r = a + b;
  r ^= c;
  /* The signed d and e are sign-extended to 32 bits, so a d of -2 adds 0xFFFFFFFE and lowers r by
     2. */
  r += d;
  r += e;
  r -= f;
  return r;
}

u16 sum8(u8 a, u8 b, u8 c, u8 d, u8 e, u8 f, u8 g, u8 h) {
  u16 r = 0;
  r += a; r += b; r += c; r += d;
  r += e; r += f; r += g; r += h;
  return r;
}

s16 neg(s16 v) { return -v; }
u32 swap_halves(u32 v) { return (v >> 16) | (v << 16); }
u16 hi(u32 v) { return v >> 16; }

void test_main(void) {
  u32 r;
  u16 w;
  u8 x = 5;

  out[0] = f5(1, 0x0200, 4, 0x03000000, 0x10);
  r = mix(0x00010000, 0xFFFF, 0x0F, -2, -1, 0x100);
  out[1] = r; out[2] = r >> 8; out[3] = r >> 16; out[4] = r >> 24;
  /* The total is 1426 (0x0592), so out[6] holds the carries out of the low byte. */
  w = sum8(200, 201, 202, 203, 204, 205, 206, x);
  out[5] = w; out[6] = w >> 8;
  w = neg(300) + neg(-20);
  out[7] = w; out[8] = w >> 8;
  r = swap_halves(0x11223344) + 1;
  out[9] = r; out[10] = r >> 24;
  w = hi(swap_halves(0xAABBCCDD)) ^ hi(0x12345678);
  out[11] = w; out[12] = w >> 8;
  if (hi(0x00010000) == 1)
    out[13] = 1;
  out[14] = sum8(x, x, x, x, x, x, x, x) > 39;
  /* Both uses of r read the old 0x33441123 before the assignment; the result is 0x2221BCBB. */
  r = mix(r, w, x, neg(x), -x, swap_halves(r));
  out[15] = r; out[16] = r >> 8; out[17] = r >> 16; out[18] = r >> 24;
  /* The inner call returns 7, so the outer one starts from 5 ^ 6 ^ 7 = 4, then adds 0xDE and 0x22;
     0x104 wraps to 4. */
  out[19] = f5(x, w, x + 1, r, f5(1, 2, 3, 4, 5));
}
