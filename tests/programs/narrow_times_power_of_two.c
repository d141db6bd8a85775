/* A power of two times an operand narrower than the product: the product keeps the bits that
 * move above the operand's width (it was shifted at the operand's width and cut). */
u8 out[10];
u16 w = 0x8002;
u8 b = 0x81;

void test_main(void) {
  out[0] = (u8)(((u32)2 * w) >> 16);
  out[1] = (u8)((w * (u32)4) >> 16);
  out[2] = (u8)(((u32)((u32)0xFFFFFFF4 / (u32)0x73191880) * w) >> 16);
  out[3] = (u8)(((u32)2 * w) >> 8);
  out[4] = (u8)(((u32)0x100 * b) >> 8);
  out[5] = (u8)(((u32)0x10000 * b) >> 16);
  out[6] = (u8)(((u16)2 * b) >> 8);
  out[7] = (u8)((b * (u16)0x80) >> 8);
  out[8] = (u8)((u16)2 * b);
  out[9] = (u8)(((u32)4 * w) >> 1);
}
