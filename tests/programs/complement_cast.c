/* A complement cast to a byte and then widened: the cast limits the value to eight bits, so
 * (u16)(u8)~a is 0x00FF for a = 0. Without the cast the complement is widened like a promoted
 * value (w = ~a gives 0xFFFF). */
u8 out[8];
u8 a = 0;
u8 b = 0x0F;

void test_main(void) {
  u16 w;
  u32 l;

  w = (u16)(u8)~a;
  out[0] = w;
  out[1] = w >> 8;
  w = (u8)~b;
  out[2] = w;
  out[3] = w >> 8;
  l = (u32)(u8)~b;
  out[4] = l;
  out[5] = l >> 24;
  w = ~a;
  out[6] = w;
  out[7] = w >> 8;
}
