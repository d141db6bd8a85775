/* The forms of calls through function pointers: a function named as the argument of a
 * function-pointer parameter (also passed on from one such parameter to the next), a pointer
 * declared without a typedef, elements of a table of pointers and a structure member called in
 * parentheses (each reaching its own element, not the first), and a call through a pointer
 * dereferenced. */
typedef u8 (*step_fn)(u8);
typedef u16 (*pair_fn)(u8, u8);

struct stepper {
  u8 bias;
  step_fn step;
  step_fn undo;
};

u8 out[16];
step_fn table[3];
struct stepper st;
u8 (*direct)(u8);

u8 twice(u8 x) { return x * 2; }
u8 plus3(u8 x) { return x + 3; }
u8 square(u8 x) { return x * x; }
u16 join(u8 hi, u8 lo) { return ((u16)hi << 8) | lo; }
u16 diff(u8 a, u8 b) { return (u16)a - b; }

u8 apply(step_fn f, u8 x) { return f(x); }
u8 apply_twice(step_fn f, u8 x) { return apply(f, apply(f, x)); }
u16 combine(pair_fn g, u8 a, u8 b) { return g(a, b); }

void test_main(void) {
  u8 (*local)(u8);
  u16 w;
  out[0] = apply(twice, 3);
  out[1] = apply(plus3, 10);
  out[2] = apply_twice(square, 3);
  w = combine(join, 0x12, 0x34);
  out[3] = w >> 8;
  out[4] = w;
  w = combine(diff, 5, 9);
  out[5] = w >> 8;
  out[6] = w;
  table[0] = twice;
  table[1] = plus3;
  table[2] = square;
  out[7] = (table[1])(7);
  out[8] = (table[2])(5);
  out[9] = (table[0])((table[1])(1));
  st.bias = 1;
  st.step = plus3;
  st.undo = twice;
  out[10] = (st.step)(st.bias);
  out[11] = (st.undo)(20);
  direct = square;
  out[12] = direct(6);
  local = plus3;
  out[13] = (*local)(out[12]);
  out[14] = apply(direct, 4);
  out[15] = apply(table[2], 9);
}
