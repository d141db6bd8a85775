/* Values returned straight from a variable (global, local or static) reach the caller. */
u8 out[4];
u8 g = 5;

u8 from_global(void) {
  return g;
}

u8 from_local(void) {
  u8 x;
  x = g + 1;
  return x;
}

u8 from_static(void) {
  static u8 s = 9;
  s++;
  return s;
}

void test_main(void) {
  out[0] = from_global();
  out[1] = from_local();
  out[2] = from_static();
  out[3] = from_static();
}
