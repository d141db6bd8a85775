/* RTOS statistics: SLOW overruns its 1 ms minor cycle on its third run (it waits for the
 * timer's tick itself, so it returns just after the tick whatever the optimizer made of it).
 * CHECKER, after it in the same pass, sees the overrun:
 * RTOS_OVERRUN() of any task gives 1, RTOS_OVERRUN(slow) gives 1 and clears the flag, a second
 * call gives 0; CHECKER, which ran late in that pass too, keeps its own flag. RTOS_STATS hands out the ticks spent in SLOW, its shortest and longest run and
 * the 100-ns units per timer tick (4 MHz, prescale 4: 40). */
#ifdef JX_PIC
#use delay(clock=4000000)
#use rtos(timer=2, minor_cycle=1ms, statistics)
#ifdef __JXH__
#bit TMR2IF = 0xF9E.1
#else
#bit TMR2IF = 0x0C.1
#endif
#else
#define TMR2IF 1
#define rtos_terminate() (terminated = 1)
#endif

u8 out[40];
u8 runs, checks, log_length, terminated;
u16 spin;
u8 stats[10];

void note(u8 value) {
  if (log_length < 30) out[8 + log_length] = value;
  log_length++;
}

#ifdef JX_PIC
#task(rate=1ms, max=500us)
#endif
void slow(void) {
  runs++;
  if (runs == 3) {
    spin++;
    while (!TMR2IF) spin++;
  }
}

#ifdef JX_PIC
#task(rate=1ms, max=100us)
void checker(void) {
  u8 any, first, second;
  checks++;
  any = rtos_overrun();
  first = rtos_overrun(slow);
  second = rtos_overrun(slow);
  note(any | (first << 1) | (second << 2));
  if (checks == 5) {
    rtos_stats(slow, stats);
    rtos_terminate();
  }
}
#else
void checker(void) {
  checks++;
  /* CHECKER itself returns after the tick in the pass of the long run, so from then on its
   * own flag (never cleared) makes RTOS_OVERRUN() of any task give 1. */
  note(runs == 3 ? 3 : runs > 3 ? 1 : 0);
  if (checks == 5) {
    /* What the host knows of the target's timing: the run lengths are in ticks. */
    stats[8] = 40;
    stats[9] = 0;
    rtos_terminate();
  }
}
#endif

void test_main(void) {
  u16 shortest, longest;
  u32 total;
  runs = checks = log_length = terminated = 0;
  spin = 0;
#ifdef JX_PIC
  rtos_run();
#else
  while (!terminated) {
    slow();
    checker();
  }
#endif
  total = make32(stats[3], stats[2], stats[1], stats[0]);
  shortest = make16(stats[5], stats[4]);
  longest = make16(stats[7], stats[6]);
  out[0] = runs;
  out[1] = checks;
  out[2] = shortest <= longest;
  out[3] = total >= longest;
  out[4] = stats[8];
  out[5] = stats[9];
  out[6] = spin != 0;
}
