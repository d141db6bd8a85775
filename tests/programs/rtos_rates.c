/* Three RTOS tasks of different rates, ticked by timer 2 at a 1 ms minor cycle (4 MHz). The
 * schedule places FAST (1 ms) and MID (2 ms) in cycle 0 and SLOW (4 ms) in cycle 1, the
 * least loaded of its four; each task's cycle counter starts so that it reaches the task's
 * cycles per run in the cycle the schedule placed it in, so in pass k FAST runs every time, MID
 * when k % 2 == 0 and SLOW when k % 4 == 1, as the symbol file's schedule report shows. FAST ends the scheduler on its twelfth run. The log holds
 * the order in which the tasks ran; the host replays the same passes. */
#ifdef JX_PIC
#use delay(clock=4000000)
#use rtos(timer=2)
#else
#define rtos_terminate() (terminated = 1)
#endif

u8 out[40];
u8 fast_runs, mid_runs, slow_runs, log_length, terminated;

void note(u8 task) {
  if (log_length < 32) out[8 + log_length] = task;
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
  slow_runs++;
  note(3);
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
