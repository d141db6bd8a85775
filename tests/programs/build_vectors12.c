/* #BUILD moves the reset code on the 12-bit core: the part starts at its top word and runs on
 * to word 0, where a loader (two #ROM words standing in for it) jumps to word 0x100; the jump to
 * main stands there, and page 0 opens with the call stubs alone. On the host the program just
 * runs. */
// part: 12F508 16F505
#ifdef JX_PIC
#build(reset=0x100)
#rom 0 = {0xB00, 0x000}
#endif

u8 out[3];
u8 count;

void step(u8 by) {
  count += by;
}

void test_main(void) {
  count = 0;
  out[0] = 0x11;
  step(2);
  step(3);
  out[1] = count;
  out[2] = 0x22;
}
