/* AND with a constant through a pointer, where some byte of the constant (above the lowest) is
 * zero: *wp &= 5, *lp &= 0x00FF00FF, p->l &= 0xFF00. Each zero byte is cleared in its own place. */
struct rec {
  u8 k;
  u32 l;
};

u8 out[10];
u16 w = 0x7FFF;
u32 v = 0x7FFFFFFF;
struct rec r;

void test_main(void) {
  u16 *wp;
  u32 *lp;
  struct rec *p;

  wp = &w;
  lp = &v;
  *wp &= 5;
  *lp &= 0x00FF00FF;
  out[0] = w;
  out[1] = w >> 8;
  out[2] = v;
  out[3] = v >> 8;
  out[4] = v >> 16;
  out[5] = v >> 24;
  r.l = 0x12345678;
  p = &r;
  p->l &= 0xFF00;
  out[6] = r.l >> 8;
  out[7] = r.l;
  out[8] = r.l >> 16;
  p->l |= 0x0F;
  out[9] = r.l;
}
