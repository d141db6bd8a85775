/* A conditional value stored through a computed address: with 8-bit pointers on the 12-bit core
 * the FSR load in front of the store must not move the last instruction of an arm (the load of
 * the value's low byte) behind the label where the arms join, or the other arm runs it too.
 * Found by the random tester. */
u8 out[4];
u32 g4 = 0x3EDEF4ED;
s16 a6[2] = {-0x8000, -8};

u8 f1(void) {
  u8 l8 = 0xFF;
  u32 l9 = 0xFFFFFFFF;
  a6[(u8)(u16)((s16)l9 ? (u16)l8 : (u16)l9) & 1] = (s16)((s16)(g4 + (s32)l9) ? (s16)0 : (s16)-((u32)5));
  return 0;
}

void test_main(void) {
  out[0] = f1();
  out[1] = (u8)a6[1];
  out[2] = (u8)((u16)a6[1] >> 8);
  out[3] = (u8)a6[0];
}
