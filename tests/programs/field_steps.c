/* ++ and -- on bit fields whose value is used: every field position (0 to 7) and width (1 to 7) in
 * global structures (field_step_places reaches fields through pointers and subscripts and in a
 * local structure). The value before the step (postfix) or after it (prefix) is used as an
 * argument, stored, inside a sum, compared, as an operand of || and &&, as a subscript and as a
 * shift count; a step that wraps the field leaves its neighbours alone. Each row of the table
 * folds its values into one byte of OUT. */
// part: 18F452 16F877A 16F887
struct fa { u8 a : 1; u8 b : 2; u8 c : 5; };
struct fb { u8 d : 3; u8 e : 4; u8 g : 1; };
struct fc { u8 h : 7; u8 i : 1; };
struct fd { u8 n : 2; u8 o : 3; u8 p : 3; };
struct ff { u8 l : 6; u8 m : 2; };
u8 out[16];
struct fa ga;
struct fb gb;
struct fc gc;
struct fd gd;
struct ff gf;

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
}

#ifdef JX_PIC
#separate
#endif
void more_globals(void) {
  u8 r;
  STEPS(3, gd.n);
  STEPS(3, gd.o);
  STEPS(3, gd.p);
  STEPS(4, gf.l);
  STEPS(4, gf.m);
}

/* The value before a step as a shift count (fields of up to three bits), also of a field. */
#ifdef JX_PIC
#separate
#endif
void counts(void) {
  note(11, (u8)(1 << ga.b++));
  note(11, (u8)(0x80 >> gb.d--));
  note(11, (u8)(five << gd.p++));
  note(11, (u8)(gf.m << gd.o--));
  note(11, (u8)(gc.h >> ga.a++));
  note(11, (u8)(1 << ga.b));
}

void test_main(void) {
  u8 k;
  for (k = 0; k < 16; k++) out[k] = 0;
  fill();
  globals();
  more_globals();
  counts();
  out[12] = ga.a | ga.b << 1 | ga.c << 3;
  out[13] = gb.d | gb.e << 3 | gb.g << 7;
  out[14] = gc.h | gc.i << 7;
  out[10] = gd.n | gd.o << 2 | gd.p << 5;
  out[9] = gf.l | gf.m << 6;
}
