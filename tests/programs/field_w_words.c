/* Bit fields combined with a value of two or four bytes computed into W: a compound assignment
 * (-=, +=, |=, &=, ^=) on a field by a constant subscript, by a variable subscript and through a
 * pointer whose right side is an expression of one, two or four bytes; a field compared with a
 * two-byte expression and shifted by one. The low byte of a word in W waits while the field is
 * loaded through W (it was lost, and the field combined with itself the wrong way round). Each
 * row folds its values into one byte of OUT. */
// part: 18F452 16F877A
struct fr { u8 m; u8 a : 5; u8 b : 3; };
u8 out[10];
struct fr rs[3] = {{0x5A, 7, 5}, {0xA5, 0x13, 2}, {0x3C, 0x1C, 6}};
u16 w16 = 0x1235;
u32 v32 = 0x0102F3C9;
u8 w8 = 0x6B, n1 = 1, n2 = 2;

void note(u8 k, u8 v) {
  out[k] = (u8)((out[k] << 1 | out[k] >> 7) + v);
}

#define OPS(k, x, T, v)          \
  x -= (T)(v + n1);              \
  note(k, x);                    \
  x += (T)(v - n2);              \
  note(k, x);                    \
  x |= (T)(v ^ n2);              \
  note(k, x);                    \
  x &= (T)(v + n2);              \
  note(k, x);                    \
  x ^= (T)(v - n1);              \
  note(k, x)

#define ROWS(k, x)               \
  OPS(k, x, u8, w8);             \
  OPS(k + 1, x, u16, w16);       \
  OPS(k + 2, x, u32, v32)

#ifdef JX_PIC
#separate
#endif
void row0(struct fr *p, u8 i) {
  ROWS(0, rs[1].a);
}

#ifdef JX_PIC
#separate
#endif
void row1(struct fr *p, u8 i) {
  ROWS(3, rs[i].b);
}

#ifdef JX_PIC
#separate
#endif
void row2(struct fr *p, u8 i) {
  ROWS(6, p->a);
}

#ifdef JX_PIC
#separate
#endif
void row3(struct fr *p, u8 i) {
  note(9, rs[i].a < (u16)(w16 - n1));
  note(9, p->b != (u16)(w16 + n2));
  note(9, rs[i].a >= (u16)(n1 + n1));
  rs[i].a <<= (u16)(n1 + n1);
  note(9, rs[i].a);
  p->a >>= (u16)(n2 - n1);
  note(9, p->a);
}

void test_main(void) {
  u8 i;
  row0(&rs[2], 1);
  row1(&rs[2], 1);
  row2(&rs[2], 1);
  row3(&rs[2], 1);
  for (i = 0; i < 3; i++) note(9, (u8)(rs[i].m + rs[i].a + rs[i].b));
}
