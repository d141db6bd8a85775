/* ++, --, compound assignments and assignments whose value is used, on bytes: globals, locals,
 * structure members, array elements by a constant and by a variable subscript, members of an
 * array of structures, and through pointers (to a variable, to a member, indexed). The value
 * (before the step for postfix, after it otherwise) is used as an argument, stored, inside a sum,
 * compared, as a subscript and in a chain of assignments. Each row of the table folds its values
 * into one byte of OUT. */
// part: 18F452 16F877A 16F887
struct rec { u8 b; u8 w; u8 c; };
u8 out[16];
u8 five = 5;
u8 tab[4] = {1, 4, 16, 64};
u8 g = 0xFF;
struct rec gr = {1, 0x80, 2};
u8 a[3] = {1, 0xFF, 3};
struct rec ar[2] = {{1, 2, 3}, {4, 0, 6}};

void note(u8 k, u8 v) {
  out[k] = (u8)((out[k] << 1 | out[k] >> 7) + v);
}

/* The four steps, their values in five uses, and the variable at the end. */
#define STEPS(k, f)            \
  note(k, f++);                \
  note(k, f--);                \
  note(k, ++f);                \
  r = --f;                     \
  note(k, r);                  \
  r = (u8)(f++ + 0x10);        \
  note(k, r);                  \
  if (--f == 0) note(k, 0x33); \
  if (f++) note(k, 0x44);      \
  out[15] += tab[f-- & 3];     \
  note(k, f)

/* Every compound operator and a plain assignment, each value used. */
#define ASSIGNS(k, f)                          \
  note(k, f += 5);                             \
  note(k, f -= five);                          \
  note(k, f -= 7);                             \
  note(k, f &= 0x5B);                          \
  note(k, f |= 0x24);                          \
  note(k, f ^= 0x81);                          \
  r = f <<= 1;                                 \
  note(k, r);                                  \
  r = (u8)((f >>= 1) + 0x20);                  \
  note(k, r);                                  \
  note(k, f *= 3);                             \
  note(k, f /= 2);                             \
  note(k, f %= 100);                           \
  note(k, f = 0xDC);                           \
  r = s = f = (u8)(five + 0x70);               \
  note(k, r + s);                              \
  if ((f = r - (u8)(5 + 0x70))) note(k, 0x55); \
  if ((f = (u8)(r << 8))) note(k, 0x66);       \
  s = (u8)((f += 0x13) + five);                \
  note(k, s);                                  \
  note(k, f)

#ifdef JX_PIC
#separate
#endif
void steps_global(void) {
  u8 r;
  STEPS(0, g);
}

#ifdef JX_PIC
#separate
#endif
void steps_local(void) {
  u8 r;
  u8 l = 0;
  STEPS(1, l);
  out[12] += (u8)l;
}

#ifdef JX_PIC
#separate
#endif
void steps_member(void) {
  u8 r;
  STEPS(2, gr.w);
}

#ifdef JX_PIC
#separate
#endif
void steps_element(void) {
  u8 r;
  STEPS(3, a[1]);
}

#ifdef JX_PIC
#separate
#endif
void steps_indexed_element(u8 i) {
  u8 r;
  STEPS(4, a[i]);
}

#ifdef JX_PIC
#separate
#endif
void steps_struct_element(u8 i) {
  u8 r;
  STEPS(5, ar[i].w);
}

#ifdef JX_PIC
#separate
#endif
void steps_pointed(u8 *p) {
  u8 r;
  STEPS(6, (*p));
}

#ifdef JX_PIC
#separate
#endif
void steps_pointed_member(struct rec *q) {
  u8 r;
  STEPS(7, q->w);
}

#ifdef JX_PIC
#separate
#endif
void steps_pointer_element(u8 *p, u8 i) {
  u8 r;
  STEPS(8, p[i]);
}

#ifdef JX_PIC
#separate
#endif
void assigns_global(void) {
  u8 r, s;
  ASSIGNS(0, g);
}

#ifdef JX_PIC
#separate
#endif
void assigns_local(void) {
  u8 r, s;
  u8 l = 0;
  ASSIGNS(1, l);
  out[12] += (u8)l;
}

#ifdef JX_PIC
#separate
#endif
void assigns_member(void) {
  u8 r, s;
  ASSIGNS(2, gr.w);
}

#ifdef JX_PIC
#separate
#endif
void assigns_element(void) {
  u8 r, s;
  ASSIGNS(3, a[1]);
}

#ifdef JX_PIC
#separate
#endif
void assigns_indexed_element(u8 i) {
  u8 r, s;
  ASSIGNS(4, a[i]);
}

#ifdef JX_PIC
#separate
#endif
void assigns_struct_element(u8 i) {
  u8 r, s;
  ASSIGNS(5, ar[i].w);
}

#ifdef JX_PIC
#separate
#endif
void assigns_pointed(u8 *p) {
  u8 r, s;
  ASSIGNS(6, (*p));
}

#ifdef JX_PIC
#separate
#endif
void assigns_pointed_member(struct rec *q) {
  u8 r, s;
  ASSIGNS(7, q->w);
}

#ifdef JX_PIC
#separate
#endif
void assigns_pointer_element(u8 *p, u8 i) {
  u8 r, s;
  ASSIGNS(8, p[i]);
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
  assigns_global();
  assigns_local();
  assigns_member();
  assigns_element();
  assigns_indexed_element(1);
  assigns_struct_element(1);
  assigns_pointed(&g);
  assigns_pointed_member(&gr);
  assigns_pointer_element(a, 2);
  for (k = 0; k < 3; k++) note(14, a[k]);
  note(14, g);
  note(14, gr.w);
  note(14, ar[1].w);
  out[13] = gr.b + gr.c + ar[1].b + ar[1].c;
}
