/* Side effects in conditions: chains of && and || call only what they need (the calls leave a
 * trace), the comma operator evaluates left to right, and assignments inside conditions. */
u8 out[20];
u8 n;
u8 trail;
u8 f(u8 v) { n++; trail = trail * 2 + v; return v; }
u16 fw(u16 v) { n++; return v; }

void test_main(void) {
  u8 a;
  u8 b;
  u8 r;
  u16 w;

  n = 0; trail = 0;
  r = f(1) && f(0) && f(1);
  out[0] = r; out[1] = n; out[2] = trail;
  n = 0; trail = 0;
  r = f(0) || f(0) || f(1) || f(1);
  out[3] = r; out[4] = n; out[5] = trail;
  n = 0; trail = 0;
  r = (f(1) || f(1)) && (f(0) || f(1));
  out[6] = r; out[7] = n; out[8] = trail;
  n = 0;
  if (fw(0x0100) && fw(0x0001))
    out[9] = 1;
  out[10] = n;
  a = 1; b = 2;
  r = (a++, b++, a + b);
  out[11] = r;
  for (a = 0, b = 10; a < b; a++, b--)
    ;
  out[12] = a;
  out[13] = b;
  n = 0;
  w = 0;
  while (n < 5 && (w += 3) < 100)
    n++;
  out[14] = w;
  a = 0;
  r = !a || f(9);
  out[15] = r;
  a = 3;
  r = !(a > 2 && a < 4);
  out[16] = r;
  n = 0;
  r = f(2) == 2 || f(3);
  out[17] = n;
  r = (a = 5) && (b = 0);
  out[18] = r + (a << 4);
  out[19] = b;
}
