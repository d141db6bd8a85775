/* The 12-bit core's share of field_shift_counts: bit fields shifted left and right by a count
 * computed into four bytes, by a constant subscript, a variable subscript and through a pointer
 * (the count waits in the scratch bytes; the field came out 0 when the alignment took its low
 * byte). Each row folds its values into one byte of OUT. */
// part: 16F505
struct fs { u8 m; u8 a : 5; u8 b : 3; };
u8 out[3];
struct fs rs[2] = {{0x5A, 7, 5}, {0xA5, 0x13, 2}};
u32 v32 = 0x0102F3C9;
u8 n1 = 1;

void note(u8 k, u8 v) {
  out[k] = (u8)((out[k] << 1 | out[k] >> 7) + v);
}

#ifdef JX_PIC
#separate
#endif
void row0(void) {
  rs[1].b = 1;
  rs[1].b <<= (u32)(v32 & n1);
  note(0, rs[1].b);
  rs[1].a >>= (u32)(v32 & n1);
  note(0, rs[1].a);
}

#ifdef JX_PIC
#separate
#endif
void row1(u8 i) {
  rs[i].a <<= (u32)(v32 & n1);
  note(1, rs[i].a);
  rs[i].b >>= (u32)(v32 & n1);
  note(1, rs[i].b);
}

#ifdef JX_PIC
#separate
#endif
void row2(struct fs *p) {
  p->b <<= (u32)(v32 & n1);
  note(2, p->b);
  p->a >>= (u32)(v32 & n1);
  note(2, p->a);
}

void test_main(void) {
  u8 i;
  row0();
  row1(1);
  row2(&rs[0]);
  for (i = 0; i < 2; i++) note(2, (u8)(rs[i].m + rs[i].a + rs[i].b));
}
