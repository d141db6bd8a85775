/* Multiplication, division and remainder inside expressions: signed 16- and 32-bit operands,
 * negative dividends and divisors, constants on either side, compound assignments, a remainder
 * of 32 bits used again in the same expression, mixed widths, and results that feed further
 * divisions in a loop; compound assignments of bytes. */
u8 out[40];

s32 scale(s32 v, s16 k) {
  return v * k / 100;
}

void test_main(void) {
  s16 a = -1234;
  s16 b = 57;
  s16 c;
  s32 l = -987654;
  s32 m = 4321;
  s32 n;
  u32 u = 3000000000;
  u32 v = 12345;
  u32 w;
  u16 x = 60000;
  u8 y = 13;
  u16 z;
  u8 i;
  u16 digits;

  c = a * b;
  out[0] = c;
  out[1] = c >> 8;
  c = a / b;
  out[2] = c;
  out[3] = c >> 8;
  c = a % b;
  out[4] = c;
  out[5] = c >> 8;
  c = 30000 / a;
  out[6] = c;
  out[7] = c >> 8;
  c = a % -100;
  out[8] = c;
  out[9] = c >> 8;

  n = l * m;
  out[10] = n;
  out[11] = n >> 8;
  out[12] = n >> 16;
  out[13] = n >> 24;
  n = l / m;
  out[14] = n;
  out[15] = n >> 24;
  n = l % m;
  out[16] = n;
  out[17] = n >> 8;
  out[18] = n >> 24;

  w = u % v * 3 + u / v;
  out[19] = w;
  out[20] = w >> 8;
  out[21] = w >> 16;
  out[22] = w >> 24;
  w = (u % 1000) % (v % 100);
  out[23] = w;

  z = x / y;
  out[24] = z;
  out[25] = z >> 8;
  z = x % y + y * 7;
  out[26] = z;
  out[27] = z >> 8;

  c = -17;
  c *= 3;
  c /= 4;
  out[28] = c;
  out[29] = c >> 8;
  c = -17;
  c %= 5;
  out[30] = c;

  n = scale(l, -250);
  out[31] = n;
  out[32] = n >> 8;
  out[33] = n >> 16;
  out[34] = n >> 24;

  digits = 0;
  w = 4000000123;
  for (i = 0; i < 10; i++) {
    digits = digits + w % 10;
    w = w / 10;
  }
  out[35] = digits;
  out[36] = digits >> 8;
  out[37] = w;

  y *= 11;
  out[38] = y;
  y %= 7;
  out[39] = y;
}
