/* Calls through function pointers: a pointer assigned and reassigned, a table of them read in a
 * loop, one passed as an argument (through a typedef), and one call's result feeding the next. */
u8 out[12];
typedef u8 (*step_fn)(u8);

u8 twice(u8 x) { return x * 2; }
u8 plus3(u8 x) { return x + 3; }
u8 square(u8 x) { return x * x; }

u8 apply(step_fn f, u8 x) { return f(f(x)); }

void test_main(void) {
  step_fn f;
  step_fn table[3];
  u8 i;
  f = twice;
  out[0] = f(5);
  f = plus3;
  out[1] = (*f)(5);
  table[0] = twice;
  table[1] = plus3;
  table[2] = square;
  for (i = 0; i < 3; i++) {
    f = table[i];
    out[2 + i] = f(i + 4);
  }
  f = square;
  out[5] = apply(f, 3);
  f = plus3;
  out[6] = apply(f, 10);
  f = table[0];
  i = f(3);
  f = table[2];
  out[7] = f(i);
  f = table[(out[0] + 1) % 3];
  out[8] = f(7);
}
