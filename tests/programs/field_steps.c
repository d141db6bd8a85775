/* ++ and -- on bit fields whose value is used: every field position and width, in a global and a
 * local structure, through a structure pointer and in an array of structures by a constant and
 * by a variable subscript. The value before the step (postfix) or after it (prefix) is used as
 * an argument, stored, inside a sum, compared and as a subscript; a step that wraps the field
 * leaves its neighbours alone. Each row of the table folds its values into one byte of OUT. */
// part: 18F452 16F877A 16F887
struct fa { u8 a : 1; u8 b : 2; u8 c : 5; };
struct fb { u8 d : 3; u8 e : 4; u8 g : 1; };
struct fc { u8 h : 7; u8 i : 1; };
struct fd { u8 n : 2; u8 o : 3; u8 p : 3; };
struct fe { u8 j : 4; u8 k : 4; };
struct ff { u8 l : 6; u8 m : 2; };
u8 out[16];
struct fa ga;
struct fb gb;
struct fc gc;
struct fd gd;
struct fe ge[3];
struct ff gf;

void note(u8 k, u8 v) {
  out[k] = (u8)((out[k] << 1 | out[k] >> 7) + v);
}

/* The four steps, their values in four uses, and the field's value at the end. */
#define STEPS(k, f)            \
  note(k, f++);                \
  note(k, f--);                \
  note(k, ++f);                \
  r = --f;                     \
  note(k, r);                  \
  r = (u8)(f++ + 0x10);        \
  note(k, r);                  \
  if (--f == 0) note(k, 0x33); \
  out[15] += tab[f-- & 3];     \
  note(k, f)

u8 tab[4] = {1, 4, 16, 64};

/* Every field at its largest value: a step up wraps it to 0. */
void fill(void) {
  ga.a = 1; ga.b = 3; ga.c = 31;
  gb.d = 7; gb.e = 15; gb.g = 1;
  gc.h = 127; gc.i = 1;
  gd.n = 3; gd.o = 7; gd.p = 7;
  gf.l = 63; gf.m = 3;
}

#ifdef JX_PIC
#separate
#endif
void globals(void) {
  u8 r;
  STEPS(0, ga.a);
  STEPS(0, ga.b);
  STEPS(0, ga.c);
  STEPS(1, gb.d);
  STEPS(1, gb.e);
  STEPS(1, gb.g);
  STEPS(2, gc.h);
  STEPS(2, gc.i);
  STEPS(3, gd.n);
  STEPS(3, gd.o);
  STEPS(3, gd.p);
  STEPS(4, gf.l);
  STEPS(4, gf.m);
}

#ifdef JX_PIC
#separate
#endif
void through_pointers(struct fb *pb, struct fd *pd) {
  u8 r;
  STEPS(5, pb->d);
  STEPS(5, pb->e);
  STEPS(5, pb->g);
  STEPS(6, pd->n);
  STEPS(6, pd->o);
  STEPS(6, pd->p);
}

#ifdef JX_PIC
#separate
#endif
void elements(u8 i) {
  u8 r;
  ge[1].j = 15; ge[1].k = 0;
  ge[2].j = 0; ge[2].k = 15;
  STEPS(7, ge[1].j);
  STEPS(7, ge[1].k);
  STEPS(8, ge[i].j);
  STEPS(8, ge[i].k);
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
  STEPS(9, lb.d);
  STEPS(9, lb.e);
  STEPS(9, lb.g);
  STEPS(10, ld.n);
  STEPS(10, ld.o);
  STEPS(10, ld.p);
  out[11] = lb.d | lb.e << 3 | lb.g << 7;
  out[12] = ld.n | ld.o << 2 | ld.p << 5;
}

void test_main(void) {
  u8 k;
  for (k = 0; k < 16; k++) out[k] = 0;
  fill();
  globals();
  fill();
  through_pointers(&gb, &gd);
  elements(2);
  locals();
  out[13] = ga.a + ga.b + ga.c + gb.d + gb.e + gb.g + gc.h + gc.i;
  out[14] = gd.n + gd.o + gd.p + gf.l + gf.m + ge[1].j + ge[1].k + ge[2].j + ge[2].k;
}
