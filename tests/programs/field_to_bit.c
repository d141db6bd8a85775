/* Bit fields stored into one-bit places: an int1 global and local, a #bit name, a one-bit field
 * directly and through a pointer, and (int1) casts, from fields at bit 0, 3, 4 and 7 of their
 * byte (widths 3, 4, 4 and 1) read directly, by a variable subscript and through a pointer, and
 * from a field's assignment and step used as a value. The bit taken is the field's lowest (bit 0
 * of its byte was taken: an even field at bit 4 stored 1 when the field below it was odd). Each
 * row folds its values into one byte of OUT. */
// part: 18F452 16F877A
struct fs { u8 lo : 3; u8 mid : 4; u8 top : 1; u8 a : 4; u8 b : 4; };
struct fb { u8 f3 : 7; u8 f0 : 1; };
u8 out[6];
/* Every field even next to odd neighbours, then odd next to even ones. */
struct fs rs[2] = {{7, 0xE, 0, 0xF, 0xA}, {2, 0x5, 1, 0x4, 0x3}};
struct fb dst = {0x67, 0};
#ifdef JX_PIC
int1 g1;
u8 flags = 0x5A;
#bit f5 = flags.5
#else
struct { u8 v : 1; } g1s;
#define g1 g1s.v
union { u8 byte; struct { u8 b0 : 1, b1 : 1, b2 : 1, b3 : 1, b4 : 1, b5 : 1, b6 : 1, b7 : 1; } bits; } fu = {0x5A};
#define flags fu.byte
#define f5 fu.bits.b5
#endif

void note(u8 k, u8 v) {
  out[k] = (u8)((out[k] << 1 | out[k] >> 7) + v);
}

#ifdef JX_PIC
#define AS_BIT(x) ((int1)(x))
#else
#define AS_BIT(x) ((u8)((x) & 1))
#endif

/* Each one-bit place takes the field E; its neighbours in the byte are noted too. */
#define STORES(k, e)                 \
  g1 = e;                            \
  note(k, g1);                       \
  f5 = e;                            \
  note(k, flags);                    \
  dst.f0 = e;                        \
  note(k, dst.f0);                   \
  note(k, dst.f3);                   \
  q->f0 = e;                         \
  note(k, q->f0);                    \
  note(k, q->f3);                    \
  note(k, AS_BIT(e))

#define FIELDS(k, s)    \
  STORES(k, s.lo);      \
  STORES(k, s.mid);     \
  STORES(k, s.top);     \
  STORES(k, s.a);       \
  STORES(k, s.b)

#ifdef JX_PIC
#separate
#endif
void row0(struct fb *q) {
  FIELDS(0, rs[0]);
  FIELDS(0, rs[1]);
}

#ifdef JX_PIC
#separate
#endif
void row1(struct fb *q, u8 i) {
  FIELDS(1, rs[i]);
}

#ifdef JX_PIC
#separate
#endif
void row2(struct fb *q, struct fs *p) {
  FIELDS(2, (*p));
}

#ifdef JX_PIC
#separate
#endif
void row3(struct fb *q, struct fs *p) {
#ifdef JX_PIC
  int1 l1;
#else
  struct { u8 v : 1; } l1s;
#define l1 l1s.v
#endif
  l1 = p->b;
  note(3, l1);
  l1 = rs[0].top;
  note(3, l1);
  l1 = rs[1].mid;
  note(3, l1);
  note(3, (u8)(AS_BIT(p->a) + 0x10));
}

#ifdef JX_PIC
#separate
#endif
void row4(struct fb *q, struct fs *p) {
  dst.f0 = (p->a = 6);
  note(4, dst.f0);
  note(4, dst.f3);
  g1 = (p->b = 9);
  note(4, g1);
  q->f0 = p->a++;
  note(4, q->f0);
  f5 = ++p->b;
  note(4, flags);
  g1 = rs[1].mid--;
  note(4, g1);
}

void test_main(void) {
  u8 i;
  row0(&dst);
  for (i = 0; i < 2; i++) {
    row1(&dst, i);
    row2(&dst, &rs[i]);
    row3(&dst, &rs[i]);
  }
  row4(&dst, &rs[0]);
  for (i = 0; i < 2; i++) note(5, (u8)(rs[i].lo + rs[i].mid + rs[i].top + rs[i].a + rs[i].b));
  note(5, dst.f3);
}
