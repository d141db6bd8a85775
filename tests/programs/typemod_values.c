/* ++, --, compound assignments and assignments whose value is used, on variables of a user
 * memory space (TYPEMOD) of one, two and four bytes, an int1, array elements by a variable
 * subscript, structure members and bit fields: each is read through the space's read routine and
 * written back through its write routine, and the value (before the step for postfix, after it
 * otherwise) is used as an argument, stored, inside a sum and in a chain of assignments. On the
 * host the space is a structure laid over the same bytes. Each row folds its values into one
 * byte of OUT. */
// part: 18F452 16F877A 16F887
struct pair { u8 tag; u16 value; };
struct bits { u8 low : 3; u8 mid : 2; u8 high : 3; };
u8 out[16];
u8 five = 5;
#ifdef JX_PIC
u8 space[24];
#else
struct __attribute__((packed)) layout {
  u8 b;
  u16 w;
  u32 l;
  u8 f : 1;
  u8 row[3];
  u16 words[2];
  struct __attribute__((packed)) { u8 tag; u16 value; } q;
  struct bits fl;
};
union { u8 bytes[24]; struct layout v; } sp;
#define space sp.bytes
#endif

void space_read(u16 address, u8 *buffer, u8 count) {
  u8 i;
  for (i = 0; i < count; i++) buffer[i] = space[(u8)address + i];
}

void space_write(u16 address, u8 *buffer, u8 count) {
  u8 i;
  for (i = 0; i < count; i++) space[(u8)address + i] = buffer[i];
}

#ifdef JX_PIC
typemod <, space_read, space_write, 0x100, 0x117> ext;
ext u8 b;           /* 0x100 */
ext u16 w;          /* 0x101 */
ext u32 l;          /* 0x103 */
ext int1 f;         /* 0x107 */
ext u8 row[3];      /* 0x108 */
ext u16 words[2];   /* 0x10B */
ext struct pair q;  /* 0x10F */
ext struct bits fl; /* 0x112 */
#else
#define b sp.v.b
#define w sp.v.w
#define l sp.v.l
#define f sp.v.f
#define row sp.v.row
#define words sp.v.words
#define q sp.v.q
#define fl sp.v.fl
#endif

void note(u8 k, u32 v) {
  out[k] = (u8)((out[k] << 1 | out[k] >> 7) + (u8)v + (u8)(v >> 8) + (u8)(v >> 16) + (u8)(v >> 24));
}

/* T is the variable's type. */
#define STEPS(k, T, x)    \
  note(k, x++);           \
  note(k, x--);           \
  note(k, ++x);           \
  r = (T)(--x + 0x10);    \
  note(k, r);             \
  if (x++) note(k, 0x44); \
  note(k, x)

#define ASSIGNS(k, T, x)        \
  note(k, x += 5);              \
  note(k, x -= five);           \
  note(k, x &= (T)0x5B5B5B5B);  \
  note(k, x |= 0x24);           \
  note(k, x ^= (T)0x81818181);  \
  r = x <<= 1;                  \
  note(k, r);                   \
  note(k, x >>= 2);             \
  note(k, x *= 3);              \
  note(k, x /= 2);              \
  r = s = x = (T)(five + 0x70); \
  note(k, r + s);               \
  note(k, x)

#ifdef JX_PIC
#separate
#endif
void step_rows(u8 i) {
  u32 r;
  STEPS(0, u8, b);
  STEPS(1, u16, w);
  STEPS(2, u32, l);
  STEPS(3, u8, row[i]);
  STEPS(4, u16, words[i]);
  STEPS(5, u16, q.value);
}

#ifdef JX_PIC
#separate
#endif
void assign_rows(void) {
  u32 r, s;
  ASSIGNS(6, u8, b);
  ASSIGNS(7, u16, w);
  ASSIGNS(8, u32, l);
}

#ifdef JX_PIC
#separate
#endif
void element_assign_rows(u8 i) {
  u32 r, s;
  ASSIGNS(9, u8, row[i]);
  ASSIGNS(10, u16, words[i - 1]);
  ASSIGNS(11, u8, q.tag);
}

#ifdef JX_PIC
#separate
#endif
void bit_rows(void) {
  u8 r, s;
  note(12, f = five);
  note(12, f += five);
  note(12, f ^= 1);
  note(12, f);
  note(13, fl.mid += 3);
  note(13, fl.high -= five);
  note(13, fl.low ^= 0x0F);
  r = s = fl.mid = five;
  note(13, r + s);
}

void test_main(void) {
  u8 k;
  for (k = 0; k < 16; k++) out[k] = 0;
  for (k = 0; k < 24; k++) space[k] = 0xF0 + k;
  space[7] = 1;
  step_rows(1);
  assign_rows();
  element_assign_rows(2);
  bit_rows();
  for (k = 0; k < 24; k++) out[14] = (u8)((out[14] << 1 | out[14] >> 7) + space[k]);
}
