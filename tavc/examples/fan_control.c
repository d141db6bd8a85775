// A fan controller on a PIC18F452: a temperature sensor's voltage on AN0 sets the PWM duty of
// the fan on CCP1 (RC2), and the highest reading seen is kept in data EEPROM address 0, so
// that it survives a reset.
#include <18F452.h>
#fuses HS,NOWDT,NOLVP

#define SAMPLES 4
#define HIGHEST_SAVED 0       // data EEPROM address of the highest reading

int reading;
int highest;
int taken;
long duty;

void main() {
   setup_adc_ports(AN0);
   setup_adc(ADC_CLOCK_DIV_32);
   set_adc_channel(0);
   setup_timer_2(T2_DIV_BY_16, 255, 1);   // the PWM period: 256 steps of 16 cycles
   setup_ccp1(CCP_PWM);

   highest = read_eeprom(HIGHEST_SAVED);
   if (highest == 0xFF)                   // an erased EEPROM: nothing saved yet
      highest = 0;
   for (taken = 0; taken < SAMPLES; taken++) {
      reading = read_adc();
      if (reading > highest) {
         highest = reading;
         write_eeprom(HIGHEST_SAVED, highest);
      }
      duty = (long)reading * 4;            // the 10-bit duty from the 8-bit reading
      set_pwm1_duty(duty);
   }
   for (;;)
      ;
}
