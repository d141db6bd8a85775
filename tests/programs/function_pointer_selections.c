/* Function pointers named in more ways: parameters declared with the pointer declarator
 * (between other parameters, after a prototype, with a type first declared there), elements of
 * a table of pointers called without parentheses, chosen at run time and under "*", structure
 * members called through directly and through a structure pointer, a table declared with the
 * pointer declarator, a pointer to a function pointer read into a variable, elements and
 * members passed as function-pointer arguments, and two function names or a name and a computed
 * value passed in one call. */
typedef u8 (*step_fn)(u8);

struct stepper {
  u8 bias;
  step_fn step;
  step_fn undo;
};

u8 out[30];
step_fn table[3];
u8 (*raw[2][2])(u8);
struct stepper st;

u8 twice(u8 x) { return x * 2; }
u8 plus3(u8 x) { return x + 3; }
u8 square(u8 x) { return x * x; }
u16 join(u8 hi, u8 lo) { return ((u16)hi << 8) | lo; }

u8 apply(step_fn f, u8 x) { return f(x); }
u8 apply_raw(u8 (*f)(u8), u8 x) { return f(x); }
u8 pick(u8 k, u8 (*f)(u8), u8 (*g)(u8), u8 x);
u8 mix3(u8 a, u8 b, u8 c) { return (u8)(a * 3 + b * 5 + c); }
/* A pointer type of three parameters first declared here, between two other parameters. */
u8 tri(u8 a, u8 (*h)(u8, u8, u8), u8 b) { return h(a, b, (u8)(a ^ b)); }
u16 combine_raw(u16 (*g)(u8, u8), u8 a, u8 b) { return g(a, b); }
u8 pick(u8 k, u8 (*f)(u8), u8 (*g)(u8), u8 x) { return k ? f(x) : g(x); }

void test_main(void) {
  u16 w;
  u8 k;
  struct stepper *sp;
  step_fn *pp;
  step_fn f;
  table[0] = twice;
  table[1] = plus3;
  table[2] = square;
  st.bias = 1;
  st.step = plus3;
  st.undo = twice;
  out[0] = apply_raw(twice, 21);
  out[1] = pick(1, plus3, square, 4);
  out[2] = pick(0, plus3, square, 4);
  out[3] = tri(4, mix3, 9);
  w = combine_raw(join, 0xAB, 0xCD);
  out[4] = w >> 8;
  out[5] = w;
  out[6] = table[1](40);
  out[7] = st.step(50);
  for (k = 0; k < 3; k++) {
    out[8 + k] = table[k](k + 5);
    out[11 + k] = (*table[2 - k])(k + 1);
    out[14 + k] = apply(table[k], 11);
  }
  sp = &st;
  out[17] = sp->undo(sp->step(2));
  out[18] = (sp->step)(9);
  out[19] = apply(st.undo, 33);
  out[20] = apply_raw(sp->step, 60);
  k = 1;
  out[21] = table[k](table[k + 1](3));
  out[22] = pick(k, table[k], table[k - 1], 100);
  out[23] = apply(twice, (u8)(out[0] + k));
  raw[0][0] = square;
  raw[0][1] = twice;
  raw[1][0] = plus3;
  raw[1][1] = square;
  for (k = 0; k < 2; k++) {
    out[24 + k] = raw[k][1 - k](k + 7);
    out[26 + k] = (raw[1][k])(k + 2);
  }
  pp = &table[2];
  f = *pp;
  out[28] = f(6);
  pp = &st.undo;
  f = *pp;
  out[29] = f(out[28]);
}
