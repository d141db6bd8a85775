/* A switch on a 32-bit shift by a variable count: the shift's extra scratch byte stays reserved
 * in the selector (it was dropped with the case markers and stopped with an internal error). */
u8 out[4];
u16 g3 = 0x10;

u8 classify(u8 n) {
  switch ((s32)g3 << n) {
  case 0x10:
    return 1;
  case 0x40:
    return 2;
  case 0x100:
    return 3;
  default:
    return 9;
  }
}

void test_main(void) {
  out[0] = classify(0);
  out[1] = classify(2);
  out[2] = classify(4);
  out[3] = classify(1);
}
