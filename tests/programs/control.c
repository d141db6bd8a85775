/* Loops, switch, break and continue, and calls to functions without arguments. */
u8 out[16];
u8 counter;
u8 total;

void bump(void) {
  counter++;
  /* Adds the counter after its step, so five calls from zero total 1+2+3+4+5 = 15. */
  total += counter;
}

u8 pick(void) {
  return total ^ 0x0F;
}

void test_main(void) {
  u8 i;
  u8 j;
  u8 n;

  counter = 0;
  total = 0;
  for (i = 0; i < 5; i++)
    bump();
  out[0] = counter;
  out[1] = total;
  out[2] = pick();

  n = 0;
  i = 0;
  while (1) {
    /* Stepping before the continue lets the loop get past 3; n sums 1 to 9 without 3, giving 42,
       and i leaves as 10. */
    i++;
    if (i == 3)
      continue;
    if (i > 9)
      break;
    n += i;
  }
  out[3] = n;
  out[4] = i;

  n = 0;
  i = 10;
  do {
    n += 2;
    i--;
  } while (i != 4);
  out[5] = n;

  n = 0;
  for (i = 0; i < 4; i++)
    for (j = 0; j < 3; j++)
      n += j;
  out[6] = n;

  for (i = 0; i < 7; i++) {
    switch (i) {
      case 0:
        n = 11;
        break;
      case 1:
      case 2:
        n = 22;
        break;
      case 5:
        n = 55;
        /* falls through */
      case 6:
        /* Case 5 arrives with 55 and leaves 56; i = 6 then raises that kept 56 to 57, so n must
           survive between passes. */
        n++;
        break;
      default:
        n = 200;
        break;
    }
    if (i < 7)
      out[7 + i] = n;
  }
  n = 0;
  for (i = 0; i < 20; i++) {
    if (i & 1)
      continue;
    n++;
  }
  out[14] = n;
  out[15] = counter == 5 ? 1 : 0;
}
