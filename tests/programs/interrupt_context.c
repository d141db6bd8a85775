/* A timer 0 handler that does long and word arithmetic, calls a function with a long result and
 * stores through a pointer, while main does the same kinds of work between interrupts: the
 * handler must leave main's scratch bytes, W, STATUS and FSR0 as it found them. On the host
 * the wait loop runs the handler itself. */
#ifdef JX_PIC
#define POLL()
#else
void tick(void);
#define POLL() tick()
#endif

u8 out[8];
u8 ticks;
u32 isr_acc;
u16 isr_w;
u8 *isr_p;
u8 isr_buf[4];

u32 mixl(u32 a, u16 b) {
  return (a << 3) ^ b;
}

#ifdef JX_PIC
#int_timer0
#endif
void tick(void) {
  u16 t;
  ticks++;
  t = isr_w + 0x0301;
  isr_w = t ^ (t >> 3);
  isr_acc = mixl(isr_acc + isr_w, t) + 0x01010101;
  isr_p = &isr_buf[ticks & 3];
  *isr_p += ticks;
}

void test_main(void) {
  u32 a = 1;
  u32 b;
  u16 w = 7;
  u16 v;
  u8 bad = 0;
  u8 i;
  u8 *p;
  u8 loc[4];

  ticks = 0;
  isr_acc = 0x1234;
  isr_w = 0x55;
#ifdef JX_PIC
  JX_TIMER0_INTERRUPTS_ON();  /* timer 0 free-running, its interrupt and GIE on */
#endif
  while (ticks < 40) {
    for (i = 0; i < 4; i++) {
      a = a * 1 + 0x00012345;
      b = (a << 4) - a;
      if (b != (a << 4) - a) bad++;
      v = w + 0x1111;
      w = v ^ (v >> 2);
      if ((u16)(w ^ (v >> 2)) != v) bad++;
      p = &loc[i];
      *p = i + 1;
      if (loc[i] != i + 1) bad++;
      if (*p + a != (u8)(i + 1) + a) bad++;
    }
    POLL();
  }
#ifdef JX_PIC
  INTCON = 0;
#endif
  out[0] = bad;
  out[1] = ticks >= 40;
}
