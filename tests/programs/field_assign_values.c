/* Compound assignments and assignments whose value is used, on bit fields of every position (0 to
 * 7) and width (1 to 7) in global structures (field_assign_places reaches fields through pointers
 * and subscripts). The value is the field after the store, cut to the field's width; it is used
 * as an argument, stored, inside a sum, as a condition and in a chain of assignments. Each row
 * of the table folds its values into one byte of OUT. */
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
void first_globals(void) {
  u8 r, s;
  ASSIGNS(0, ga.a);
  ASSIGNS(0, ga.b);
  ASSIGNS(0, ga.c);
  ASSIGNS(1, gb.d);
}

#ifdef JX_PIC
#separate
#endif
void more_globals(void) {
  u8 r, s;
  ASSIGNS(1, gb.e);
  ASSIGNS(1, gb.g);
  ASSIGNS(2, gc.h);
}

#ifdef JX_PIC
#separate
#endif
void last_globals(void) {
  u8 r, s;
  ASSIGNS(3, gd.o);
  ASSIGNS(3, gd.p);
  ASSIGNS(4, gf.l);
  ASSIGNS(4, gf.m);
}

void test_main(void) {
  u8 k;
  for (k = 0; k < 16; k++) out[k] = 0;
  ga.a = 1; ga.b = 2; ga.c = 30;
  gb.d = 6; gb.e = 9; gb.g = 0;
  gc.h = 100; gc.i = 1;
  gd.n = 1; gd.o = 5; gd.p = 3;
  gf.l = 40; gf.m = 1;
  first_globals();
  more_globals();
  last_globals();
  out[12] = ga.a | ga.b << 1 | ga.c << 3;
  out[13] = gb.d | gb.e << 3 | gb.g << 7;
  out[14] = gc.h | gc.i << 7;
  out[15] = gd.n | gd.o << 2 | gd.p << 5;
  out[11] = gf.l | gf.m << 6;
}
