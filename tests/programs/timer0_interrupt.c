/* Timer 0 interrupts enabled with the built-ins: setup_timer_0, enable_interrupts with the
 * timer's level and GLOBAL, the handler counting ticks, disable_interrupts and clear_interrupt;
 * then the timer's register through set_timer0 and get_timer0 while it is stopped. On the host
 * the wait loop runs the handler itself. */
#ifdef JX_PIC
#byte T0CON = 0xFD5
#byte INTCON = 0xFF2
#define POLL()
#else
void tick(void);
#define POLL() tick()
#define T0CON JX_SFR(0xFD5)
#define INTCON JX_SFR(0xFF2)
#endif

u8 out[12];
u8 ticks;

#ifdef JX_PIC
#int_timer0
#endif
void tick(void) {
  ticks++;
  if (ticks == 2) output_toggle(PIN_B1);
}

void test_main(void) {
  u16 t;
  ticks = 0;
  setup_timer_0(T0_INTERNAL | T0_DIV_1 | T0_8_BIT);
  out[0] = T0CON;
  enable_interrupts(INT_TIMER0);
  enable_interrupts(GLOBAL);
  out[1] = INTCON & 0xE0;
  while (ticks < 4)
    POLL();
  disable_interrupts(GLOBAL);
  disable_interrupts(INT_TIMER0);
  clear_interrupt(INT_TIMER0);
  out[2] = INTCON;
  out[3] = ticks >= 4;
  setup_timer_0(T0_OFF | T0_DIV_8);
  out[4] = T0CON;
  set_timer0(0x1234);
  t = get_timer0();
  out[5] = make8(t, 0);
  out[6] = make8(t, 1);
  set_rtcc(0x80);
  t = get_rtcc();
  out[7] = make8(t, 0);
  out[8] = make8(t, 1);
  out[9] = input_state(PIN_B1);
}
