/* Switch on 8- and 16-bit values with sparse and dense case labels, and a switch inside a loop
 * that breaks out of the switch but not the loop. */
u8 out[8];
u16 key;
u8 r;

void classify(void) {
  switch (key) {
    case 0:
      r = 1;
      break;
    case 0x0100:
      r = 2;
      break;
    case 0x1234:
      r = 3;
      break;
    case 0xFFFF:
      r = 4;
      break;
    default:
      r = 9;
  }
}

void test_main(void) {
  u8 i;
  u8 hits = 0;

  key = 0;
  classify();
  out[0] = r;
  key = 0x0100;
  classify();
  out[1] = r;
  key = 0x1234;
  classify();
  out[2] = r;
  key = 0xFFFF;
  classify();
  out[3] = r;
  key = 0x0001;       /* the bytes of 0x0100 swapped */
  classify();
  out[4] = r;
  key = 0x3400;       /* a byte of 0x1234 in the wrong place */
  classify();
  out[5] = r;

  for (i = 0; i < 10; i++) {
    switch (i) {
      case 2:
      case 4:
      case 8:
        hits += i;
        break;
      case 9:
        hits++;
        break;
    }
  }
  out[6] = hits;
  r = 0;
  for (i = 0; i < 6; i++) {
    switch (i & 3) {
      case 0: r += 1; break;
      case 1: r += 10; break;
      case 2: r += 100; break;
      case 3: r ^= 0xFF; break;
    }
  }
  out[7] = r;
}
