/* A conditional expression's value tested against 0: one arm loads a constant (which sets no
 * flags), the other reads a variable, so the test after the arms join sets the flags itself. */
u8 out[8];
s8 g5 = -1;
s16 a8[2] = {0x3181, 0x7FFF};
u8 zero = 0;
u8 one = 1;
s32 neg = -6;

void test_main(void) {
  out[0] = (u8)(s32)((u8)(neg <= (s8)0 ? 0xFF : (u8)(a8[0])) ? (s32)g5 : (s32)7);
  out[1] = (u8)((u8)(one ? 0x10 : zero) ? 3 : 4);
  out[2] = (u8)((u8)(zero ? 0x10 : zero) ? 3 : 4);
  out[3] = (u8)((u8)(zero ? zero : 0x20) ? 5 : 6);
  if ((u8)(neg < 0 ? 1 : zero))
    out[4] = 7;
  out[5] = (u8)(one ? 0x80 : zero) && one;
  out[6] = !(u8)(one ? 0x80 : zero);
  out[7] = (u8)(zero ? one : 0) ? 1 : 2;
}
