/* Bit fields in arithmetic: sums, differences and logic of fields, compound assignments that
 * wrap within the field, fields assigned from wider values, fields through a structure pointer,
 * and fields in conditions. */
struct bf {
  u8 a : 3;
  u8 b : 5;
  u8 c : 2;
  u8 d : 1;
  u8 e : 4;
};
u8 out[20];
struct bf g;

void test_main(void) {
  u8 x = 6;
  u8 r;
  u16 w;
  struct bf *p;

  g.a = 5; g.b = 17; g.c = 2; g.d = 1; g.e = 9;
  r = g.a + g.b;
  out[0] = r;
  r = g.b - g.a;
  out[1] = r;
  out[2] = g.a & g.b;
  out[3] = g.e | g.c;
  out[4] = g.e ^ x;
  w = g.b + 0x100;
  out[5] = w; out[6] = w >> 8;
  g.b += 20;
  out[7] = g.b;
  g.a -= 6;
  out[8] = g.a;
  g.e = g.a + g.c;
  out[9] = g.e;
  out[10] = g.d ? g.a : g.b;
  g.c = x;
  out[11] = g.c;
  out[12] = g.a << 2;
  out[13] = g.b >> 1;
  p = &g;
  p->a = 2;
  p->b = p->a + 30;
  out[14] = g.b;
  out[15] = p->e;
  p->e ^= 0xF;
  out[16] = g.e;
  r = p->d + p->c + p->a;
  out[17] = r;
  out[18] = g.a == 2 && g.d;
  out[19] = (g.b > g.e) + (g.a < 3);
}
