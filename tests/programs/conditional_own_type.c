/* A conditional expression has the type of its operands, whatever was assigned last: after a
 * byte store a long middle operand keeps its upper bytes, a function returning a long sets all
 * four bytes on either arm, a byte middle operand beside a long third one is widened (its code
 * is already in the list when the third operand is read) and a negative constant arm is
 * converted into an unsigned result type. */
u8 out[16];
u8 one = 1;
u8 zero = 0;
u8 b;
s32 big = 0x12345;
u8 small = 0xF0;
u32 wide = 0xA1B2C3D4;

s32 pick(void) { return one ? (s32)6 : (s32)0; }
u32 pick_wide(void) { return one ? small : wide; }

void test_main(void) {
  u32 r;
  s32 s;
  u16 w;

  b = 3;
  out[0] = (one ? big : (s32)0) == (s32)0x12345;
  b = 4;
  s = pick();
  out[1] = s;
  out[2] = s >> 8;
  out[3] = s >> 24;
  r = pick_wide();
  out[4] = r;
  out[5] = r >> 8;
  out[6] = r >> 24;
  b = 5;
  r = zero ? small : wide;
  out[7] = r >> 24;
  out[8] = (one ? small : wide) == 0xF0;
  w = one ? (u16)0x1234 : (s8)-1;
  out[9] = w >> 8;
  w = zero ? (u16)0x1234 : (s8)-1;
  out[10] = w;
  out[11] = w >> 8;
  b = 6;
  out[12] = (u8)((zero ? big : (s32)0x7F000000) >> 24);
}
