// A running light on port D of a PIC18F452: one lit LED steps along the port at every timer 0
// overflow (rotate_left on the pattern). The step count and the lamp state go to port B's
// upper pins; a key on RB0 (pulled up, pressed = low) holds the light while it is down.
#include <18F452.h>
#fuses HS,NOWDT,NOLVP

#define KEY PIN_B0
#define HEARTBEAT PIN_B7

int pattern;
int steps;
int held;

#int_timer0
void step() {
   if (!input(KEY)) {             // the key is down: hold
      held++;
      return;
   }
   rotate_left(&pattern, 1);
   output_d(pattern);
   steps++;
   if (bit_test(steps, 3))
      output_high(HEARTBEAT);
   else
      output_low(HEARTBEAT);
}

void main() {
   port_b_pullups(TRUE);
   set_tris_d(0x00);              // all of port D drives LEDs
   pattern = 0x01;
   output_d(pattern);
   setup_timer_0(T0_INTERNAL | T0_DIV_2 | T0_8_BIT);
   clear_interrupt(INT_TIMER0);
   enable_interrupts(INT_TIMER0);
   enable_interrupts(GLOBAL);
   while (steps < 20)
      ;
   disable_interrupts(INT_TIMER0);
   for (;;)
      ;
}
