/* Three RTOS tasks of different rates ticked by timer 0 at a 1 ms minor cycle (4 MHz), the
 * timer the 12-bit parts have: there the scheduler clears the timer at each tick and reads it
 * until it has counted one minor cycle. FAST (1 ms) runs in every pass, MID (2 ms) when
 * pass % 2 == 0 and SLOW (4 ms) when pass % 4 == 1, the cycles the schedule report names; FAST ends the scheduler on its twelfth run
 * and SLOW gives up the processor in the middle of each run, going on in its next one. The log holds the order of the first twelve
 * runs; the host replays the same passes. */
#ifdef JX_PIC
#use delay(clock=4000000)
#use rtos(timer=0)
#else
#define rtos_terminate() (terminated = 1)
#endif

u8 out[16];
u8 fast_runs, mid_runs, slow_runs, log_length, terminated;

void note(u8 task) {
  if (log_length < 12) out[4 + log_length] = task;
  log_length++;
}

#ifdef JX_PIC
#task(rate=1ms, max=100us)
#endif
void fast(void) {
  fast_runs++;
  note(1);
  if (fast_runs == 12) rtos_terminate();
}

#ifdef JX_PIC
#task(rate=2ms, max=300us)
#endif
void mid(void) {
  mid_runs++;
  note(2);
}

#ifdef JX_PIC
#task(rate=4ms, max=200us)
#endif
void slow(void) {
#ifdef JX_PIC
  slow_runs++;
  rtos_yield();
  note(3);
#else
  /* The run that yielded goes on after the yield in the task's next run. */
  static u8 yielded;
  if (!yielded) {
    slow_runs++;
    yielded = 1;
    return;
  }
  yielded = 0;
  note(3);
#endif
}

void test_main(void) {
  fast_runs = mid_runs = slow_runs = log_length = terminated = 0;
#ifdef JX_PIC
  rtos_run();
#else
  for (unsigned pass = 0; !terminated; pass++) {
    fast();
    if (terminated) break;
    if (pass % 2 == 0) mid();
    if (pass % 4 == 1) slow();
  }
#endif
  out[0] = fast_runs;
  out[1] = mid_runs;
  out[2] = slow_runs;
  out[3] = log_length;
}
