/* || and && whose right operand ends in a constant that decides the result but has code of its
 * own before it: the comma's increment runs only where the left side does not decide. The left
 * side's deciding exit jumped to the right operand's code, so (one || (x++, 1)) still counted x
 * up. Found by random testing ((s8)(g - 0x4F6C) || (u8)(x++) <= 0xC559, the comparison always
 * true); the forms without code on the right for contrast. */
u8 out[8];
u8 one = 1, zero = 0, x, y, z, w;
u8 g = 4;
u8 v;

void test_main(void) {
  out[0] = (one || (x++, 1));
  out[1] = (zero || (y++, 1));
  out[2] = (one && (z++, 0));
  out[3] = (zero && (w++, 0));
  if (one || (x++, 2))
    out[4] = 7;
  if (zero && (w++, 0))
    out[4] = 9;
  if ((s8)((s16)g - (s16)0x4F6C) || (u8)(v++) <= (u16)0xC559)
    out[5] = 1;
  out[6] = x | y << 2 | z << 4 | w << 6;
  out[7] = v << 4 | ((one || 1) + (zero && 0) + (g || 1));
}
