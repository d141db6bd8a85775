/* Waiting RTOS tasks: WAITER awaits a condition on a counter that TICKER raises, then takes a
 * semaphore that TICKER signals every other run. While a condition or the semaphore is not
 * there the waiter goes back to the scheduler and tests again each time it is due, without
 * running the code before the wait again. STOPPER ends the scheduler after twenty passes. The
 * host replays the passes with the waiter's resume point as a state. */
#ifdef JX_PIC
#use delay(clock=4000000)
#use rtos(timer=2, minor_cycle=1ms)
#else
#define rtos_terminate() (terminated = 1)
#define rtos_signal(s) ((s)++)
#endif

u8 out[48];
u8 ticks, limit, sem, wakes, takes, starts, passes, log_length, terminated;

void note(u8 value) {
  if (log_length < 36) out[8 + log_length] = value;
  log_length++;
}

#ifdef JX_PIC
#task(rate=1ms, max=100us)
void waiter(void) {
  starts++;
  rtos_await(ticks >= limit);
  wakes++;
  note(0x40 | ticks);
  limit += 3;
  rtos_wait(sem);
  takes++;
  note(0x80 | ticks);
}
#else
/* 0: at the start, 1: waiting for the condition, 2: waiting for the semaphore. */
u8 waiter_state;
void waiter(void) {
  if (waiter_state == 0) {
    starts++;
    waiter_state = 1;
  }
  if (waiter_state == 1) {
    if (!(ticks >= limit)) return;
    wakes++;
    note(0x40 | ticks);
    limit += 3;
    waiter_state = 2;
  }
  if (sem == 0) return;
  sem--;
  takes++;
  note(0x80 | ticks);
  waiter_state = 0;
}
#endif

#ifdef JX_PIC
#task(rate=2ms, max=100us)
#endif
void ticker(void) {
  ticks++;
  if (ticks & 1) rtos_signal(sem);
}

#ifdef JX_PIC
#task(rate=1ms, max=100us)
#endif
void stopper(void) {
  passes++;
  if (passes == 20) rtos_terminate();
}

void test_main(void) {
  ticks = sem = wakes = takes = starts = passes = log_length = terminated = 0;
  limit = 2;
#ifdef JX_PIC
  rtos_run();
#else
  waiter_state = 0;
  for (unsigned pass = 0; !terminated; pass++) {
    waiter();
    if (pass % 2 == 0) ticker();
    stopper();
  }
#endif
  out[0] = ticks;
  out[1] = sem;
  out[2] = wakes;
  out[3] = takes;
  out[4] = starts;
  out[5] = limit;
  out[6] = log_length;
}
