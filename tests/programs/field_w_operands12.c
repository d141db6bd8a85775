/* The 12-bit core's share of field_w_operands: a compound assignment on a field by a variable
 * subscript, through a pointer and by name whose right side reads an element by a variable
 * subscript, a field compared with such a value, and a field shifted by a count that is an
 * expression. Each row folds its values into one byte of OUT. */
// part: 16F505
struct fr { u8 a : 5; u8 b : 2; u8 c : 1; };
u8 out[4];
struct fr rs[2] = {{0xA, 2, 0}, {7, 3, 1}};
struct fr gs;
u8 g6 = 0x10, z = 0, one = 1, n3 = 3;

void note(u8 k, u8 v) {
  out[k] = (u8)((out[k] << 1 | out[k] >> 7) + v);
}

#define OPS(k, x)                  \
  x |= (u8)(g6 | rs[one].b);       \
  note(k, x);                      \
  x -= (u8)(rs[z].a ^ n3);         \
  note(k, x);                      \
  x >>= (u8)((u8)(rs[one].c + z)); \
  note(k, x);                      \
  note(k, x < (u8)(rs[one].a + one))

#ifdef JX_PIC
#separate
#endif
void row0(u8 i) {
  OPS(0, rs[i].a);
}

#ifdef JX_PIC
#separate
#endif
void row1(struct fr *p) {
  OPS(1, p->a);
}

#ifdef JX_PIC
#separate
#endif
void row2(void) {
  OPS(2, gs.a);
}

void test_main(void) {
  gs.a = 0x11;
  gs.b = 1;
  row0(1);
  row1(&rs[0]);
  row2();
  note(3, (u8)(rs[0].a + rs[0].b + rs[0].c + rs[1].a + rs[1].b + rs[1].c + gs.a + gs.b));
}
