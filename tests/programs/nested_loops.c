/* Nested loops of every kind with break and continue at different depths, continue inside a
 * switch inside a loop, loops counting down to zero and loops with two control variables. */
u8 out[16];

void test_main(void) {
  u8 i;
  u8 j;
  u8 k;
  u8 n;
  u16 w;

  n = 0;
  for (i = 0; i < 10; i++) {
    if (i == 7) break;
    for (j = 0; j < 10; j++) {
      if (j > i) break;
      if ((i + j) & 1) continue;
      n++;
    }
  }
  out[0] = n; out[1] = i; out[2] = j;
  n = 0;
  i = 0;
  while (i < 5) {
    i++;
    j = 0;
    do {
      j++;
      if (j == 2) continue;
      n += j;
    } while (j < i);
  }
  out[3] = n;
  n = 0;
  for (i = 0; i < 3; i++)
    for (j = 0; j < 3; j++)
      for (k = 0; k < 3; k++) {
        if (k == j) continue;
        if (j == i) break;
        n++;
      }
  out[4] = n;
  w = 0;
  for (i = 255; i != 0; i--)
    w += i;
  out[5] = w; out[6] = w >> 8;
  n = 0;
  for (;;) {
    n++;
    if (n >= 200) break;
  }
  out[7] = n;
  n = 0;
  i = 0;
  while (1) {
    if (++i > 50) break;
    if (i % 4 == 0) continue;
    n++;
  }
  out[8] = n;
  n = 0;
  for (i = 0; i < 4; i++) {
    switch (i) {
      case 1: continue;
      case 2: n += 10; break;
      default: n++;
    }
    n += 100;
  }
  out[9] = n;
  w = 1000;
  n = 0;
  do {
    w -= 37;
    n++;
  } while (w > 37);
  out[10] = n; out[11] = w;
  n = 0;
  for (i = 0, j = 0; i < 10; i++, j += 2) {
    if (j > 12) break;
    n += j;
  }
  out[12] = n;
  out[13] = i;
}
