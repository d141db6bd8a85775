/* Functions of one pointer type that call one another: mid calls leaf directly (both active at
 * once, mid keeping a value across the call), lone calls neither; each is called through the
 * pointer and directly. The procedures of another pointer type do the same without parameters,
 * the callee with a local array. */
typedef u8 (*step_fn)(u8);
typedef void (*proc_fn)(void);

u8 out[11];
u8 a;
step_fn fp;
proc_fn pp;

u8 leaf(u8 x) { return x + 1; }
u8 mid(u8 x) {
  u8 keep;
  keep = x ^ 0x40;
  return leaf(x) + 2 + keep;
}
u8 lone(u8 x) { return x * 3; }

void inner(void) {
  u8 buf[6];
  buf[a & 3] = a;
  a += buf[a & 3] + 1;
}
void outer(void) {
  u8 i;
  i = a;
  inner();
  a += i;
}

void test_main(void) {
  fp = leaf;
  out[0] = fp(1);
  fp = mid;
  out[1] = fp(1);
  fp = lone;
  out[2] = fp(9);
  out[3] = mid(20);
  out[4] = leaf(40) + lone(2);
  a = 3;
  pp = inner;
  pp();
  out[5] = a;
  pp = outer;
  pp();
  out[6] = a;
  outer();
  out[7] = a;
  fp = mid;
  out[8] = fp(fp(3));
  out[9] = fp(0) + fp(1);
  pp = outer;
  pp();
  out[10] = a;
}
