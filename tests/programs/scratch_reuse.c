/* Long 32-bit expressions: the scratch bytes of a left operand are free again once its operation
 * is built, so expressions with many saved operands fit the scratch area (these were refused
 * with "Expression too complex"), and every saved value is still read correctly. */
u8 out[16];
u16 g3 = 0xFFF3;
u8 g5 = 0x9B;
s8 l30 = 0x7F;
s32 a = 0x12345678;
s32 b = -0x3456789;
u32 c = 0xCAFEBABE;
u16 d = 0x1357;

u16 f3(u16 x, u32 y, s16 z) {
  return x + (u16)y + z;
}

void test_main(void) {
  s32 r;
  u32 u;

  r = (s32)((s32)(((s32)l30 & 0x3F) + 1) % (s32)((((s32)g5 << 3) & 0x3F) + 1)) ^
      (s32)f3((u16)1, (u32)g3 << 14, (s16)-2);
  out[0] = r;
  out[1] = r >> 8;
  u = (u32)((a - b) ^ (s32)(c >> 3)) + (u32)((a + (s32)d) & (s32)(c << 2)) - (u32)((b | (s32)d) ^ (a - (s32)c));
  out[2] = u;
  out[3] = u >> 8;
  out[4] = u >> 16;
  out[5] = u >> 24;
  u = ((c >> 1) + (c >> 2)) ^ ((c << 3) - (c << 1)) ^ ((u32)a + (u32)b) ^ ((u32)d << 9);
  out[6] = u;
  out[7] = u >> 8;
  out[8] = u >> 16;
  out[9] = u >> 24;
  r = (s32)(((a ^ b) + (a & b)) - ((a | b) - (s32)(c >> 7))) + (s32)((u32)(a - (s32)d) >> 4);
  out[10] = r;
  out[11] = r >> 8;
  out[12] = r >> 16;
  out[13] = r >> 24;
  out[14] = ((a < b) + (c > (u32)a) + (d != (u16)b)) == 2;
  out[15] = (u8)(((u32)a * 3 + (u32)b * 5) >> 3);
}
