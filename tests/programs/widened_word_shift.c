/* A power of two times a byte widened to a word, inside a larger expression: the widened byte
 * is a word whose low byte is in W, and the shift moved its high byte first, through W, so the
 * low byte was lost ((u16)2 * (u16)b + g gave g on the 14- and 12-bit cores). Found by random
 * testing; the constant on the right and a whole-byte shift are here for contrast. */
u8 out[10];
u8 b = 0x7D;
u8 g = 0x67;
u16 w = 0x1234;

u16 twice_plus(u8 x) {
  return (u16)((u16)2 * (u16)x) + (u16)g;
}

void test_main(void) {
  u16 r;
  r = twice_plus(b);
  out[0] = r;
  out[1] = r >> 8;
  r = (u16)((u16)4 * (u16)b) + (u16)g;
  out[2] = r;
  out[3] = r >> 8;
  r = (u16)((u16)2 * (u16)b) - (u16)(g >= 1);
  out[4] = r;
  out[5] = r >> 8;
  r = (u16)((u16)b * (u16)2) + (u16)g;
  out[6] = r;
  out[7] = r >> 8;
  r = (u16)((u16)0x100 * (u16)b) + w;
  out[8] = r;
  out[9] = r >> 8;
}
