/* Main and the timer 0 handler both format numbers with sprintf, which keeps the place it
 * stores the next character at from one step of a format to the next: the handler's sprintf
 * must not come between the steps of main's. Main prints longs in hexadecimal (four calls of
 * the digit routine), the handler bytes in decimal. The handler works on its first 24
 * entries; on the host the wait loop runs it as often. Timer 0 overflows every 256 cycles,
 * sooner than the handler ends, so its next interrupt waits at every point main enables
 * interrupts again. */
#ifdef JX_PIC
#define POLL()
#define MAIN_FORMAT "%lx"
#define MAIN_VALUE(v) v
#define ISR_FORMAT "%u"
#else
void tick(void);
#define POLL() tick()
#define MAIN_FORMAT "%08lx"
#define MAIN_VALUE(v) (unsigned long)(v)
#define ISR_FORMAT "%u"
#endif

u8 out[8];
u8 ticks;
u8 n;
u32 mcrc, icrc;
u32 mv;
u8 iv;
char mtext[12];
char itext[6];

#define MIX(h, v) h = (h << 5 | h >> 27) ^ (v); h += 0x9E3779B9

#ifdef JX_PIC
#int_timer0
#endif
void tick(void) {
  u8 k;
  if (ticks < 24) {
    iv = iv + 37;
    sprintf(itext, ISR_FORMAT, iv);
    for (k = 0; itext[k] != 0; k++) MIX(icrc, (u8)itext[k]);
    ticks++;
  }
}

void test_main(void) {
  u8 k;
  ticks = 0;
  mcrc = 0;
  icrc = 0;
  mv = 0x0BADF00D;
  iv = 3;
#ifdef JX_PIC
  JX_TIMER0_INTERRUPTS_ON();
#endif
  for (n = 0; n < 8; n++) {
    sprintf(mtext, MAIN_FORMAT, MAIN_VALUE(mv));
    for (k = 0; mtext[k] != 0; k++) MIX(mcrc, (u8)mtext[k]);
    mv = mv * 3 + 0x1111;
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
