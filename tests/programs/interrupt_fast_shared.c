/* A high-priority (FAST) timer 0 handler and main call the same function, which keeps its
 * parameters and locals in RAM of its own: main's calls of it must hold off the high-priority
 * handler too. The function computes with W and its own bytes alone (the FAST handler's entry
 * saves no scratch byte). The handler works on its first 40 entries; on the host the wait loop
 * runs it as often. Timer 0 overflows every 256 cycles; the handler sets it to overflow again
 * soon after it leaves, so that it comes at every point main enables interrupts again. */
// part: 18F452
#ifdef JX_PIC
#device HIGH_INTS=TRUE
#define POLL()
#else
void tick(void);
#define POLL() tick()
#endif

u8 out[4];
u8 ticks;
u8 n;
u8 rm, ri;
u8 accm, acci;

void work(u8 v, u8 which) {
  u8 k, t;
  t = v;
  for (k = 0; k < 6; k++) {
    t = t + t;
    t = t + k;
    t = t ^ v;
  }
  if (which) ri = t;
  else rm = t;
}

#ifdef JX_PIC
#int_timer0 FAST
#endif
void tick(void) {
  if (ticks < 40) {
    work(ticks, 1);
    acci = acci + ri;
    ticks++;
#ifdef JX_PIC
    set_timer0(0xF0);
#endif
  }
}

void test_main(void) {
  ticks = 0;
  accm = 0;
  acci = 0;
#ifdef JX_PIC
  JX_TIMER0_INTERRUPTS_ON();
  set_timer0(0xF0);
#endif
  for (n = 0; n < 30; n++) {
    work(n + 100, 0);
    accm = accm + rm;
  }
  while (ticks < 40)
    POLL();
#ifdef JX_PIC
  INTCON = 0;
#endif
  out[0] = accm;
  out[1] = acci;
  out[2] = ticks;
  out[3] = rm ^ ri;
}
