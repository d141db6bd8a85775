/* Timers 1-3 and the CCP units: the control registers setup_timer_1/2/3 and setup_ccp1/2
 * write, the CCP pins' directions, set_timerN and get_timerN, the timers counting while on and
 * standing while off, a compare match of CCP1 setting its pin and flag, and the PWM duty registers after set_pwm1_duty and set_pwm2_duty with
 * constant, byte, word and computed duties (CCP2's compare match and PWM output are left out:
 * gpsim's PIC18F452 does not model that unit's pin). Counts are compared by range: the cycles a waiting
 * loop takes differ between optimizer levels (on the host the loop advances the timers). */
#ifdef JX_PIC
#byte T1CON = 0xFCD
#byte T2CON = 0xFCA
#byte PR2 = 0xFCB
#byte T3CON = 0xFB1
#byte CCP1CON = 0xFBD
#byte CCPR1L = 0xFBE
#byte CCPR1H = 0xFBF
#byte CCP2CON = 0xFBA
#byte CCPR2L = 0xFBB
#byte TRISC = 0xF94
#byte PORTC = 0xF82
#byte PIR1 = 0xF9E
#else
#define T1CON JX_SFR(0xFCD)
#define T2CON JX_SFR(0xFCA)
#define PR2 JX_SFR(0xFCB)
#define T3CON JX_SFR(0xFB1)
#define CCP1CON JX_SFR(0xFBD)
#define CCPR1L JX_SFR(0xFBE)
#define CCPR1H JX_SFR(0xFBF)
#define CCP2CON JX_SFR(0xFBA)
#define CCPR2L JX_SFR(0xFBB)
#define TRISC JX_SFR(0xF94)
#define PORTC jx_port(0xF82)
#define PIR1 JX_SFR(0xF9E)
#endif

u8 out[48];
u8 n;
u8 spin;

void record(u8 v) { out[n++] = v; }

/* About 10 instruction cycles a step. */
void wait(u8 steps) {
#ifdef JX_PIC
  for (spin = 0; spin < steps; spin++)
    ;
#else
  jx_host_elapse(steps * 10u);
#endif
}

void test_main(void) {
  u16 t, t2, duty;
  u8 small;
  n = 0;
  /* Timer 1: the mode, a value set and read back, counting and standing. */
  setup_timer_1(T1_INTERNAL | T1_DIV_BY_1);
  record(T1CON);
  set_timer1(0x1234);
  t = get_timer1();
  record(make8(t, 1));
  record(make8(t, 0) - 0x34 < 16);
  set_timer1(0);
  wait(50);
  t = get_timer1();
  record(t >= 150 && t < 1500);
  setup_timer_1(T1_INTERNAL | T1_DIV_BY_8);
  set_timer1(0);
  wait(80);
  t = get_timer1();
  record(t >= 30 && t < 300);
  setup_timer_1(T1_DISABLED);
  record(T1CON);
  t = get_timer1();
  wait(20);
  t2 = get_timer1();
  record(t == t2);
  /* Timer 3 and timer 2. */
  setup_timer_3(T3_INTERNAL | T3_DIV_BY_2);
  record(T3CON);
  set_timer3(0xFF00);
  record(make8(get_timer3(), 1));
  setup_timer_2(T2_DIV_BY_4, 0xC0, 2);
  record(T2CON);
  record(PR2);
  set_timer2(0);
  wait(30);
  small = get_timer2();
  record(small > 10 && small <= 0xC0);
  setup_timer_2(T2_DISABLED, 0xC0, 16);
  record(T2CON);
  /* A compare match on timer 1 sets the CCP1 pin and flag. */
  CCPR1H = 0;
  CCPR1L = 0x80;
  clear_interrupt(INT_CCP1);
  setup_ccp1(CCP_COMPARE_SET_ON_MATCH);
  record(CCP1CON);
  record(TRISC & 0x04);
  record(PORTC & 0x04);
  setup_timer_1(T1_INTERNAL | T1_DIV_BY_1);
  set_timer1(0);
  wait(60);
  record(PORTC & 0x04);
  record(PIR1 & 0x04);
  /* Capture: the pin an input, the unit cleared first. */
  setup_ccp1(CCP_CAPTURE_RE);
  record(CCP1CON);
  record(TRISC & 0x04);
  /* The units' timer choice: gpsim keeps no T3CCP bits in T3CON (bits 6 and 3), so only the
   * rest of the register is compared here; the handler tests check the bits themselves. */
  setup_ccp2(CCP_COMPARE_INT | CCP_USE_TIMER3);
  record(T3CON & 0xB7);
  record(CCP2CON);
  record(TRISC & 0x02);
  setup_ccp1(CCP_PWM | CCP_USE_TIMER3);
  record(T3CON & 0xB7);
  setup_ccp2(CCP_OFF);
  record(T3CON & 0xB7);
  record(CCP2CON);
  /* PWM: the pin an output driven low; the duty's bits in CCPR1L and CCP1CON<5:4>. */
  setup_timer_2(T2_DIV_BY_16, 0xFF, 1);
  setup_ccp1(CCP_PWM);
  record(CCP1CON);
  record(TRISC & 0x04);
  set_pwm1_duty(0x155);
  record(CCPR1L);
  record(CCP1CON);
  small = 0x40;
  set_pwm1_duty(small);
  record(CCPR1L);
  record(CCP1CON);
  duty = 0x2C6;
  set_pwm1_duty(duty);
  record(CCPR1L);
  record(CCP1CON);
  record(make8(duty, 0));
  record(make8(duty, 1));
  set_pwm1_duty(duty + 1);
  record(CCPR1L);
  record(CCP1CON);
  /* CCP2's duty registers with the unit off: gpsim's PIC18F452 has no CCP2 pin and stops when
   * the unit runs in PWM or compare mode. */
  setup_ccp2(CCP_OFF);
  set_pwm2_duty(513);
  record(CCPR2L);
  record(CCP2CON);
}
