/* Conditional expressions whose operands differ in width from each other or from the
 * assignment: the result keeps the chosen operand's whole value (a narrower third operand is
 * widened to the type the middle one is converted to). */
u8 out[10];
u8 b = 0x34;
u16 w = 0x1234;
u32 l = 0x12345678;
s8 sb = -2;
s16 sw = -300;
u16 w2 = 0x5678;

void test_main(void) {
  u8 t = 1;
  u8 f = 0;
  u16 rw;
  u32 rl;
  s16 rs;

  rw = t ? w : b;
  out[0] = rw >> 8;
  rw = f ? b : w;
  out[1] = rw >> 8;
  rl = t ? l : b;
  out[2] = rl >> 16;
  rs = t ? sw : sb;
  out[3] = rs;
  out[4] = rs >> 8;
  rw = t ? w : 7;
  out[5] = rw >> 8;
  rl = t ? l : w;
  out[6] = rl >> 24;
  rl = f ? w : l;
  out[7] = rl >> 24;
  rl = (t ? w : w2) + 1;
  out[8] = rl;
  out[9] = rl >> 8;
}
