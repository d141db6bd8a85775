/* Timers 1 and 2 and the CCP units on the 14-bit core: the control registers setup_timer_1,
 * setup_timer_2 and setup_ccp1/2 write, the CCP pins' directions, set_timerN and get_timerN
 * (timer 1's two bytes read consistently), the timers counting while on and standing while off,
 * a compare match of CCP1 and of CCP2 setting the pin and the flag, and the PWM duty registers
 * after set_pwm1_duty and set_pwm2_duty with constant, byte, word and computed duties. Counts are
 * compared by range: the cycles a waiting loop takes differ between optimizer levels (on the
 * host the loop advances the timers). */
// part: 16F877A 16F887
#ifdef JX_PIC
#byte T1CON = 0x10
#byte T2CON = 0x12
#byte PR2 = 0x92
#byte CCP1CON = 0x17
#byte CCPR1L = 0x15
#byte CCPR1H = 0x16
#byte CCP2CON = 0x1D
#byte CCPR2L = 0x1B
#byte CCPR2H = 0x1C
#byte TRISC = 0x87
#byte PORTC = 0x07
#byte PIR1 = 0x0C
#byte PIR2 = 0x0D
#else
#define T1CON JX_SFR(0x10)
#define T2CON JX_SFR(0x12)
#define PR2 JX_SFR(0x92)
#define CCP1CON JX_SFR(0x17)
#define CCPR1L JX_SFR(0x15)
#define CCPR1H JX_SFR(0x16)
#define CCP2CON JX_SFR(0x1D)
#define CCPR2L JX_SFR(0x1B)
#define CCPR2H JX_SFR(0x1C)
#define TRISC JX_SFR(0x87)
#define PORTC jx_port(0x07)
#define PIR1 JX_SFR(0x0C)
#define PIR2 JX_SFR(0x0D)
#endif

u8 out[56];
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
  set_timer1(0x12F8);
  t = get_timer1();
  record(make8(t, 1));
  record(make8(t, 0) - 0xF8 < 16);
  set_timer1(0x00FC);           /* the low byte carries into the high byte while it is read */
  wait(3);
  t = get_timer1();
  record(t >= 0x100 && t < 0x180);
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
  /* Timer 2. */
  setup_timer_2(T2_DIV_BY_4, 0xC0, 2);
  record(T2CON);
  record(PR2);
  set_timer2(0);
  wait(30);
  small = get_timer2();
  record(small > 10 && small <= 0xC0);
  small = 16;
  setup_timer_2(T2_DISABLED, 0xC0, small);
  record(T2CON);
  /* Compare matches on timer 1 set the CCP1 pin (RC2) and flag, and CCP2's (RC1). */
  CCPR1H = 0;
  CCPR1L = 0x80;
  CCPR2H = 0;
  CCPR2L = 0xA0;
  clear_interrupt(INT_CCP1);
  clear_interrupt(INT_CCP2);
  setup_ccp1(CCP_COMPARE_SET_ON_MATCH);
  setup_ccp2(CCP_COMPARE_CLR_ON_MATCH);
  record(CCP1CON);
  record(CCP2CON);
  record(TRISC & 0x06);
  record(PORTC & 0x06);
  setup_timer_1(T1_INTERNAL | T1_DIV_BY_1);
  set_timer1(0);
  wait(60);
  record(PORTC & 0x06);
  record(PIR1 & 0x04);
  record(PIR2 & 0x01);
  /* Capture: the pin an input, the unit cleared first. */
  setup_ccp1(CCP_CAPTURE_RE);
  record(CCP1CON);
  record(TRISC & 0x04);
  setup_ccp2(CCP_COMPARE_INT);
  record(CCP2CON);
  record(TRISC & 0x02);
  setup_ccp2(CCP_OFF);
  record(CCP2CON);
  /* PWM: the pin an output driven low; the duty's bits in CCPRxL and CCPxCON<5:4>. */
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
  setup_ccp2(CCP_PWM);
  record(CCP2CON);
  record(TRISC & 0x02);
  set_pwm2_duty(513);
  record(CCPR2L);
  record(CCP2CON);
  duty = 0x3FF;
  set_pwm2_duty(duty);
  record(CCPR2L);
  record(CCP2CON);
  setup_ccp2(CCP_OFF);
  setup_ccp1(CCP_OFF);
  record(CCP1CON);
}
