/* 16-bit arithmetic, unsigned and signed: carries and borrows across the byte boundary,
 * shifts, logic and comparisons. Results go out a byte at a time, low byte first. */
u8 out[28];
u8 at;

void put16(void);
u16 v;

void put16(void) {
  out[at] = v;
  out[at + 1] = v >> 8;
  at += 2;
}

void test_main(void) {
  u16 a = 0x12FF;
  u16 b = 0x0F01;
  s16 s = -300;
  s16 t = 1000;
  s16 q;

  at = 0;
  v = a + b;          /* carry out of the low byte */
  put16();
  v = b - a;          /* borrow, wraps below zero */
  put16();
  v = a & 0xF0F0;
  put16();
  v = a | b;
  put16();
  v = a ^ b;
  put16();
  v = a << 4;
  put16();
  v = a >> 3;
  put16();
  v = ~a;
  put16();
  q = s - t;
  v = q;
  put16();
  q = s << 2;         /* a negative value shifted left (right shifts are logical here) */
  v = q;
  put16();
  out[20] = a > b;
  out[21] = s < t;
  out[22] = s < 0;
  out[23] = a == 0x12FF;
  v = 0xFFFF;
  v++;
  out[24] = v == 0;
  v--;
  out[25] = v >> 8;
  q = -t;
  out[26] = q >> 8;
  out[27] = q;
}
