/* Compound assignments and assignments whose value is used, on words (two bytes): globals, locals,
 * structure members, array elements by a constant and by a variable subscript, members of an
 * array of structures, and through pointers (to a variable, to a member, indexed). The value is
 * used as an argument, stored, inside a sum, as a condition (also one whose low byte is 0) and in
 * a chain of assignments; carries and borrows cross the bytes. Each row of the table folds its
 * values into one byte of OUT. */
// part: 18F452 16F877A 16F887
struct rec { u8 b; u16 w; u8 c; };
u8 out[16];
u8 five = 5;
u16 g = 0x00FF;
struct rec gr = {1, 0x7FFF, 2};
u16 a[3] = {1, 0xFFFF, 3};
struct rec ar[2] = {{1, 2, 3}, {4, 0x0100, 6}};

void note(u8 k, u16 v) {
  out[k] = (u8)((out[k] << 1 | out[k] >> 7) + (u8)v + (u8)(v >> 8));
}

/* Every compound operator and a plain assignment, each value used. */
#define ASSIGNS(k, f)                             \
  note(k, f += 5);                                \
  note(k, f -= five);                             \
  note(k, f -= 0x0203);                           \
  note(k, f &= 0x5B5B);                           \
  note(k, f |= 0x24);                             \
  note(k, f ^= 0x8181);                           \
  r = f <<= 1;                                    \
  note(k, r);                                     \
  r = (u16)((f >>= 1) + 0x20);                    \
  note(k, r);                                     \
  note(k, f *= 3);                                \
  note(k, f /= 2);                                \
  note(k, f %= 1000);                             \
  note(k, f = 0xFEDC);                            \
  r = s = f = (u16)(five + 0x1770);               \
  note(k, r + s);                                 \
  if ((f = r - (u16)(5 + 0x1770))) note(k, 0x55); \
  if ((f = (u16)(r << 8))) note(k, 0x66);         \
  s = (u16)((f += 0x13) + five);                  \
  note(k, s);                                     \
  note(k, f)

#ifdef JX_PIC
#separate
#endif
void assigns_global(void) {
  u16 r, s;
  ASSIGNS(0, g);
}

#ifdef JX_PIC
#separate
#endif
void assigns_local(void) {
  u16 r, s;
  u16 l = 0x0100;
  ASSIGNS(1, l);
  out[12] += (u8)l;
}

#ifdef JX_PIC
#separate
#endif
void assigns_member(void) {
  u16 r, s;
  ASSIGNS(2, gr.w);
}

#ifdef JX_PIC
#separate
#endif
void assigns_element(void) {
  u16 r, s;
  ASSIGNS(3, a[1]);
}

#ifdef JX_PIC
#separate
#endif
void assigns_indexed_element(u8 i) {
  u16 r, s;
  ASSIGNS(4, a[i]);
}

#ifdef JX_PIC
#separate
#endif
void assigns_struct_element(u8 i) {
  u16 r, s;
  ASSIGNS(5, ar[i].w);
}

#ifdef JX_PIC
#separate
#endif
void assigns_pointed(u16 *p) {
  u16 r, s;
  ASSIGNS(6, (*p));
}

#ifdef JX_PIC
#separate
#endif
void assigns_pointed_member(struct rec *q) {
  u16 r, s;
  ASSIGNS(7, q->w);
}

#ifdef JX_PIC
#separate
#endif
void assigns_pointer_element(u16 *p, u8 i) {
  u16 r, s;
  ASSIGNS(8, p[i]);
}

void test_main(void) {
  u8 k;
  for (k = 0; k < 16; k++) out[k] = 0;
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
