/* Calls with arguments of every width, nested calls, and a value passed through several
 * levels of the call tree. */
u8 out[10];

u8 add8(u8 a, u8 b) {
  u8 r;
  r = a + b;
  return r;
}

u16 mix16(u16 a, u8 shift) {
  u16 r;
  r = a << shift;
  return r ^ 0x0101;
}

u32 grow(u32 v, u8 times) {
  u8 i;
  for (i = 0; i < times; i++)
    v += v;
  return v;
}

u8 depth3(u8 v) {
  return add8(v, 1);
}

u8 depth2(u8 v) {
  return depth3(v + 1);
}

void test_main(void) {
  u16 w;
  u32 l;

  out[0] = add8(200, 100);
  w = mix16(0x1234, 4);
  out[1] = w;
  out[2] = w >> 8;
  l = grow(0x00012345, 5);
  out[3] = l;
  out[4] = l >> 8;
  out[5] = l >> 16;
  out[6] = depth2(40);
  out[7] = add8(out[0], out[6]);
}
