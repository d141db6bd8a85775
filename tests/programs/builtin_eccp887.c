/* The PIC16F887's enhanced CCP unit: setup_ccp1 writes CCP1CON (PWM mode and output
 * configuration), ECCPAS (shutdown sources and pin states, from the mode's third byte) and
 * PWM1CON (restart, from its fourth byte); a plain mode clears both; set_pwm1_duty fills CCPR1L
 * and CCP1CON<5:4>. */
// part: 16F887
#ifdef JX_PIC
#byte CCP1CON = 0x17
#byte CCPR1L = 0x15
#byte PWM1CON = 0x9B
#byte ECCPAS = 0x9C
#byte TRISC = 0x87
#else
#define CCP1CON JX_SFR(0x17)
#define CCPR1L JX_SFR(0x15)
#define PWM1CON JX_SFR(0x9B)
#define ECCPAS JX_SFR(0x9C)
#define TRISC JX_SFR(0x87)
#endif

u8 out[12];
u8 n;

void record(u8 v) { out[n++] = v; }

void test_main(void) {
  n = 0;
  setup_timer_2(T2_DIV_BY_1, 0x3F, 1);
  setup_ccp1(CCP_PWM | CCP_PWM_HALF_BRIDGE | CCP_SHUTDOWN_ON_INT0 | CCP_SHUTDOWN_AC_H |
             CCP_PWM_AUTO_RESTART);
  record(CCP1CON);
  record(ECCPAS & 0x7F);
  record(PWM1CON & 0x80);
  record(TRISC & 0x04);
  set_pwm1_duty(0x2A5);
  record(CCPR1L);
  record(CCP1CON);
  setup_ccp1(CCP_PWM);
  record(CCP1CON);
  record(ECCPAS & 0x7F);
  record(PWM1CON & 0x80);
  setup_ccp1(CCP_OFF);
  record(CCP1CON);
}
