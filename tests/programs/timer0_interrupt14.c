/* Timer 0 interrupts on the 14-bit core: setup_timer_0 writes OPTION_REG's clock and prescaler
 * bits (the pull-up and edge bits kept), enable_interrupts with INT_TIMER0 and GLOBAL, the
 * handler counting ticks, disable_interrupts and clear_interrupt; then TMR0 through set_timer0
 * and get_timer0 (8 bits) while the timer counts instruction cycles slowly; setup_counters. On
 * the host the wait loop runs the handler itself. */
// part: 16F877A 16F887
#ifdef JX_PIC
#byte TMR0 = 0x01
#define POLL()
#else
void tick(void);
#define POLL() tick()
#define OPTION_REG JX_SFR(0x81)
#define INTCON JX_SFR(0x0B)
#define TMR0 JX_SFR(0x01)
#endif

u8 out[10];
u8 ticks;

#ifdef JX_PIC
#int_timer0
#endif
void tick(void) {
  ticks++;
  if (ticks == 2) output_toggle(PIN_B1);
}

void test_main(void) {
  u8 t;
  ticks = 0;
  port_b_pullups(TRUE);
  setup_timer_0(T0_INTERNAL | T0_DIV_1);
  out[0] = OPTION_REG;
  enable_interrupts(INT_TIMER0);
  enable_interrupts(GLOBAL);
  out[1] = INTCON & 0xE0;
  while (ticks < 4)
    POLL();
  disable_interrupts(GLOBAL);
  disable_interrupts(INT_TIMER0);
  clear_interrupt(INT_TIMER0);
  out[2] = INTCON & 0xFC;
  out[3] = ticks >= 4;
  setup_timer_0(T0_INTERNAL | T0_DIV_256);
  out[4] = OPTION_REG;
  set_timer0(0x34);
  t = get_timer0();
  out[5] = t - 0x34 < 2;
  set_rtcc(0x80);
  t = get_rtcc();
  out[6] = t - 0x80 < 2;
  out[7] = input_state(PIN_B1);
  /* setup_counters: the clock and prescaler bits together, the watchdog cleared on the way. */
  setup_counters(T0_INTERNAL, T0_DIV_4);
  out[8] = OPTION_REG;
  setup_counters(T0_EXT_RISING, T0_DIV_1);
  out[9] = OPTION_REG;
}
