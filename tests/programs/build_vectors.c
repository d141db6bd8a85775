/* #BUILD moves the reset code and the interrupt dispatcher: a loader at the hardware vectors
 * (two #ROM jumps standing in for it) goes on to word 0x200 (byte 0x400) and word 0x204, and
 * the timer 0 interrupt reaches its handler through the moved dispatcher. On the host the wait
 * loop runs the handler itself. */
// part: 18F452
#ifdef JX_PIC
#build(reset=0x400, interrupt=0x408)
#rom 0 = {0xEF00, 0xF002}
#rom 8 = {0xEF04, 0xF002}
#byte T0CON = 0xFD5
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
  setup_timer_0(T0_INTERNAL | T0_DIV_1 | T0_8_BIT);
  enable_interrupts(INT_TIMER0);
  enable_interrupts(GLOBAL);
  while (ticks < 3)
    POLL();
  disable_interrupts(GLOBAL);
  out[1] = ticks >= 3;
  out[2] = 0x22;
}
