/* Signed comparisons of 16- and 32-bit operands where one side is unsigned: an unsigned value
 * against a negative constant is decided by the values (the constant on either side), and an
 * unsigned operand narrower than the comparison has no sign byte to read (its sign was taken
 * from a scratch byte). */
u8 out[16];
u16 g9 = 0x59DA;
u16 gw = 0xFFFF;
u8 g6 = 8;
u8 g6h = 0xF0;
s32 g5 = -0x4307EE8D;
s32 gp = 0x100;
s16 gs = -5;
s8 g10 = -0x80;

void test_main(void) {
  out[0] = -0x46B1 > g9;
  out[1] = -3 > gw;
  out[2] = -0x46B1 < g9;
  out[3] = -0x46B1 >= g9;
  out[4] = -0x46B1 <= g9;
  out[5] = g6 > g5;
  out[6] = g6 < g5;
  out[7] = g6h > gp;
  out[8] = g6h <= gs;
  out[9] = gs < g6h;
  out[10] = g5 < (u16)g9;
  out[11] = (u16)g9 > g5;
  g5 += (g10 ^ 0);
  out[12] = g6 > g5;
  out[13] = g5;
  out[14] = gp >= g6h;
  out[15] = g6h >= gp;
}
