/* The 12-bit core's share of field_conditions: bit fields at bit 0, in the middle and at the top
 * of their byte tested by if, && and while, by a variable subscript and through a pointer
 * (through the pointer register the field was tested at bit 0). Each row folds its values into
 * one byte of OUT. */
// part: 16F505
struct fc { u8 m; u8 lo : 1; u8 mid : 3; u8 hi : 4; };
u8 out[3];
struct fc rs[3] = {{0x5A, 0, 5, 0}, {0xA5, 1, 0, 0}, {0x3C, 0, 0, 9}};
u8 five = 5;

void note(u8 k, u8 v) {
  out[k] = (u8)((out[k] << 1 | out[k] >> 7) + v);
}

#define CONDS(k, x)                     \
  if (x) note(k, 1);                    \
  note(k, (u8)(five && (x)));           \
  n = 0;                                \
  while ((x) && n < 2) n++;             \
  note(k, n)

#ifdef JX_PIC
#separate
#endif
void row0(u8 i) {
  u8 n;
  CONDS(0, rs[i].lo);
  CONDS(0, rs[i].mid);
}

#ifdef JX_PIC
#separate
#endif
void row1(u8 i) {
  u8 n;
  CONDS(1, rs[i].hi);
}

#ifdef JX_PIC
#separate
#endif
void row2(struct fc *p) {
  u8 n;
  CONDS(2, p->mid);
  CONDS(2, p->hi);
}

void test_main(void) {
  u8 i;
  for (i = 0; i < 3; i++) {
    row0(i);
    row1(i);
    row2(&rs[i]);
  }
}
