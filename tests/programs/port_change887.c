/* The port-change interrupt of the PIC16F887: enable_interrupts(INT_RB) sets RBIE and every
 * pin's bit of IOCB (the part interrupts only for the pins set there), the handler counts the
 * edges gpsim drives on RB4 (reading PORTB ends each mismatch); disable_interrupts clears RBIE
 * and IOCB, clear_interrupt the flag. On the host the wait loop runs the handler itself. */
// part: 16F887
// gpsim: stimulus asynchronous_stimulus
// gpsim: initial_state 0
// gpsim: start_cycle 0
// gpsim: { 20000, 1, 40000, 0, 60000, 1, 80000, 0 }
// gpsim: name rb4_edges
// gpsim: end
// gpsim: node rb4
// gpsim: attach rb4 rb4_edges portb4
#ifdef JX_PIC
#byte PORTB = 0x06
#byte IOCB = 0x96
#define POLL()
#else
void change(void);
#define POLL() change()
#define PORTB JX_SFR(0x06)
#define IOCB JX_SFR(0x96)
#define INTCON JX_SFR(0x0B)
#endif

u8 out[8];
u8 changes;
u8 level;

#ifdef JX_PIC
#int_rb
#endif
void change(void) {
  level = PORTB;
  changes++;
}

void test_main(void) {
  changes = 0;
  set_tris_b(0xFF);
  level = PORTB;
  clear_interrupt(INT_RB);
  enable_interrupts(INT_RB);
  enable_interrupts(GLOBAL);
  out[0] = IOCB;
  out[1] = INTCON & 0xC8;
  while (changes < 3)
    POLL();
  disable_interrupts(GLOBAL);
  out[2] = changes >= 3;
  disable_interrupts(INT_RB);
  out[3] = IOCB;
  out[4] = INTCON & 0x08;
  clear_interrupt(INT_RB);
  out[5] = INTCON & 0x01;
}
