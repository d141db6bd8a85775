/* The restart cause at power-up, and the watchdog waking the PIC16F877A from sleep: the part's
 * watchdog runs by its fuse, setup_wdt gives it the prescaler (OPTION_REG's PSA and PS bits,
 * timer 0's bits kept): the 18 ms period for the sleep, the longest afterwards so that it does
 * not run out before the program ends. restart_cause tells the wake-up from STATUS's TO and PD;
 * setup_wdt clears the watchdog while it moves the prescaler, which sets both again. */
// part: 16F877A
#ifdef JX_PIC
#fuses WDT
#else
#define OPTION_REG JX_SFR(0x81)
#endif

u8 out[8];

void test_main(void) {
#ifndef JX_PIC
  jx_wdt_on = 1;
#endif
  out[0] = restart_cause();
  out[1] = restart_cause() == CAUSE_POWER_UP;
  setup_timer_0(T0_INTERNAL | T0_DIV_1);
  restart_wdt();
  setup_wdt(WDT_18MS);
  out[2] = OPTION_REG;
  sleep();
  out[4] = restart_cause();
  out[5] = out[4] == CAUSE_WDT_WAKE;
  setup_wdt(WDT_2304MS);        /* clears the watchdog on the way (CLRWDT) */
  out[3] = OPTION_REG;
  out[6] = restart_cause();
}
