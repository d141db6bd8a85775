/* Bit fields whose other operand is a value computed into W: a compound assignment (|=, +=, -=,
 * &=, ^=, <<=, >>=) on a field by a variable subscript, through a pointer and by name, whose right
 * side reads an element by a variable subscript or is an expression; a comparison of a field
 * with such a value, and a field shifted by a count that is an expression. A right side of four bytes, too. The value in W waits
 * while the field is loaded through W (it was lost, and the field combined with itself). Each
 * row folds its values into one byte of OUT. */
// part: 18F452 16F877A 16F887
struct fr { u8 m0; u8 a : 5; s16 m1; u8 b : 2; u8 c : 1; u8 d : 5; };
struct fs { u8 e : 3; u8 f : 5; u8 g : 7; u8 h : 1; };
u8 out[10];
struct fr rs[4] = {{0, 0xA, 0, 2, 0, 0x19}, {0, 7, -0xC, 3, 1, 6}, {0, 0x1F, 0x7FFF, 3, 1, 6},
                   {0xF1, 0x14, -0x6F85, 2, 0, 3}};
struct fs ss[2] = {{1, 0x16, 0x55, 1}, {2, 0x1B, 0x2A, 0}};
struct fs gs;
u16 w16 = 0x1235;
u32 v32 = 0xFFFFFFFC;
u8 g6 = 0x10, z = 0, one = 1, two = 2, n0 = 0, n1 = 1, n3 = 3;

void note(u8 k, u8 v) {
  out[k] = (u8)((out[k] << 1 | out[k] >> 7) + v);
}

#define OPS(k, x)                        \
  x |= (u8)(g6 | rs[one].a);             \
  note(k, x);                            \
  x += (u8)(rs[two].d + n1);             \
  note(k, x);                            \
  x -= (u8)(ss[one].f ^ n3);             \
  note(k, x);                            \
  x &= (u8)(rs[z].m0 | 0x15);            \
  note(k, x);                            \
  x ^= (u8)(ss[z].g + g6);               \
  note(k, x);                            \
  x <<= (u8)(n0 & 7);                    \
  note(k, x);                            \
  x >>= (u8)((u8)(rs[3].m0 == 0xF1) & 7); \
  note(k, x);                            \
  x <<= (u8)(rs[one].c + n0);            \
  note(k, x);                            \
  x >>= (u8)(n3 - two);                  \
  note(k, x)

#define COMPARES(k, x)                   \
  note(k, x < (u8)(rs[one].a + n1));     \
  note(k, x == (u8)(ss[one].e + n1));    \
  note(k, x >= (u8)(ss[z].f - n3));      \
  note(k, x != (u8)(n3 ^ rs[two].b))

#ifdef JX_PIC
#separate
#endif
void row0(struct fs *p, u8 i) {
  OPS(0, rs[i].a);
}

#ifdef JX_PIC
#separate
#endif
void row1(struct fs *p, u8 i) {
  OPS(1, rs[z].d);
}

#ifdef JX_PIC
#separate
#endif
void row2(struct fs *p, u8 i) {
  OPS(2, ss[i].f);
}

#ifdef JX_PIC
#separate
#endif
void row3(struct fs *p, u8 i) {
  OPS(3, p->g);
}

#ifdef JX_PIC
#separate
#endif
void row4(struct fs *p, u8 i) {
  OPS(4, gs.f);
}

#ifdef JX_PIC
#separate
#endif
void row5(struct fs *p, u8 i) {
  OPS(5, gs.e);
}

#ifdef JX_PIC
#separate
#endif
void row6(struct fs *p, u8 i) {
  COMPARES(6, rs[i].a);
  COMPARES(7, p->f);
  COMPARES(8, gs.g);
}

#ifdef JX_PIC
#separate
#endif
void row7(struct fs *p, u8 i) {
  rs[i].a += (u32)(v32 / (u32)(w16 | 1));
  note(7, rs[i].a);
  p->g -= (u32)(v32 / (u32)(w16 | 1));
  note(7, p->g);
}

void test_main(void) {
  u8 i;
  gs.e = 5;
  gs.f = 0x11;
  gs.g = 0x2B;
  gs.h = 1;
  row0(&ss[1], 1);
  row1(&ss[1], 1);
  row2(&ss[1], 1);
  row3(&ss[1], 1);
  row4(&ss[1], 1);
  row5(&ss[1], 1);
  row6(&ss[1], 1);
  row7(&ss[1], 1);
  for (i = 0; i < 4; i++) note(9, (u8)(rs[i].a + rs[i].b + rs[i].c + rs[i].d + rs[i].m0));
  for (i = 0; i < 2; i++) note(9, (u8)(ss[i].e + ss[i].f + ss[i].g + ss[i].h));
  note(9, (u8)(gs.e + gs.f + gs.g + gs.h));
}
