/* 8-bit arithmetic, unsigned and signed: every result is stored at its own width before it is
 * used again, so the host's integer promotions give the same values as the target. */
u8 out[24];

void test_main(void) {
  u8 a = 200;
  u8 b = 77;
  u8 r;
  s8 s = -100;
  s8 t = 45;
  s8 q;

  r = a + b;        /* wraps past 255 */
  out[0] = r;
  r = b - a;        /* wraps below 0 */
  out[1] = r;
  out[2] = a & b;
  out[3] = a | b;
  out[4] = a ^ b;
  r = ~a;
  out[5] = r;
  r = a << 3;
  out[6] = r;
  out[7] = a >> 5;
  out[8] = a > b;
  out[9] = a <= b;
  out[10] = a == 200;
  out[11] = b != 77;

  q = s - t;        /* -145 wraps to 111 */
  out[12] = q;
  q = s + t;
  out[13] = q;
  out[14] = s < t;
  out[15] = s > t;
  q = -t;
  out[16] = q;

  r = a;
  r += 100;
  r -= 3;
  r ^= 0x5A;
  out[17] = r;
  r++;
  ++r;
  out[18] = r;
  r = 0;
  r--;
  out[19] = r;
  out[20] = !a;
  out[21] = (a && b) + (a || 0);
  out[22] = a ? b : 9;
  r = 0x81;
  r >>= 1;
  r <<= 2;
  out[23] = r;
}
