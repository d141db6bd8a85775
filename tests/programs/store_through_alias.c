/* Values stored through a pointer to one of their own operands whose bytes are bytes of that
 * operand moved (a shift by whole bytes): every byte of the value is read before the first byte
 * of the destination is written. l = 8; *p = l << 24 stored 0: the optimizer let the top byte be
 * read from the operand after the pointer store had cleared it. Found by random testing. */
u8 out[14];
u32 gl = 0x89ABCDEF;
u16 aw[2] = {0x1111, 0x5678};

void test_main(void) {
  s32 l6;
  s32 *pp0;
  u16 lw;
  u16 *pw;
  u32 *pl;
  u8 i;
  l6 = 8;
  pp0 = &l6;
  *pp0 = (s32)((u32)l6 << 24);
  out[0] = (u8)(l6 >> 24);
  out[1] = (u8)((u32)l6 >> 16);
  lw = 0x00C3;
  pw = &lw;
  *pw = (u16)(lw << 8);
  out[2] = (u8)lw;
  out[3] = (u8)(lw >> 8);
  pl = &gl;
  *pl = gl << 16;
  out[4] = (u8)(gl >> 16);
  out[5] = (u8)(gl >> 24);
  *pl = (u32)0x89ABCDEF;
  *pl = gl >> 8;
  out[6] = (u8)gl;
  out[7] = (u8)(gl >> 8);
  out[8] = (u8)(gl >> 16);
  out[9] = (u8)(gl >> 24);
  i = 1;
  pw = &aw[i];
  *pw = (u16)(aw[1] << 8);
  out[10] = (u8)aw[1];
  out[11] = (u8)(aw[1] >> 8);
  out[12] = (u8)aw[0];
  pw = &aw[0];
  *pw = (u16)(aw[0] >> 8);
  out[13] = (u8)aw[0];
}
