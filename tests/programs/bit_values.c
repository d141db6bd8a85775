/* ++, --, compound assignments and assignments whose value is used, on one-bit variables: int1
 * globals and locals and #bit names of the bits of a byte (bits 0, 3 and 7). A step toggles the
 * bit; a stored value keeps its bit 0. The value is used as an argument, stored, inside a sum,
 * compared, as an operand of || and &&, as a condition and in a chain of assignments. Each row
 * of the table folds its values into one byte of OUT. */
// part: 18F452 16F877A 16F887
u8 out[16];
u8 five = 5;
u8 all = 0xFF;
#ifdef JX_PIC
int1 g1;
int1 h1;
u8 flags;
#bit f0 = flags.0
#bit f3 = flags.3
#bit f7 = flags.7
#else
struct { u8 v : 1; } g1s, h1s;
#define g1 g1s.v
#define h1 h1s.v
union { u8 byte; struct { u8 b0 : 1, b1 : 1, b2 : 1, b3 : 1, b4 : 1, b5 : 1, b6 : 1, b7 : 1; } bits; } fu;
#define flags fu.byte
#define f0 fu.bits.b0
#define f3 fu.bits.b3
#define f7 fu.bits.b7
#endif

void note(u8 k, u8 v) {
  out[k] = (u8)((out[k] << 1 | out[k] >> 7) + v);
}

/* The four steps, their values in four uses, and the bit's value at the end. */
#define STEPS(k, f)                    \
  note(k, f++);                        \
  note(k, f--);                        \
  note(k, ++f);                        \
  r = --f;                             \
  note(k, r);                          \
  r = (u8)(f++ + 0x10);                \
  note(k, r);                          \
  if (--f == 0) note(k, 0x33);         \
  if (f++) note(k, 0x44);              \
  if (f++ || five == 0) note(k, 0x45); \
  r = (u8)(f-- && five);               \
  note(k, r);                          \
  out[15] += tab[f-- & 3];             \
  note(k, f)

/* Every compound operator and a plain assignment, each value used. */
#define ASSIGNS(k, f)             \
  note(k, f += 5);                \
  note(k, f -= five);             \
  note(k, f &= 0x5B);             \
  note(k, f |= 0x24);             \
  note(k, f ^= five);             \
  r = f <<= 1;                    \
  note(k, r);                     \
  f = 1;                          \
  r = (u8)((f >>= 1) + 0x20);     \
  note(k, r);                     \
  f = 1;                          \
  note(k, f *= 3);                \
  note(k, f /= 2);                \
  note(k, f %= five);             \
  note(k, f = all);               \
  r = s = f = five + 0x70;        \
  note(k, r + s);                 \
  if ((f = r - 1)) note(k, 0x55); \
  s = (u8)((f += 0x13) + five);   \
  note(k, s);                     \
  note(k, f)

u8 tab[4] = {1, 4, 16, 64};

#ifdef JX_PIC
#separate
#endif
void step_rows(void) {
  u8 r;
  STEPS(0, g1);
  STEPS(1, f0);
  STEPS(2, f3);
  STEPS(3, f7);
}

#ifdef JX_PIC
#separate
#endif
void assign_rows(void) {
  u8 r, s;
  ASSIGNS(4, g1);
  ASSIGNS(5, f0);
  ASSIGNS(6, f3);
  ASSIGNS(7, f7);
}

#ifdef JX_PIC
#separate
#endif
void locals(void) {
  u8 r, s;
#ifdef JX_PIC
  int1 l1;
#else
  struct { u8 v : 1; } l1s;
#define l1 l1s.v
#endif
  l1 = 1;
  STEPS(8, l1);
  ASSIGNS(9, l1);
  out[10] = l1;
  h1 = l1 = g1++;
  out[11] = h1 + l1 * 2 + g1 * 4;
}

void test_main(void) {
  u8 k;
  for (k = 0; k < 16; k++) out[k] = 0;
  g1 = 1;
  flags = 0x5A;
  step_rows();
  out[12] = flags;
  flags = 0xA5;
  assign_rows();
  out[13] = flags;
  locals();
  out[14] = g1;
}
