/* Inline functions with arguments and results (bytes, words, a pointer), expanded inside
 * expressions and inside their own arguments, next to a separate function with a long. */
u8 out[12];
u16 gw;

#ifdef JX_PIC
#inline
#endif
u8 add3(u8 a, u8 b, u8 c) {
  return a + b + c;
}

#ifdef JX_PIC
#inline
#endif
u16 wsum(u16 a, u16 b) {
  u16 t;
  t = a + b;
  return t;
}

#ifdef JX_PIC
#inline
#endif
void bumpw(u16 *p) {
  *p += 0x101;
}

#ifdef JX_PIC
#separate
#endif
u32 sep(u32 v, u8 n) {
  return v + n;
}

void test_main(void) {
  u8 x = 10;
  u16 w;
  u32 l;
  out[0] = add3(1, 2, 3);
  out[1] = add3(x, x, x) + add3(x, 1, 1);
  w = wsum(0x00FF, 0x0001);
  out[2] = w; out[3] = w >> 8;
  w = wsum(w, wsum(0x1000, 0x2000));
  out[4] = w >> 8;
  gw = 0x00FF;
  bumpw(&gw);
  bumpw(&gw);
  out[5] = gw; out[6] = gw >> 8;
  l = sep(0x00FFFFFF, 1);
  out[7] = l >> 24;
  l = sep(sep(1, 2), add3(1, 1, 1));
  out[8] = l;
  out[9] = add3(add3(1, 1, 1), add3(2, 2, 2), x);
}
