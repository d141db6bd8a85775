/* Compound assignments and assignments whose value is used, on double words (four bytes): globals,
 * locals, structure members and array elements by a constant and by a variable subscript
 * (long_assign_places: members of an array of structures and through pointers). The value is
 * used as an argument, stored, inside a sum, as a condition and in a chain of assignments;
 * carries and borrows cross the bytes. Each row of the table folds its values into one byte of
 * OUT. */
// part: 18F452 16F877A 16F887
struct rec { u8 b; u32 w; u8 c; };
u8 out[16];
u8 five = 5;
u32 g = 0x00FFFFFF;
struct rec gr = {1, 0xFFFFFFFF, 2};
u32 a[3] = {1, 0x0000FFFF, 3};
struct rec ar[2] = {{1, 2, 3}, {4, 0x01000000, 6}};

void note(u8 k, u32 v) {
  out[k] = (u8)((out[k] << 1 | out[k] >> 7) + (u8)v + (u8)(v >> 8) + (u8)(v >> 16) + (u8)(v >> 24));
}

/* Every compound operator and a plain assignment, each value used. */
#define ASSIGNS(k, f)                                 \
  note(k, f += 5);                                    \
  note(k, f -= five);                                 \
  note(k, f -= 0x02030405);                           \
  note(k, f &= 0x5B5B5B5B);                           \
  note(k, f |= 0x24);                                 \
  note(k, f ^= 0x81818181);                           \
  r = f <<= 1;                                        \
  note(k, r);                                         \
  r = (u32)((f >>= 1) + 0x20);                        \
  note(k, r);                                         \
  note(k, f *= 3);                                    \
  note(k, f /= 2);                                    \
  note(k, f %= 100000);                               \
  note(k, f = 0xFEDCBA98);                            \
  r = s = f = (u32)(five + 0x12345670);               \
  note(k, r + s);                                     \
  if ((f = r - (u32)(5 + 0x12345670))) note(k, 0x55); \
  if ((f = (u32)(r << 8))) note(k, 0x66);             \
  s = (u32)((f += 0x13) + five);                      \
  note(k, s);                                         \
  note(k, f)

#ifdef JX_PIC
#separate
#endif
void assigns_global(void) {
  u32 r, s;
  ASSIGNS(0, g);
}

#ifdef JX_PIC
#separate
#endif
void assigns_local(void) {
  u32 r, s;
  u32 l = 0x00010000;
  ASSIGNS(1, l);
  out[12] += (u8)l;
}

#ifdef JX_PIC
#separate
#endif
void assigns_member(void) {
  u32 r, s;
  ASSIGNS(2, gr.w);
}

#ifdef JX_PIC
#separate
#endif
void assigns_element(void) {
  u32 r, s;
  ASSIGNS(3, a[1]);
}

#ifdef JX_PIC
#separate
#endif
void assigns_indexed_element(u8 i) {
  u32 r, s;
  ASSIGNS(4, a[i]);
}

void test_main(void) {
  u8 k;
  for (k = 0; k < 16; k++) out[k] = 0;
  assigns_global();
  assigns_local();
  assigns_member();
  assigns_element();
  assigns_indexed_element(1);
  for (k = 0; k < 3; k++) note(14, a[k]);
  note(14, g);
  note(14, gr.w);
  note(14, ar[1].w);
  out[13] = gr.b + gr.c + ar[1].b + ar[1].c;
}
