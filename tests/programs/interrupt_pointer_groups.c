/* Functions of one pointer type that call one another (top calls mid, mid calls leaf), called
 * through pointers by a timer 0 handler and by main at the same time, each result checked
 * against the same computation done by hand (a mismatch counts in BAD); and two procedures of
 * another pointer type, one with a large local array, that the handler picks in the branches of
 * an if/else before it calls the pointer, and that main calls directly while the handler runs
 * (they only add to their totals, so the order of the calls does not change them). On the host
 * the wait loop runs the handler itself. */
#ifdef JX_PIC
#define POLL()
#else
void tick(void);
#define POLL() tick()
#endif

typedef u8 (*step_fn)(u8);
typedef void (*pair_fn)(u8, u8);

u8 out[14];
u8 fill[8];
u8 ticks;
u8 isr_bad;
u8 isr_sum;
u8 x;
u8 y;
step_fn isr_step;

u8 leaf(u8 v) { return v + 1; }
u8 mid(u8 v) {
  u8 keep;
  keep = v ^ 0x40;
  return leaf(v) + 2 + keep;
}
u8 top(u8 v) {
  u8 before;
  before = v + 5;
  return mid(v + 10) + before;
}

u8 mid_by_hand(u8 v) { return (u8)(v + 3 + (v ^ 0x40)); }
u8 top_by_hand(u8 v) { return (u8)(mid_by_hand(v + 10) + v + 5); }

void ifa(u8 p0, u8 p1) {
  u8 t[20];
  t[p0 & 3] = p1;
  x += t[p0 & 3] + 1;
  y += p0;
  y += p1;
}
void ifb(u8 p0, u8 p1) {
  u8 t[1];
  t[0] = p0;
  x += t[0] ^ 5;
  y += p0 ^ p1;
}

#ifdef JX_PIC
#int_timer0
#endif
void tick(void) {
  pair_fn hp;
  u8 r;
  if (ticks < 30) {
    ticks++;
    if (ticks & 1) hp = ifa; else hp = ifb;
    hp(ticks, 4);
    if (ticks % 3 == 0) isr_step = top;
    else if (ticks % 3 == 1) isr_step = mid;
    else isr_step = leaf;
    r = isr_step(ticks);
    if (ticks % 3 == 0 && r != top_by_hand(ticks)) isr_bad++;
    if (ticks % 3 == 1 && r != mid_by_hand(ticks)) isr_bad++;
    if (ticks % 3 == 2 && r != (u8)(ticks + 1)) isr_bad++;
    isr_sum += r;
  }
}

void test_main(void) {
  step_fn f;
  u8 a = 1;
  u8 bad = 0;
  u8 k;
  pair_fn p;

  for (k = 0; k < sizeof fill; k++) fill[k] = k;
  ticks = 0;
  isr_bad = 0;
  isr_sum = 0;
  x = 1;
  y = 2;
  isr_step = leaf;
#ifdef JX_PIC
  JX_TIMER0_INTERRUPTS_ON();  /* timer 0 free-running, its interrupt and GIE on */
#endif
  for (k = 0; k < 5; k++) ifa(k, 3);
  while (ticks < 30) {
    f = top;
    if (f(a) != top_by_hand(a)) bad++;
    f = mid;
    if (f(a) != mid_by_hand(a)) bad++;
    if (top(a) != top_by_hand(a)) bad++;
    f = leaf;
    if (f(a) != (u8)(a + 1)) bad++;
    a += 7;
    POLL();
  }
#ifdef JX_PIC
  INTCON = 0;
#endif
  out[0] = bad;
  out[1] = isr_bad;
  out[2] = ticks;
  out[3] = isr_sum;
  out[4] = x;
  out[5] = y;
  p = ifa;
  p(9, 10);
  out[6] = x;
  out[7] = y;
  p = ifb;
  p(11, 12);
  out[8] = x;
  out[9] = y;
  f = top;
  out[10] = f(200);
  out[11] = mid(leaf(3));
  out[12] = fill[0] + fill[7];
  out[13] = a != 1;
}
