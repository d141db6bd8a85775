/* Signed byte comparisons whose right operand is the low byte of a long held in the scratch
 * bytes (a long cut to a signed byte): the left operand's flipped sign bit goes to a work byte of
 * its own instead of over the right operand. */
u8 out[8];
s8 a = 1;
s16 w = 0x2C;
u32 l19 = 0xFFFFFFFF;
s8 l20 = -13;
s8 m = -5;

void test_main(void) {
  out[0] = a < (s8)(u32)w;
  out[1] = a > (s8)(u32)w;
  out[2] = (s8)l19 <= (s8)((u8)l20 + (u32)1);
  out[3] = (s8)l19 > (s8)((u8)l20 + (u32)1);
  out[4] = m < (s8)((u32)w + 0x80);
  out[5] = (s8)((u32)w + 0x80) < m;
  out[6] = (s8)((u32)w + 0x80) <= (s8)((u32)w - 0x80);
  out[7] = a >= (s8)(u32)w;
}
