/* Sums and differences stored through a pointer to one of their own operands: the operands are
 * read before any byte of the destination is written (the widened byte's zero high byte was
 * stored before the 16-bit operand's high byte was read, so 0x1234 + 1 gave 0x0035). Found by
 * random testing. */
u8 out[16];
u16 g = 0x1234;
u8 t = 1;
u16 h = 0x80FF;
u32 l = 0x1234FFFF;

void test_main(void) {
  u16 *p;
  u32 *pl;
  p = &g;
  *p = (u16)t + g;
  out[0] = (u8)g;
  out[1] = (u8)(g >> 8);
  p = &h;
  *p = g + h;
  out[2] = (u8)h;
  out[3] = (u8)(h >> 8);
  p = &g;
  *p = (u16)0x0101 + g;
  out[4] = (u8)g;
  out[5] = (u8)(g >> 8);
  g = (u16)t + *p;
  out[6] = (u8)g;
  out[7] = (u8)(g >> 8);
  pl = &l;
  *pl = (u32)t + l;
  out[8] = (u8)(l >> 16);
  out[9] = (u8)(l >> 24);
  *p = (u16)t - g;
  out[10] = (u8)g;
  out[11] = (u8)(g >> 8);
  *p = (u16)t | g;
  out[12] = (u8)g;
  out[13] = (u8)(g >> 8);
  *p = (u16)t ^ g;
  out[14] = (u8)g;
  out[15] = (u8)(g >> 8);
}
