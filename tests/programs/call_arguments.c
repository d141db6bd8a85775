/* Calls in the arguments of other calls: functions with locals of their own are called while
 * the outer call's arguments are being prepared, at byte and word widths, and inside a loop. */
u8 out[12];

u8 g1(u8 v) {
  u8 a = 0x11;
  u8 b = 0x22;
  u8 c = 0x33;
  u8 d = 0x44;
  return v + a + b + c + d;
}

u16 g2(u16 v) {
  u16 a = 0x1111;
  u16 b = 0x2222;
  return v ^ a ^ b;
}

u8 f(u8 p, u8 q, u8 r, u8 s) {
  return p - q + r - s;
}

u16 fw(u16 p, u16 q, u16 r) {
  return (p - q) ^ r;
}

void test_main(void) {
  u8 x = 1;
  u16 w;
  u8 arr[5];
  u8 i;
  out[0] = f(x, g1(2), 3, g1(4));
  out[1] = f(g1(x), x, g1(x), 0);
  w = fw(0x1000, g2(0x0F0F), g2(0xF0F0));
  out[2] = w; out[3] = w >> 8;
  w = fw(g2(1), 2, fw(3, g2(4), 5));
  out[4] = w; out[5] = w >> 8;
  for (i = 0; i < 5; i++)
    arr[i] = g1(i);
  out[6] = arr[0] + arr[4];
  i = 3;
  out[7] = arr[i];
  out[8] = f(arr[1], arr[2], arr[3], g1(arr[4]));
}
