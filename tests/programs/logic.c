/* Conditions: && and || evaluate their right side only when needed (the side effects show it),
 * nested conditional expressions, comparisons of every kind at 8 and 16 bits, and goto. */
u8 out[13];
u8 calls;

u8 touch(u8 v) {
  calls++;
  return v;
}

void test_main(void) {
  u8 a = 5;
  u8 b = 0;
  u16 w = 0x0100;
  u16 x = 0x00FF;
  u8 n;

  calls = 0;
  out[0] = b && touch(1);       /* right side skipped */
  out[1] = calls;
  out[2] = a || touch(1);       /* right side skipped */
  out[3] = calls;
  out[4] = a && touch(0);       /* right side evaluated */
  out[5] = calls;
  out[6] = b || touch(7);
  out[7] = calls;

  out[8] = a > 3 ? (b ? 1 : 2) : 3;
  n = 0;
  if (w > x) n |= 1;
  if (w >= x) n |= 2;
  if (w < x) n |= 4;
  if (w <= x) n |= 8;
  if (w != x) n |= 16;
  if (w == x) n |= 32;
  out[9] = n;
  n = 0;
  if (a >= 5) n |= 1;
  if (a <= 4) n |= 2;
  if (a < 6) n |= 4;
  if (a > 5) n |= 8;
  out[10] = n;

  n = 0;
again:
  n += 3;
  if (n < 10)
    goto again;
  out[11] = n;
  if (!(a == 5 && w == 0x0100) || b)
    out[12] = 1;
  else
    out[12] = 2;
}
