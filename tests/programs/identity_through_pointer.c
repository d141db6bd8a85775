/* A byte read through the pointer register with an identity operation (+ 0, - 0, * 1, / 1) stored
 * through the pointer register: the value is read before the target's address replaces the
 * source's. Found by random testing; the other identity operations and 16-bit values are here
 * for contrast. */
u8 out[12];
u8 i = 0, j = 1;
u8 a[2] = {9, 9}, b[2] = {4, 5};
u8 x = 9, y = 7;
u16 wa[2] = {0x1111, 0x1111}, wb[2] = {0x1234, 0x5678};

void test_main(void) {
  u8 *p, *q;
  p = &y;
  q = &x;
  a[i] = b[j] + 0;
  *q = *p * 1;
  out[0] = a[0];
  out[1] = x;
  a[j] = b[i] - 0;
  out[2] = a[1];
  x = 9;
  *q = *p / 1;
  out[3] = x;
  a[i] = b[i] ^ 0;
  out[4] = a[0];
  a[i] = b[j] | 0;
  out[5] = a[0];
  a[j] = b[j] & 0xFF;
  out[6] = a[1];
  a[i] = b[i] << 0;
  out[7] = a[0];
  wa[i] = wb[j] + 0;
  out[8] = (u8)wa[0];
  out[9] = (u8)(wa[0] >> 8);
  x = 3;
  *q = *p - 0;
  out[10] = x;
  out[11] = y;
}
