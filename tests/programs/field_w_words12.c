/* The 12-bit core's share of field_w_words: a compound assignment on a field by a constant
 * subscript, by a variable subscript and through a pointer whose right side is a two-byte
 * expression, and a field shifted by and compared with a two-byte expression. Each row folds
 * its values into one byte of OUT. */
// part: 16F505
struct fr { u8 m; u8 a : 5; u8 b : 3; };
u8 out[4];
struct fr rs[3] = {{0x5A, 7, 5}, {0xA5, 0x13, 2}, {0x3C, 0x1C, 6}};
u16 w16 = 0x1235;
u8 n1 = 1, n2 = 2;

void note(u8 k, u8 v) {
  out[k] = (u8)((out[k] << 1 | out[k] >> 7) + v);
}

#ifdef JX_PIC
#separate
#endif
void row0(struct fr *p, u8 i) {
  rs[1].a -= (u16)(w16 + n1);
  note(0, rs[1].a);
  rs[1].a &= (u16)(w16 + n2);
  note(0, rs[1].a);
}

#ifdef JX_PIC
#separate
#endif
void row1(struct fr *p, u8 i) {
  rs[i].b -= (u16)(w16 + n1);
  note(1, rs[i].b);
  rs[i].b += (u16)(w16 - n2);
  note(1, rs[i].b);
  rs[i].b |= (u16)(w16 ^ n2);
  note(1, rs[i].b);
}

#ifdef JX_PIC
#separate
#endif
void row2(struct fr *p, u8 i) {
  p->a -= (u16)(w16 + n1);
  note(2, p->a);
  p->a |= (u16)(w16 ^ n2);
  note(2, p->a);
  p->a ^= (u16)(w16 - n1);
  note(2, p->a);
}

#ifdef JX_PIC
#separate
#endif
void row3(struct fr *p, u8 i) {
  rs[i].a <<= (u16)(n1 + n1);
  note(3, rs[i].a);
  p->b >>= (u16)(n2 - n1);
  note(3, p->b);
  note(3, rs[i].a < (u16)(w16 - n1));
}

void test_main(void) {
  row0(&rs[2], 1);
  row1(&rs[2], 1);
  row2(&rs[2], 1);
  row3(&rs[2], 1);
  note(3, (u8)(rs[1].m + rs[1].a + rs[1].b));
  note(3, (u8)(rs[2].m + rs[2].a + rs[2].b));
}
