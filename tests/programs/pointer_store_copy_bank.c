/* The 12-bit core with 8-bit pointers: a parameter in bank 1 is copied to a common scratch byte
 * before a store through a pointer into bank 0 (p[1] = y | 0). From level 7 the copy was
 * dropped and the store read the parameter again, after the pointer's load into FSR had
 * selected bank 0: it stored a byte of bank 0 instead. Found by random testing. */
// part: 16F505
u8 out[6];
u16 a[2] = {0x14AD, 0x19DA};
u8 fill0[6];
s16 g = -0x8000;

#ifdef JX_PIC
#separate
#endif
u16 store_second(u16 x, u16 y) {
  u16 *p;
  p = a;
  p[1] = (u16)(y | 0);
  return x;
}

void test_main(void) {
  store_second(0, (u8)g);
  out[0] = a[1];
  out[1] = a[1] >> 8;
  store_second(1, 0x2345);
  out[2] = a[1];
  out[3] = a[1] >> 8;
  out[4] = a[0];
  out[5] = a[0] >> 8;
}
