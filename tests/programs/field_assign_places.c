/* Compound assignments and assignments whose value is used, on bit fields reached through a
 * structure pointer, in an array of structures by a constant and by a variable subscript, and in
 * a local structure (field_assign_values has every position and width in globals). The value is
 * the field after the store, cut to the field's width; it is used as an argument, stored, inside
 * a sum, as a condition and in a chain of assignments. Each row of the table folds its values
 * into one byte of OUT. */
// part: 18F452 16F877A 16F887
struct fb { u8 d : 3; u8 e : 4; u8 g : 1; };
struct fd { u8 n : 2; u8 o : 3; u8 p : 3; };
struct fe { u8 j : 4; u8 k : 4; };
u8 out[16];
struct fb gb;
struct fd gd;
struct fe ge[3];
u8 five = 5;
u8 all = 0xFF;

void note(u8 k, u8 v) {
  out[k] = (u8)((out[k] << 1 | out[k] >> 7) + v);
}

/* Every compound operator and a plain assignment, each value used. */
#define ASSIGNS(k, f)             \
  note(k, f += 5);                \
  note(k, f -= five);             \
  note(k, f &= 0x5B);             \
  note(k, f |= 0x24);             \
  note(k, f ^= five);             \
  r = f <<= 1;                    \
  note(k, r);                     \
  r = (u8)((f >>= 1) + 0x20);     \
  note(k, r);                     \
  note(k, f *= 3);                \
  note(k, f /= 2);                \
  note(k, f %= five);             \
  note(k, f = all);               \
  r = s = f = five + 0x70;        \
  note(k, r + s);                 \
  if ((f -= r)) note(k, 0x55);    \
  if ((f = s + 1)) note(k, 0x66); \
  s = (u8)((f += 0x13) + five);   \
  note(k, s);                     \
  note(k, f)

#ifdef JX_PIC
#separate
#endif
void through_pointers(struct fb *pb, struct fd *pd) {
  u8 r, s;
  ASSIGNS(0, pb->e);
  ASSIGNS(0, pb->g);
  ASSIGNS(1, pd->p);
}

#ifdef JX_PIC
#separate
#endif
void elements(u8 i) {
  u8 r, s;
  ge[1].j = 15; ge[1].k = 0;
  ge[2].j = 0; ge[2].k = 15;
  ASSIGNS(2, ge[1].k);
  ASSIGNS(3, ge[i].j);
}

#ifdef JX_PIC
#separate
#endif
void locals(void) {
  u8 r, s;
  struct fb lb;
  lb.d = 7; lb.e = 0; lb.g = 1;
  ASSIGNS(4, lb.e);
  ASSIGNS(4, lb.g);
  out[5] = lb.d | lb.e << 3 | lb.g << 7;
}

void test_main(void) {
  u8 k;
  for (k = 0; k < 16; k++) out[k] = 0;
  gb.d = 6; gb.e = 9; gb.g = 0;
  gd.n = 1; gd.o = 5; gd.p = 3;
  through_pointers(&gb, &gd);
  elements(2);
  locals();
  out[6] = gb.d | gb.e << 3 | gb.g << 7;
  out[7] = gd.n | gd.o << 2 | gd.p << 5;
  out[8] = ge[1].j | ge[1].k << 4;
  out[9] = ge[2].j | ge[2].k << 4;
}
