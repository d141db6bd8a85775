/* A timer 0 interrupt handler that shares a function with the main-level code: main waits for
 * three interrupts, each adding to a total through the same function main uses. On the host
 * the wait loop runs the handler itself. */
#ifdef JX_PIC
#define POLL()
#else
void tick(void);
#define POLL() tick()
#endif

u8 out[4];
u8 ticks;
u8 shared_total;

void accumulate(u8 amount) {
  shared_total += amount;
}

#ifdef JX_PIC
#int_timer0
#endif
void tick(void) {
  ticks++;
  accumulate(10);
}

void test_main(void) {
  ticks = 0;
  shared_total = 0;
  accumulate(1);
#ifdef JX_PIC
  JX_TIMER0_INTERRUPTS_ON();  /* timer 0 free-running, its interrupt and GIE on */
#endif
  while (ticks < 3)
    POLL();
#ifdef JX_PIC
  INTCON = 0;
#endif
  out[0] = ticks;
  out[1] = shared_total;
}
