/* Adding a constant whose low byte is 0 to a word or long through a pointer: the low byte is
 * left alone and the constant added from the next byte on through PREINC0. gpsim 0.31 does not
 * step FSR0 when ADDWF reads PREINC0 or POSTINC0 with the result in W (ADDWFC, SUBWFB, MOVF and
 * the others do), so such a byte is loaded with MOVF and the constant added with ADDLW. */
struct rec {
  u8 k;
  u16 w;
  u32 l;
};

u8 out[8];
struct rec g;

void test_main(void) {
  struct rec *p;
  u16 *wp;

  g.w = 0x5566;
  g.l = 0x11223344;
  wp = &g.w;
  *wp += 0x100;
  out[0] = g.w;
  out[1] = g.w >> 8;
  p = &g;
  p->l += 0x1000;
  p->l -= 0x100;
  out[2] = g.l;
  out[3] = g.l >> 8;
  out[4] = g.l >> 24;
  p->l += 0x10000;
  out[5] = g.l >> 8;
  out[6] = g.l >> 16;
  p->w |= 0x100;
  out[7] = g.w >> 8;
}
