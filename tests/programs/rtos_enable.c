/* Switching RTOS tasks off and on, and ending and restarting the scheduler. CONTROL disables
 * COUNTER in pass 2 and enables it again in pass 5; a disabled task is not entered, but it
 * resumes where it yielded. CONTROL ends the scheduler in pass 8; test_main then runs the
 * scheduler a second time, which starts every task afresh (enabled, from its top). */
#ifdef JX_PIC
#use delay(clock=4000000)
#use rtos(timer=2, minor_cycle=1ms)
#else
#define rtos_terminate() (terminated = 1)
#define rtos_disable(t) (counter_enabled = 0)
#define rtos_enable(t) (counter_enabled = 1)
u8 counter_enabled, counter_resume;
#endif

u8 out[48];
u8 halves, passes, restart, log_length, terminated;

void note(u8 value) {
  if (log_length < 40) out[8 + log_length] = value;
  log_length++;
}

#ifdef JX_PIC
#task(rate=1ms, max=100us)
void counter(void) {
  note(0x10 | halves);
  halves++;
  rtos_yield();
  note(0x20 | halves);
  halves++;
}
#else
void counter(void) {
  if (!counter_resume) {
    note(0x10 | halves);
    halves++;
    counter_resume = 1;
  } else {
    note(0x20 | halves);
    halves++;
    counter_resume = 0;
  }
}
#endif

#ifdef JX_PIC
#task(rate=1ms, max=100us)
#endif
void control(void) {
  note(0x80 | passes);
  if (passes == 2) rtos_disable(counter);
  if (passes == 5) rtos_enable(counter);
  passes++;
  if (passes == 8) rtos_terminate();
}

void test_main(void) {
  halves = log_length = 0;
  for (restart = 0; restart < 2; restart++) {
    passes = 0;
    terminated = 0;
#ifdef JX_PIC
    rtos_run();
#else
    counter_enabled = 1;
    counter_resume = 0;
    while (!terminated) {
      if (counter_enabled) counter();
      control();
    }
#endif
    note(0xF0 | restart);
  }
  out[0] = halves;
  out[1] = passes;
  out[2] = log_length;
}
