/* Deeply nested expressions at every width that keep many intermediate values alive at once,
 * and mixes of byte, word and long operands in one expression. */
u8 out[16];
u8 b1 = 3, b2 = 5, b3 = 7, b4 = 11;
u16 w1 = 0x1234, w2 = 0x0F0F, w3 = 0x8001;
u32 l1 = 0x01010101, l2 = 0x10000000;

void test_main(void) {
  u8 r;
  u16 rw;
  u32 rl;
  rw = ((w1 + w2) ^ (w3 - w1)) + ((w1 & w2) | (w3 ^ 0x00FF)) - ((w1 | w3) & (w2 + 1));
  out[0] = rw; out[1] = rw >> 8;
  r = ((b1 + b2) ^ (b3 + b4)) + ((b1 ^ b4) & (b2 | b3)) - ((b1 + (b2 + (b3 + b4))));
  out[2] = r;
  rl = ((l1 + l2) ^ (l2 - l1)) + ((l1 << 3) | (l2 >> 5)) - ((l1 & 0xFF) + (l2 ^ l1));
  out[3] = rl; out[4] = rl >> 8; out[5] = rl >> 16; out[6] = rl >> 24;
  rw = (w1 + b1) + (w2 + b2) + (w3 + b3) + ((w1 ^ b4) - (w2 ^ b1));
  out[7] = rw; out[8] = rw >> 8;
  rl = (l1 + w1) ^ ((l2 + w2) - (l1 + b3));
  out[9] = rl; out[10] = rl >> 16; out[11] = rl >> 24;
  r = (b1 < b2) + (b3 > b4) + (w1 < w2) + (l1 < l2) + ((b1 + b2) == (b4 - b1 + 2));
  out[12] = r;
  r = ((b1 + 1) & (b2 + 2)) | ((b3 + 3) & (b4 + 4)) | (((b1 ^ 1) + (b2 ^ 2)) & ((b3 ^ 3) + (b4 ^ 4)));
  out[13] = r;
  rw = (((((w1 + 1) + 2) + 3) + 4) + 5) ^ ((((w2 - 1) - 2) - 3) - 4);
  out[14] = rw; out[15] = rw >> 8;
}
