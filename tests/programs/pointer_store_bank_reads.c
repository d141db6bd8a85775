/* The 12-bit core with 8-bit pointers: FSR's bits 5 and 6 select the RAM bank, so a store
 * through a pointer changes the bank; the reads of variables in other banks after it select
 * their bank again (bank 1 stays selected in the code's view only). Stores into each bank,
 * each followed by reads in the others, also inside a loop and after a join. */
// part: 16F505
u8 out[8];
u8 fill0[8];
u8 b1 = 0x11, c1 = 0x12;
u8 fill1[14];
u8 b2 = 0x21, c2 = 0x22;
u8 fill2[14];
u8 b3 = 0x31, c3 = 0x32;

void store(u8 *p, u8 v) {
  *p = v;
}

void test_main(void) {
  u8 *p;
  u8 i;
  p = &b2;
  c1 = 0x13;
  *p = 0x23;
  out[0] = c1;
  out[1] = b2;
  p = &b3;
  c2 = 0x24;
  *p = c1;
  out[2] = c2;
  out[3] = b3;
  for (i = 0; i < 2; i++) {
    c3 = b1 + i;
    *p = i;
    b1 = c3 + 1;
  }
  out[4] = b1;
  out[5] = b3;
  if (b1 > 3)
    *p = 0x40;
  out[6] = c1 + b3;
  store(&c2, 0x55);
  out[7] = c2 + c3;
}
