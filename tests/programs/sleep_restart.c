/* The restart cause at power-up, and the watchdog waking the part from sleep: setup_wdt
 * switches the watchdog on, sleep stops until it runs out, restart_cause tells the wake-up. */
#ifdef JX_PIC
#fuses WDT1
#endif

u8 out[6];

void test_main(void) {
  out[0] = restart_cause();
  out[1] = restart_cause() == CAUSE_POWER_UP;
  restart_wdt();
  setup_wdt(WDT_ON);
  sleep();
  setup_wdt(WDT_OFF);
  out[2] = restart_cause();
  out[3] = out[2] == CAUSE_WDT_WAKE;
  restart_wdt();
  out[4] = restart_cause();
}
