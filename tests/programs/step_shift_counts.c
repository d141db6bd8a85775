/* Steps whose value is a shift count: x++, x--, ++x and --x on an int1 global, an int1 local, a
 * #bit name and a bit field, as the count of a one-, two- and four-byte value shifted left and
 * right. A four-byte shift reserves the byte that counts its loop between the bit's toggle and
 * the shift: the value before the toggle was never loaded into W there (the count was whatever
 * W held). Each row folds its values into one byte of OUT. */
// part: 18F452 16F877A
struct fs { u8 m; u8 a : 5; u8 b : 3; };
u8 out[6];
struct fs rs[2] = {{0x5A, 7, 1}, {0xA5, 0x13, 2}};
u8 v8 = 0xB5;
u16 v16 = 0xA3EF;
u32 v32 = 0x8102F3C9;
#ifdef JX_PIC
int1 g1;
u8 flags = 0x08;
#bit f3 = flags.3
#else
struct { u8 v : 1; } g1s;
#define g1 g1s.v
union { u8 byte; struct { u8 b0 : 1, b1 : 1, b2 : 1, b3 : 1, b4 : 1, b5 : 1, b6 : 1, b7 : 1; } bits; } fu = {0x08};
#define flags fu.byte
#define f3 fu.bits.b3
#endif

void note(u8 k, u8 v) {
  out[k] = (u8)((out[k] << 1 | out[k] >> 7) + v);
}

/* The four steps of F as the count of one value of type T, left and then right. */
#define STEPS(k, f, T, v)                    \
  note(k, (u8)(((T)v) << (f++)));            \
  note(k, (u8)(((T)v) << (f--)));            \
  note(k, (u8)(((T)v) << (++f)));            \
  note(k, (u8)(((T)v) << (--f)));            \
  note(k, (u8)((((T)v) >> (f++)) >> 8));     \
  note(k, (u8)(((T)v) >> (f--)));            \
  note(k, (u8)(((T)v) >> (++f)));            \
  note(k, (u8)(((T)v) >> (--f)));            \
  note(k, f)

#define ROWS(k, f)          \
  STEPS(k, f, u8, v8);      \
  STEPS(k, f, u16, v16);    \
  STEPS(k, f, u32, v32)

#ifdef JX_PIC
#separate
#endif
void row0(void) {
  ROWS(0, g1);
}

#ifdef JX_PIC
#separate
#endif
void row1(void) {
#ifdef JX_PIC
  int1 l1;
#else
  struct { u8 v : 1; } l1s;
#define l1 l1s.v
#endif
  l1 = 1;
  ROWS(1, l1);
  note(1, l1);
}

#ifdef JX_PIC
#separate
#endif
void row2(void) {
  ROWS(2, f3);
  note(2, flags);
}

#ifdef JX_PIC
#separate
#endif
void row3(struct fs *p, u8 i) {
  ROWS(3, rs[i].b);
}

#ifdef JX_PIC
#separate
#endif
void row4(struct fs *p, u8 i) {
  ROWS(4, p->b);
}

#ifdef JX_PIC
#separate
#endif
void row5(struct fs *p, u8 i) {
  ROWS(5, rs[0].b);
}

void test_main(void) {
  u8 i;
  g1 = 1;
  row0();
  row1();
  row2();
  row3(&rs[0], 1);
  row4(&rs[1], 0);
  row5(&rs[1], 0);
  for (i = 0; i < 2; i++) note(5, (u8)(rs[i].m + rs[i].a + rs[i].b));
}
