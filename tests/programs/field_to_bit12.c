/* The 12-bit core's share of field_to_bit: fields at bit 0, 3 and 7 of their byte stored into an
 * int1, a #bit name and a one-bit field, read directly, by a variable subscript and through a
 * pointer. The bit taken is the field's lowest, not bit 0 of its byte. Each row folds its values
 * into one byte of OUT. */
// part: 16F505
struct fs { u8 lo : 3; u8 mid : 4; u8 top : 1; };
struct fb { u8 f3 : 7; u8 f0 : 1; };
u8 out[3];
struct fs rs[2] = {{7, 0xE, 0}, {2, 0x5, 1}};
struct fb dst = {0x67, 0};
#ifdef JX_PIC
int1 g1;
u8 flags = 0x5A;
#bit f5 = flags.5
#else
struct { u8 v : 1; } g1s;
#define g1 g1s.v
union { u8 byte; struct { u8 b0 : 1, b1 : 1, b2 : 1, b3 : 1, b4 : 1, b5 : 1, b6 : 1, b7 : 1; } bits; } fu = {0x5A};
#define flags fu.byte
#define f5 fu.bits.b5
#endif

void note(u8 k, u8 v) {
  out[k] = (u8)((out[k] << 1 | out[k] >> 7) + v);
}

#ifdef JX_PIC
#separate
#endif
void row0(u8 i) {
  g1 = rs[i].mid;
  note(0, g1);
  f5 = rs[i].lo;
  note(0, flags);
  dst.f0 = rs[i].mid;
  note(0, dst.f0);
  note(0, dst.f3);
}

#ifdef JX_PIC
#separate
#endif
void row1(struct fs *p) {
  g1 = p->mid;
  note(1, g1);
  f5 = p->top;
  note(1, flags);
  dst.f0 = p->mid;
  note(1, dst.f0);
}

#ifdef JX_PIC
#separate
#endif
void row2(void) {
  g1 = rs[0].mid;
  note(2, g1);
  dst.f0 = rs[1].mid;
  note(2, dst.f0);
  f5 = rs[1].top;
  note(2, flags);
}

void test_main(void) {
  u8 i;
  for (i = 0; i < 2; i++) {
    row0(i);
    row1(&rs[i]);
  }
  row2();
}
