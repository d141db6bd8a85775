/* The restart cause at power-up, and the watchdog waking the PIC16F887 from sleep: setup_wdt
 * switches the watchdog on through WDTCON (its prescaler with it), sleep stops until it runs
 * out, restart_cause tells the wake-up from STATUS's TO and PD. */
// part: 16F887
#ifdef JX_PIC
#byte WDTCON = 0x105
#else
#define WDTCON JX_SFR(0x105)
#endif

u8 out[8];

void test_main(void) {
  out[0] = restart_cause();
  out[1] = restart_cause() == CAUSE_POWER_UP;
  restart_wdt();
  setup_wdt(WDT_ON | WDT_DIV_512);
  out[2] = WDTCON & 0x01;       /* gpsim keeps only SWDTEN of WDTCON */
  sleep();
  setup_wdt(WDT_OFF);
  out[3] = restart_cause();
  out[4] = out[3] == CAUSE_WDT_WAKE;
  restart_wdt();
  out[5] = restart_cause();
  out[6] = WDTCON & 0x01;
}
