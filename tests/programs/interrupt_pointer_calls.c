/* Functions the timer 0 handler shares with main-level code, called through function pointers:
 * main calls through a pointer a function the handler calls directly (and another function of
 * the same pointer type that the handler never calls), and the handler calls through a pointer
 * a function main calls directly. Each result is checked against the same computation done
 * without the shared function; a mismatch counts in BAD. On the host the wait loop runs the
 * handler itself. */
#ifdef JX_PIC
#define POLL()
#else
void tick(void);
#define POLL() tick()
#endif

typedef u8 (*pair_fn)(u8, u8);
typedef u16 (*word_fn)(u16);

u8 out[12];
u8 ticks;
u8 isr_bad;
u16 isr_sum;
u16 isr_words;
word_fn isr_step;

/* Shared: main calls it through a pointer, the handler directly. */
u8 mix(u8 a, u8 b) {
  u8 t;
  u8 k;
  t = a;
  for (k = 0; k < 4; k++)
    t = (u8)(t << 1) ^ b ^ k;
  return t;
}

/* Same pointer type as mix, called from main only. */
u8 blend(u8 a, u8 b) {
  u8 t;
  t = a + b;
  return t ^ 0x33;
}

/* Shared: the handler calls it through a pointer, main directly. */
u16 spread(u16 w) {
  u16 r;
  r = (w << 3) + (w >> 2);
  return r ^ 0x1234;
}

/* Same pointer type as spread, called through a pointer from main only. */
u16 fold(u16 w) {
  return (w >> 8) + (w << 8) + 1;
}

u8 mix_by_hand(u8 a, u8 b) {
  u8 t;
  t = (u8)(a << 1) ^ b;
  t = (u8)(t << 1) ^ b ^ 1;
  t = (u8)(t << 1) ^ b ^ 2;
  return (u8)(t << 1) ^ b ^ 3;
}

#ifdef JX_PIC
#int_timer0
#endif
void tick(void) {
  u16 x;
  u16 w;
  u16 want;
  if (ticks < 40) {
    ticks++;
    if (mix(ticks, 0x5A) != mix_by_hand(ticks, 0x5A)) isr_bad++;
    isr_sum += mix(ticks, 0xA5);
    x = ticks;
    x = (x << 8) | ticks;
    w = isr_step(x);
    want = (u16)(x << 3) + (x >> 2);
    want ^= 0x1234;
    if (w != want) isr_bad++;
    isr_words += w;
  }
}

void test_main(void) {
  pair_fn f;
  word_fn g;
  u8 a = 1;
  u8 b = 7;
  u8 r;
  u16 w = 0x0102;
  u16 v;
  u16 want;
  u8 bad = 0;
  u8 calls = 0;

  ticks = 0;
  isr_bad = 0;
  isr_sum = 0;
  isr_words = 0;
  isr_step = spread;
#ifdef JX_PIC
  JX_TIMER0_INTERRUPTS_ON();  /* timer 0 free-running, its interrupt and GIE on */
#endif
  while (ticks < 40) {
    f = mix;
    r = f(a, b);
    if (r != mix_by_hand(a, b)) bad++;
    f = blend;
    r = f(a, b);
    if (r != (u8)((u8)(a + b) ^ 0x33)) bad++;
    v = spread(w);
    want = (u16)(w << 3) + (w >> 2);
    want ^= 0x1234;
    if (v != want) bad++;
    g = fold;
    v = g(w);
    want = (u16)(w << 8) + (w >> 8) + 1;
    if (v != want) bad++;
    a += 3;
    b ^= a;
    w += 0x0311;
    calls++;
    POLL();
  }
#ifdef JX_PIC
  INTCON = 0;
#endif
  out[0] = bad;
  out[1] = isr_bad;
  out[2] = ticks;
  out[3] = isr_sum;
  out[4] = isr_sum >> 8;
  out[5] = isr_words;
  out[6] = isr_words >> 8;
  out[7] = calls != 0;
  f = mix;
  out[8] = f(3, 4);
  f = blend;
  out[9] = f(200, 100);
  g = spread;
  out[10] = g(0x4321) >> 4;
  out[11] = spread(0x0F0F);
}
