// An LED blinker for a PIC18F452: timer 0 interrupts toggle the LED on RB0 every 16 overflows,
// while main keeps a running sum of the ticks it has seen.
#include <18F452.h>
#fuses HS,NOWDT,NOLVP

#define LED PIN_B0

int ticks;
int blinks;
long total;

#int_timer0
void timer0_isr() {
   ticks++;
   if ((ticks & 15) == 0) {
      output_toggle(LED);
      blinks++;
   }
}

void main() {
   int seen;
   set_tris_b(0xFE);      // RB0 drives the LED
   output_low(LED);
   setup_timer_0(T0_INTERNAL | T0_DIV_1 | T0_8_BIT);
   enable_interrupts(INT_TIMER0);
   enable_interrupts(GLOBAL);
   seen = 0;
   while (blinks < 4) {
      if (seen != ticks) {
         seen = ticks;
         total += seen;
      }
   }
   disable_interrupts(GLOBAL);
   for (;;)
      ;
}
