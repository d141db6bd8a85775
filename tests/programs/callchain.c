/* A call chain fifteen functions deep below main(), each adding to a global on the way back,
 * so every return lands where its call left off. */
u8 out[3];
u8 depth;
u8 order;

void l1(void) { depth++; order = order * 2 + 1; }
void l2(void) { l1(); depth++; order ^= 0x02; }
void l3(void) { l2(); depth++; order += 3; }
void l4(void) { l3(); depth++; order ^= 0x08; }
void l5(void) { l4(); depth++; order += 5; }
void l6(void) { l5(); depth++; order ^= 0x20; }
void l7(void) { l6(); depth++; order += 7; }
void l8(void) { l7(); depth++; order ^= 0x80; }
void l9(void) { l8(); depth++; order += 9; }
void l10(void) { l9(); depth++; order ^= 0x04; }
void l11(void) { l10(); depth++; order += 11; }
void l12(void) { l11(); depth++; order ^= 0x10; }
void l13(void) { l12(); depth++; order += 13; }
void l14(void) { l13(); depth++; order ^= 0x40; }

void test_main(void) {
  depth = 0;
  order = 1;
  l14();
  out[0] = depth;
  out[1] = order;
  l3();
  out[2] = order;
}
