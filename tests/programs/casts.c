/* Casts inside expressions: widening with and without sign extension, narrowing before
 * arithmetic, casts between signed and unsigned of the same width, and chains of casts. */
u8 out[24];

void test_main(void) {
  u8 b = 0xF0;
  s8 sb = -16;
  u16 w = 0xFF80;
  s16 sw = -200;
  u32 l = 0xDEADBEEF;
  s32 sl;
  u16 rw;
  u32 rl;
  s16 rs;

  rw = (u16)b + 0x20;
  out[0] = rw; out[1] = rw >> 8;
  rw = (s16)sb + 0x20;
  out[2] = rw; out[3] = rw >> 8;
  rw = (u8)w + 1;
  out[4] = rw; out[5] = rw >> 8;
  rs = (s8)w;
  out[6] = rs >> 8;
  rl = (u32)w << 8;
  out[7] = rl >> 16; out[8] = rl >> 24;
  rl = (u32)sw;
  out[9] = rl >> 24;
  rw = (u16)(l >> 12);
  out[10] = rw; out[11] = rw >> 8;
  out[12] = (u8)(l >> 16) + 1;
  sl = (s32)sb * 1;
  out[13] = sl >> 24;
  rl = (u32)(u16)sw;
  out[14] = rl >> 16;
  out[15] = (u8)sb == 0xF0;
  out[16] = (s8)b == -16;
  out[17] = (u16)sb == 0xFFF0;
  rs = (s16)(u8)sb;
  out[18] = rs; out[19] = rs >> 8;
  rw = (u16)(w + 0x100);
  out[20] = rw >> 8;
  rl = (u32)w + (u32)w;
  out[21] = rl >> 16;
  rl = (u16)(w + w);
  out[22] = rl >> 16;
  out[23] = (u8)((u16)b << 1 >> 8);
}
