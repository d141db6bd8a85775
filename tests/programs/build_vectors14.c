/* #BUILD moves the reset code and the interrupt dispatcher on the 14-bit core (word addresses):
 * a loader at the hardware vectors (#ROM jumps standing in for it) goes on to words 0x200
 * and 0x204, and the timer 0 interrupt reaches its handler through the moved dispatcher. On the
 * host the wait loop runs the handler itself. */
// part: 16F877A 16F887
#ifdef JX_PIC
#build(reset=0x200, interrupt=0x204)
#rom 0 = {0x2A00, 0, 0, 0, 0x2A04}
#define POLL()
#else
void tick(void);
#define POLL() tick()
#endif

u8 out[3];
u8 ticks;

#ifdef JX_PIC
#int_timer0
#endif
void tick(void) {
  ticks++;
}

void test_main(void) {
  ticks = 0;
  out[0] = 0x11;
  setup_timer_0(T0_INTERNAL | T0_DIV_1);
  enable_interrupts(INT_TIMER0);
  enable_interrupts(GLOBAL);
  while (ticks < 3)
    POLL();
  disable_interrupts(GLOBAL);
  out[1] = ticks >= 3;
  out[2] = 0x22;
}
