// part: 18F452
/* A function called from one place is entered by a jump instead of a call. The caller had just
 * stored into bank 1 (the last byte of b); the jump went without selecting bank 0 again, which
 * the function takes to be selected on entry, so it added to b[10] in bank 1 instead. Found by
 * random testing with the multiply routine, which is entered the same way. */
u8 out[4];
u8 a[118];
u8 b[140];
u8 x = 7;
u8 y = 9;

void once(void) {
  b[10] += 3;
}

void test_main(void) {
  a[0] = 1;
  b[10] = 4;
  b[139] = 5;
  once();
  out[0] = b[10];
  out[1] = b[139];
  b[139] = x;
  out[2] = b[139] * y;
  out[3] = b[10] + a[0];
}
