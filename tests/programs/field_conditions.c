/* Bit fields tested as conditions: if, !, && and || operands, ?:, while, do and for, and
 * compared with constants and a variable, on fields at bit 0 (one bit), in the middle (three
 * bits) and at the top (four bits) of their byte, by a variable subscript of one and two bytes,
 * through a pointer and by a constant subscript. A field reached through the pointer register
 * was tested at bit 0 (its neighbours decided the test). The elements hold each field 0 with its
 * neighbours set and each field set alone. Each row folds its values into one byte of OUT. */
// part: 18F452 16F877A
struct fc { u8 m; u8 lo : 1; u8 mid : 3; u8 hi : 4; };
u8 out[4];
struct fc rs[3] = {{0x5A, 0, 5, 0}, {0xA5, 1, 0, 0}, {0x3C, 0, 0, 9}};
u8 five = 5, zero = 0;

void note(u8 k, u8 v) {
  out[k] = (u8)((out[k] << 1 | out[k] >> 7) + v);
}

#define CONDS(k, x)                            \
  if (x) note(k, 1); else note(k, 2);         \
  note(k, !(x));                               \
  note(k, (u8)(five && (x)));                  \
  note(k, (u8)((x) || zero));                  \
  note(k, (x) ? 7 : 9);                        \
  n = 0;                                       \
  while ((x) && n < 2) n++;                    \
  note(k, n);                                  \
  n = 0;                                       \
  do { n++; } while ((x) && n < 3);            \
  note(k, n);                                  \
  for (n = 0; (x) && n < 4; n++) ;             \
  note(k, n);                                  \
  if ((x) == 0) note(k, 3);                    \
  if ((x) != 0 && (x) < 6) note(k, 4);         \
  note(k, (u8)((x) >= 1 || (x) > five))

#define FIELDS(k, e)   \
  CONDS(k, e.lo);      \
  CONDS(k, e.mid);     \
  CONDS(k, e.hi)

#ifdef JX_PIC
#separate
#endif
void row0(u8 i) {
  u8 n;
  FIELDS(0, rs[i]);
}

#ifdef JX_PIC
#separate
#endif
void row1(u16 i) {
  u8 n;
  FIELDS(1, rs[i]);
}

#ifdef JX_PIC
#separate
#endif
void row2(struct fc *p) {
  u8 n;
  FIELDS(2, (*p));
}

#ifdef JX_PIC
#separate
#endif
void row3(void) {
  u8 n;
  FIELDS(3, rs[0]);
  FIELDS(3, rs[2]);
}

void test_main(void) {
  u8 i;
  for (i = 0; i < 3; i++) {
    row0(i);
    row1(i);
    row2(&rs[i]);
  }
  row3();
}
