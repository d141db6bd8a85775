/* Bit fields shifted by a count computed into W of one, two and four bytes, left and right, by a
 * constant subscript, a variable subscript and through a pointer, and a field added to a four-byte
 * value into a four-byte destination. A four-byte count waits in the scratch bytes, not in W: the
 * field's alignment and the loop's work byte took its low byte (the field came out 0). Each row
 * folds its values into one byte of OUT. */
// part: 18F452 16F877A
struct fs { u8 m; u8 a : 5; u8 b : 3; };
u8 out[8];
u32 wide[3];
struct fs rs[3] = {{0x5A, 7, 5}, {0xA5, 0x13, 2}, {0x3C, 0x1C, 6}};
u16 w16 = 0x1235;
u32 v32 = 0x0102F3C9;
u8 n1 = 1, n2 = 2;

void note(u8 k, u8 v) {
  out[k] = (u8)((out[k] << 1 | out[k] >> 7) + v);
}

#define SHIFTS(k, x, T)              \
  x = 1;                             \
  x <<= (T)(v32 - v32 + n1);         \
  note(k, x);                        \
  x <<= (T)(n2 + n1 - n2);           \
  note(k, x);                        \
  x = 6;                             \
  x >>= (T)(v32 - v32 + n1);         \
  note(k, x);                        \
  x >>= (T)(n2 - n1);                \
  note(k, x)

#define ROWS(k, x)               \
  SHIFTS(k, x, u8);              \
  SHIFTS(k, x, u16);             \
  SHIFTS(k, x, u32)

#ifdef JX_PIC
#separate
#endif
void row0(struct fs *p, u8 i) {
  ROWS(0, rs[1].b);
}

#ifdef JX_PIC
#separate
#endif
void row1(struct fs *p, u8 i) {
  ROWS(1, rs[1].a);
}

#ifdef JX_PIC
#separate
#endif
void row2(struct fs *p, u8 i) {
  ROWS(2, rs[i].b);
}

#ifdef JX_PIC
#separate
#endif
void row3(struct fs *p, u8 i) {
  ROWS(3, rs[i].a);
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
  ROWS(5, p->a);
}

#ifdef JX_PIC
#separate
#endif
void row6(struct fs *p, u8 i) {
  wide[0] = rs[i].b + v32;
  wide[1] = p->a + v32;
  wide[2] = rs[1].b + (u32)(v32 + n1);
  note(6, (u8)(wide[0] ^ wide[0] >> 8 ^ wide[0] >> 16 ^ wide[0] >> 24));
  note(6, (u8)(wide[1] ^ wide[1] >> 8 ^ wide[1] >> 16 ^ wide[1] >> 24));
  note(6, (u8)(wide[2] ^ wide[2] >> 8 ^ wide[2] >> 16 ^ wide[2] >> 24));
}

void test_main(void) {
  u8 i;
  row0(&rs[2], 1);
  row1(&rs[2], 1);
  row2(&rs[2], 1);
  row3(&rs[2], 1);
  row4(&rs[2], 1);
  row5(&rs[2], 1);
  row6(&rs[2], 1);
  for (i = 0; i < 3; i++) note(7, (u8)(rs[i].m + rs[i].a + rs[i].b));
}
