/* Main and the timer 0 handler both write and read the data EEPROM, each its own bytes: the
 * address, the data and the write enable a built-in loads must stay as it loaded them until
 * its write has started or its read is done, whatever the handler does with the same
 * registers in between. The handler sets the timer to overflow again at once, so that it runs
 * after every instruction main gets to run, and writes and reads on its first 400 entries; on
 * the host the wait loop runs it as often. Each side writes all eight of its bytes. */
#ifdef JX_PIC
#define POLL()
#else
void tick(void);
#define POLL() tick()
#endif

u8 out[14];
u16 ticks;
u8 n;
u8 ma, mv;
u8 ia, iv;
u8 misses;

#ifdef JX_PIC
#int_timer0
#endif
void tick(void) {
  if (ticks < 400) {
    ia = ia + 5;
    iv = iv + 29;
    write_eeprom(16 + (ia & 7), iv);
    if (read_eeprom(16 + (ia & 7)) != iv) misses |= 0x80;
    ticks++;
    set_timer0(0xF0);
  }
}

void test_main(void) {
  u8 k;
  ticks = 0;
  misses = 0;
  ma = 0;
  mv = 0x40;
  ia = 0;
  iv = 0x90;
#ifdef JX_PIC
  JX_TIMER0_INTERRUPTS_ON();
  set_timer0(0xF0);
#endif
  for (n = 0; n < 8; n++) {
    ma = ma + 3;
    mv = mv + 17;
    write_eeprom(ma & 7, mv);
    if (read_eeprom(ma & 7) != mv) misses++;
  }
  while (ticks < 400)
    POLL();
#ifdef JX_PIC
  INTCON = 0;
#endif
  out[0] = misses;
  for (k = 0; k < 8; k++) out[k + 1] = read_eeprom(k) ^ read_eeprom(16 + k);
  out[9] = read_eeprom(ma & 7);
  out[10] = read_eeprom(16 + (ia & 7));
  out[11] = make8(ticks, 0);
  out[12] = ma;
  out[13] = ia;
}
