/* The 12-bit core's share of the bit-field table: ++, --, compound assignments and assignments
 * whose value is used, on fields at the bottom, in the middle and at the top of their byte, in a
 * global structure, through a structure pointer and in an array of structures by a variable
 * subscript; the value before a step also as a shift count and an operand of ||. Each row folds
 * its values into one byte of OUT. */
// part: 16F505
struct fb { u8 d : 3; u8 e : 4; u8 g : 1; };
u8 out[8];
struct fb gb;
struct fb ge[2];
u8 five = 5;

void note(u8 k, u8 v) {
  out[k] = (u8)((out[k] << 1 | out[k] >> 7) + v);
}

#define STEPS(k, f)     \
  note(k, f++);         \
  note(k, f--);         \
  note(k, ++f);         \
  r = (u8)(--f + 0x10); \
  note(k, r)

#define ASSIGNS(k, f)      \
  note(k, f += 5);         \
  note(k, f -= five);      \
  note(k, f ^= five);      \
  r = f <<= 1;             \
  note(k, r);              \
  note(k, f = five + 0x70)

#ifdef JX_PIC
#separate
#endif
void step_rows(struct fb *p, u8 i) {
  u8 r;
  STEPS(0, gb.e);
  STEPS(1, p->g);
  STEPS(2, ge[i].d);
  note(2, (u8)(0x80 >> ge[i].d++));
  if (p->g++ || five == 0) note(1, 0x45);
}

#ifdef JX_PIC
#separate
#endif
void assign_rows(struct fb *p) {
  u8 r;
  ASSIGNS(3, gb.g);
  ASSIGNS(4, p->e);
}

void test_main(void) {
  u8 k;
  for (k = 0; k < 8; k++) out[k] = 0;
  gb.d = 7; gb.e = 15; gb.g = 1;
  ge[0].d = 5; ge[0].e = 12; ge[0].g = 0;
  ge[1].d = 0; ge[1].e = 0; ge[1].g = 1;
  step_rows(&ge[1], 1);
  assign_rows(&ge[0]);
  out[6] = gb.d | gb.e << 3 | gb.g << 7;
  out[7] = ge[1].d | ge[1].e << 3 | ge[1].g << 7;
  out[5] = ge[0].d | ge[0].e << 3 | ge[0].g << 7;
}
