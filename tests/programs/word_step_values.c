/* ++ and -- whose value is used, on words (two bytes): globals, locals, structure members, array
 * elements by a constant and by a variable subscript, members of an array of structures, and
 * through pointers (to a variable, to a member, indexed). The value (before the step for
 * postfix, after it otherwise) is used as an argument, stored, inside a sum, compared and as a
 * subscript; carries and borrows cross the bytes. Each row of the table folds its values into one
 * byte of OUT. (The compound assignments are word_assign_values: the 14-bit core's code for both
 * outgrows its program memory.) */
// part: 18F452 16F877A 16F887
struct rec { u8 b; u16 w; u8 c; };
u8 out[16];
u8 five = 5;
u8 tab[4] = {1, 4, 16, 64};
u16 g = 0x00FF;
struct rec gr = {1, 0x7FFF, 2};
u16 a[3] = {1, 0xFFFF, 3};
struct rec ar[2] = {{1, 2, 3}, {4, 0x0100, 6}};

void note(u8 k, u16 v) {
  out[k] = (u8)((out[k] << 1 | out[k] >> 7) + (u8)v + (u8)(v >> 8));
}

/* The four steps, their values in five uses, and the variable at the end. */
#define STEPS(k, f)            \
  note(k, f++);                \
  note(k, f--);                \
  note(k, ++f);                \
  r = --f;                     \
  note(k, r);                  \
  r = (u16)(f++ + 0x10);       \
  note(k, r);                  \
  if (--f == 0) note(k, 0x33); \
  if (f++) note(k, 0x44);      \
  out[15] += tab[f-- & 3];     \
  note(k, f)

#ifdef JX_PIC
#separate
#endif
void steps_global(void) {
  u16 r;
  STEPS(0, g);
}

#ifdef JX_PIC
#separate
#endif
void steps_local(void) {
  u16 r;
  u16 l = 0x0100;
  STEPS(1, l);
  out[12] += (u8)l;
}

#ifdef JX_PIC
#separate
#endif
void steps_member(void) {
  u16 r;
  STEPS(2, gr.w);
}

#ifdef JX_PIC
#separate
#endif
void steps_element(void) {
  u16 r;
  STEPS(3, a[1]);
}

#ifdef JX_PIC
#separate
#endif
void steps_indexed_element(u8 i) {
  u16 r;
  STEPS(4, a[i]);
}

#ifdef JX_PIC
#separate
#endif
void steps_struct_element(u8 i) {
  u16 r;
  STEPS(5, ar[i].w);
}

#ifdef JX_PIC
#separate
#endif
void steps_pointed(u16 *p) {
  u16 r;
  STEPS(6, (*p));
}

#ifdef JX_PIC
#separate
#endif
void steps_pointed_member(struct rec *q) {
  u16 r;
  STEPS(7, q->w);
}

#ifdef JX_PIC
#separate
#endif
void steps_pointer_element(u16 *p, u8 i) {
  u16 r;
  STEPS(8, p[i]);
}

void test_main(void) {
  u8 k;
  for (k = 0; k < 16; k++) out[k] = 0;
  steps_global();
  steps_local();
  steps_member();
  steps_element();
  steps_indexed_element(1);
  steps_struct_element(1);
  steps_pointed(&g);
  steps_pointed_member(&gr);
  steps_pointer_element(a, 2);
  for (k = 0; k < 3; k++) note(14, a[k]);
  note(14, g);
  note(14, gr.w);
  note(14, ar[1].w);
  out[13] = gr.b + gr.c + ar[1].b + ar[1].c;
}
