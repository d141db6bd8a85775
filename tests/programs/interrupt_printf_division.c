/* Main prints long numbers through printf to a function of its own while the timer 0 handler
 * divides longs: the printing routine takes each digit as the remainder of the division
 * routine both use, from that routine's own RAM. The handler works on its first 24 entries; on
 * the host the wait loop runs it as often. Timer 0 overflows every 256 cycles, sooner than the
 * handler ends, so its next interrupt waits at every point main enables interrupts again. */
#ifdef JX_PIC
#define POLL()
#define PRINT_LU(v) printf(put, "%lu ", v)
#else
void tick(void);
#define POLL() tick()
#define PRINT_LU(v)                                  \
  do {                                               \
    char text_[16];                                  \
    u8 k_;                                           \
    sprintf(text_, "%lu ", (unsigned long)(v));      \
    for (k_ = 0; text_[k_] != 0; k_++) put(text_[k_]); \
  } while (0)
#endif

u8 out[8];
u8 ticks;
u8 n;
u32 mcrc, icrc;
u32 mv;
u32 iv;

#define MIX(h, v) h = (h << 5 | h >> 27) ^ (v); h += 0x9E3779B9

void put(char c) {
  MIX(mcrc, (u8)c);
}

#ifdef JX_PIC
#int_timer0
#endif
void tick(void) {
  u32 q;
  if (ticks < 24) {
    iv = iv + 0x01234567;
    q = iv / 7;
    MIX(icrc, q);
    ticks++;
  }
}

void test_main(void) {
  ticks = 0;
  mcrc = 0;
  icrc = 0;
  mv = 4000000000;
  iv = 5;
#ifdef JX_PIC
  JX_TIMER0_INTERRUPTS_ON();
#endif
  for (n = 0; n < 6; n++) {
    PRINT_LU(mv);
    mv = mv - 0x1234567;
  }
  while (ticks < 24)
    POLL();
#ifdef JX_PIC
  INTCON = 0;
#endif
  out[0] = make8(mcrc, 0);
  out[1] = make8(mcrc, 1);
  out[2] = make8(mcrc, 2);
  out[3] = make8(mcrc, 3);
  out[4] = make8(icrc, 0);
  out[5] = make8(icrc, 1);
  out[6] = make8(icrc, 2);
  out[7] = make8(icrc, 3);
}
