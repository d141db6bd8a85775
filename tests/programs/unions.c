/* Unions of a long, two words and four bytes: members written one way and read another, through
 * pointers, inside a structure and with variable indices. */
union v4 { u32 l; u16 w[2]; u8 b[4]; };
struct tagged { u8 kind; union v4 v; u8 end; };
u8 out[20];
union v4 g;
struct tagged tg[2];

void setw(union v4 *p, u8 i, u16 w) { p->w[i] = w; }
u8 byte_of(union v4 *p, u8 i) { return p->b[i]; }

void test_main(void) {
  union v4 *p;
  struct tagged *tp;
  u8 i;

  g.l = 0x11223344;
  out[0] = byte_of(&g, 3);
  setw(&g, 1, 0xAABB);
  out[1] = g.l >> 24;
  out[2] = g.b[2];
  p = &g;
  p->b[0]++;
  out[3] = g.w[0];
  p->l += 0x0101;
  out[4] = g.b[1];
  tg[1].kind = 7;
  tg[1].v.l = 0x01020304;
  tg[1].end = 0xEE;
  tp = &tg[1];
  out[5] = tp->v.b[3];
  tp->v.w[0] ^= 0xFFFF;
  out[6] = tg[1].v.b[0];
  out[7] = tp->end;
  out[8] = tp->kind;
  i = 2;
  out[9] = tp->v.b[i];
  tp->v.b[i] = 0x55;
  out[10] = tg[1].v.l >> 16;
  out[11] = sizeof(union v4);
  p = &tp->v;
  out[12] = p->b[1];
  i = 1;
  out[13] = p->w[i] >> 8;
}
