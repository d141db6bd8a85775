/* ++ and -- on bit fields whose value is used, reached through a structure pointer, in an array of
 * structures by a constant and by a variable subscript, and in a local structure (field_steps has
 * every position and width in globals). The value before the step (postfix) or after it (prefix)
 * is used as an argument, stored, inside a sum, compared, as an operand of || and &&, and as a
 * subscript. Each row of the table folds its values into one byte of OUT. */
// part: 18F452 16F877A 16F887
struct fb { u8 d : 3; u8 e : 4; u8 g : 1; };
struct fd { u8 n : 2; u8 o : 3; u8 p : 3; };
struct fe { u8 j : 4; u8 k : 4; };
u8 out[16];
struct fb gb;
struct fd gd;
struct fe ge[3];

void note(u8 k, u8 v) {
  out[k] = (u8)((out[k] << 1 | out[k] >> 7) + v);
}

/* The four steps, their values in four uses, and the field's value at the end. */
#define STEPS(k, f)                    \
  note(k, f++);                        \
  note(k, f--);                        \
  note(k, ++f);                        \
  r = --f;                             \
  note(k, r);                          \
  r = (u8)(f++ + 0x10);                \
  note(k, r);                          \
  if (--f == 0) note(k, 0x33);         \
  if (f++ || five == 0) note(k, 0x45); \
  r = (u8)(f-- && five);               \
  note(k, r);                          \
  out[15] += tab[f-- & 3];             \
  note(k, f)

u8 tab[4] = {1, 4, 16, 64};
u8 five = 5;

#ifdef JX_PIC
#separate
#endif
void through_pointer(struct fb *pb) {
  u8 r;
  STEPS(0, pb->d);
  STEPS(0, pb->e);
  STEPS(0, pb->g);
}

#ifdef JX_PIC
#separate
#endif
void through_other_pointer(struct fd *pd) {
  u8 r;
  STEPS(1, pd->n);
  STEPS(1, pd->o);
  STEPS(1, pd->p);
}

#ifdef JX_PIC
#separate
#endif
void elements(u8 i) {
  u8 r;
  ge[1].j = 15; ge[1].k = 0;
  ge[2].j = 0; ge[2].k = 15;
  STEPS(2, ge[1].j);
  STEPS(2, ge[1].k);
  STEPS(3, ge[i].j);
  STEPS(3, ge[i].k);
}

#ifdef JX_PIC
#separate
#endif
void locals(void) {
  u8 r;
  struct fb lb;
  struct fd ld;
  lb.d = 7; lb.e = 0; lb.g = 1;
  ld.n = 0; ld.o = 7; ld.p = 4;
  STEPS(4, lb.d);
  STEPS(4, lb.e);
  STEPS(4, lb.g);
  STEPS(5, ld.n);
  STEPS(5, ld.o);
  STEPS(5, ld.p);
  out[6] = lb.d | lb.e << 3 | lb.g << 7;
  out[7] = ld.n | ld.o << 2 | ld.p << 5;
}

void test_main(void) {
  u8 k;
  for (k = 0; k < 16; k++) out[k] = 0;
  gb.d = 7; gb.e = 15; gb.g = 1;
  gd.n = 3; gd.o = 7; gd.p = 7;
  through_pointer(&gb);
  through_other_pointer(&gd);
  elements(2);
  locals();
  out[8] = gb.d | gb.e << 3 | gb.g << 7;
  out[9] = gd.n | gd.o << 2 | gd.p << 5;
  out[10] = ge[1].j | ge[1].k << 4;
  out[11] = ge[2].j | ge[2].k << 4;
}
