/* The same statement shapes repeated in many functions of a call chain eight deep, for the
 * optimizer's shared-code passes: results must not change at any level. */
u8 out[20];
/* The functions pass nothing but these globals, so the results depend on the order of calls and
   statements. */
u8 g1, g2, g3;
u16 gw;
/* The end of the chain, with no call between its two halves; g3 changes only in the first. */
void f1(void) {
  g1 += 1;
  if (g1 & 1) g2 ^= g1; else g2 += 3;
  gw += g2;
  if (gw > 0x0100) gw -= 0x00F0;
  g3 = g3 + g2 + 1;
  if (g3 & 0x80) g3 ^= 0x5A;
  
  g1 += 1;
  if (g1 & 1) g2 ^= g1; else g2 += 3;
  gw += g2;
  if (gw > 0x0100) gw -= 0x00F0;
}
void f2(void) {
  g1 += 2;
  if (g1 & 1) g2 ^= g1; else g2 += 3;
  gw += g2;
  if (gw > 0x0100) gw -= 0x00F0;
  g3 = g3 + g2 + 1;
  /* 0x5A has bit 7 clear, so the exclusive or leaves that bit set: 0x80 becomes 0xDA. */
  if (g3 & 0x80) g3 ^= 0x5A;
  f1();
  g1 += 2;
  if (g1 & 1) g2 ^= g1; else g2 += 3;
  gw += g2;
  if (gw > 0x0100) gw -= 0x00F0;
}
void f3(void) {
  g1 += 3;
  if (g1 & 1) g2 ^= g1; else g2 += 3;
  gw += g2;
  /* One subtraction, not a modulo: 0x01FF becomes 0x010F. */
  if (gw > 0x0100) gw -= 0x00F0;
  g3 = g3 + g2 + 1;
  if (g3 & 0x80) g3 ^= 0x5A;
  f2();
  g1 += 3;
  if (g1 & 1) g2 ^= g1; else g2 += 3;
  gw += g2;
  if (gw > 0x0100) gw -= 0x00F0;
}
void f4(void) {
  g1 += 4;
  if (g1 & 1) g2 ^= g1; else g2 += 3;
  gw += g2;
  if (gw > 0x0100) gw -= 0x00F0;
  g3 = g3 + g2 + 1;
  if (g3 & 0x80) g3 ^= 0x5A;
  f3();
  g1 += 4;
  if (g1 & 1) g2 ^= g1; else g2 += 3;
  gw += g2;
  if (gw > 0x0100) gw -= 0x00F0;
}
void f5(void) {
  g1 += 5;
  if (g1 & 1) g2 ^= g1; else g2 += 3;
  gw += g2;
  if (gw > 0x0100) gw -= 0x00F0;
  g3 = g3 + g2 + 1;
  if (g3 & 0x80) g3 ^= 0x5A;
  f4();
  g1 += 5;
  if (g1 & 1) g2 ^= g1; else g2 += 3;
  gw += g2;
  if (gw > 0x0100) gw -= 0x00F0;
}
void f6(void) {
  g1 += 6;
  if (g1 & 1) g2 ^= g1; else g2 += 3;
  gw += g2;
  if (gw > 0x0100) gw -= 0x00F0;
  g3 = g3 + g2 + 1;
  if (g3 & 0x80) g3 ^= 0x5A;
  f5();
  g1 += 6;
  if (g1 & 1) g2 ^= g1; else g2 += 3;
  gw += g2;
  if (gw > 0x0100) gw -= 0x00F0;
}
void f7(void) {
  g1 += 7;
  if (g1 & 1) g2 ^= g1; else g2 += 3;
  gw += g2;
  if (gw > 0x0100) gw -= 0x00F0;
  g3 = g3 + g2 + 1;
  if (g3 & 0x80) g3 ^= 0x5A;
  f6();
  g1 += 7;
  if (g1 & 1) g2 ^= g1; else g2 += 3;
  gw += g2;
  if (gw > 0x0100) gw -= 0x00F0;
}
/* One call raises g1 by 72 over the whole chain. On the first call g1 = 9 is odd, so g2 = 2 ^ 9 =
   11, gw = 11 and g3 = 15 before f7 runs. */
void f8(void) {
  g1 += 8;
  if (g1 & 1) g2 ^= g1; else g2 += 3;
  gw += g2;
  if (gw > 0x0100) gw -= 0x00F0;
  g3 = g3 + g2 + 1;
  if (g3 & 0x80) g3 ^= 0x5A;
  f7();
  g1 += 8;
  if (g1 & 1) g2 ^= g1; else g2 += 3;
  gw += g2;
  if (gw > 0x0100) gw -= 0x00F0;
}
void test_main(void) {
  u8 i;
  u8 at = 0;
  /* Set once, outside the loop, so each round continues from the last: g1 ends the rounds at 73,
     145, 217, 33 and 105, wrapping at 256. */
  g1 = 1; g2 = 2; g3 = 3; gw = 0;
  for (i = 0; i < 5; i++) {
    f8();
    out[at] = g1;
    out[at + 1] = g2;
    out[at + 2] = gw;
    at += 3;
  }
  /* The rounds store only the low byte of gw; g3 and the high byte are kept from the last round. */
  out[15] = g3;
  out[16] = gw >> 8;
}
