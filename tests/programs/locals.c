/* Local variables across calls: a caller's locals survive calls to functions with locals of
 * their own, sibling functions may share RAM without disturbing each other, and 16-bit loop
 * counters cross the byte boundary. */
u8 out[12];
u16 sink;

void inner(void) {
  u8 a = 0x11;
  u8 b = 0x22;
  u16 c = 0x3344;
  sink = c + a + b;
}

void sibling(void) {
  u8 x = 0x55;
  u16 y = 0x6677;
  sink ^= y + x;
}

void outer(void) {
  u8 keep = 0xA7;
  u16 wide = 0x1234;
  u32 big = 0x0BADF00D;
  inner();
  sibling();
  out[0] = keep;
  out[1] = wide;
  out[2] = wide >> 8;
  out[3] = big >> 16;
}

void test_main(void) {
  u16 i;
  u16 n = 0;
  u8 steps = 0;

  outer();
  out[4] = sink;
  out[5] = sink >> 8;
  for (i = 250; i < 262; i++) {
    n += i;
    steps++;
  }
  out[6] = n;
  out[7] = n >> 8;
  out[8] = steps;
  for (i = 0x1FF; i != 0x1F0; i--)
    steps++;
  out[9] = steps;
  i = 0x00FF;
  i++;
  out[10] = i >> 8;
  out[11] = i;
}
