/* Main and the timer 0 handler take 32-bit remainders with the same library routine, which
 * leaves the remainder in its own RAM: main must have read all four bytes before the handler
 * can call the routine again. The handler works on its first 24 entries; on the host the wait
 * loop runs it as often. Timer 0 overflows every 256 cycles, sooner than the handler ends, so
 * its next interrupt waits at every point main enables interrupts again. */
#ifdef JX_PIC
#define POLL()
#else
void tick(void);
#define POLL() tick()
#endif

u8 out[8];
u8 ticks;
u8 n;
u32 mcrc, icrc;
u32 ma, mb;
u32 ia, ib;

#define MIX(h, v) h = (h << 5 | h >> 27) ^ (v); h += 0x9E3779B9

#ifdef JX_PIC
#int_timer0
#endif
void tick(void) {
  u32 r;
  if (ticks < 24) {
    ia = ia + 0x01234567;
    ib = (ia & 0x1F) + 3;
    r = ia % ib;
    MIX(icrc, r);
    ticks++;
  }
}

void test_main(void) {
  u32 r;
  ticks = 0;
  mcrc = 0;
  icrc = 0;
  ma = 123457;
  ia = 77;
#ifdef JX_PIC
  JX_TIMER0_INTERRUPTS_ON();
#endif
  for (n = 0; n < 24; n++) {
    ma = ma + 0x00035171;
    mb = (ma & 0x3F) + 2;
    r = ma % mb;
    MIX(mcrc, r);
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
