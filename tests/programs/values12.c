/* The 12-bit core's share of the table of operators whose value is used: ++, -- and compound
 * assignments on an int1, a #bit name, a byte through a pointer and by a variable subscript, and
 * a word in a structure, by a variable subscript and through a pointer (also as a condition whose
 * low byte is 0). Each row folds its values into one byte of OUT. */
// part: 16F505
struct rec { u8 b; u16 w; };
u8 out[8];
u8 five = 5;
u8 a8[2] = {0xFF, 7};
u16 a16[2] = {0x00FF, 0xFFFF};
struct rec gr = {1, 0x0100};
#ifdef JX_PIC
int1 g1;
u8 flags;
#bit f5 = flags.5
#else
struct { u8 v : 1; } g1s;
#define g1 g1s.v
union { u8 byte; struct { u8 b0 : 5, b5 : 1, b6 : 2; } bits; } fu;
#define flags fu.byte
#define f5 fu.bits.b5
#endif

void note(u8 k, u16 v) {
  out[k] = (u8)((out[k] << 1 | out[k] >> 7) + (u8)v + (u8)(v >> 8));
}

#ifdef JX_PIC
#separate
#endif
void bit_rows(void) {
  note(0, g1++);
  note(0, --g1);
  note(0, g1 += five);
  note(1, f5--);
  note(1, ++f5);
  note(1, f5 ^= five);
  if (f5++ || five == 0) note(1, 0x45);
}

#ifdef JX_PIC
#separate
#endif
void byte_rows(u8 *p, u8 i) {
  note(2, (*p)++);
  note(2, *p += five);
  note(2, *p -= 7);
  note(3, a8[i]--);
  note(3, a8[i] -= five);
  note(3, a8[i] <<= 1);
}

#ifdef JX_PIC
#separate
#endif
void word_rows(u16 *p, u8 i) {
  note(4, gr.w--);
  note(4, gr.w += 0x0105);
  note(5, a16[i]++);
  note(5, a16[i] -= 0x0203);
  note(6, (*p)--);
  note(6, *p += five);
  if ((*p -= 0x00FB)) note(6, 0x55);
  if ((a16[i] = 0x0100)) note(6, 0x66);
}

void test_main(void) {
  u8 k;
  for (k = 0; k < 8; k++) out[k] = 0;
  g1 = 1;
  flags = 0x5A;
  bit_rows();
  byte_rows(&a8[0], 1);
  word_rows(&a16[0], 1);
  out[7] = flags + g1 + a8[0] + a8[1] + (u8)a16[0] + (u8)(a16[1] >> 8) + (u8)(gr.w >> 8);
}
