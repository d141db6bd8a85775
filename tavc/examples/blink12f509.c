// The LED blinker for a PIC12F509 (the 12-bit compiler, tavc +FB). The 12-bit core has no
// interrupts: main watches timer 0 wrap around and toggles the LED on GP0 every 16 wraps,
// keeping a running sum of the wraps it has counted.
#include <12F509.h>
#fuses INTRC,NOWDT,NOMCLR

#define LED PIN_B0

int ticks;
int blinks;
long total;

void main() {
   int last, now;
   setup_timer_0(T0_INTERNAL | T0_DIV_64);   // a wrap every 16 ms at 4 MHz
   output_low(LED);
   set_rtcc(0);
   last = 0;
   while (blinks < 4) {
      now = get_rtcc();
      if (now < last) {            // the timer wrapped around
         ticks++;
         total += ticks;
         if ((ticks & 15) == 0) {
            output_toggle(LED);
            blinks++;
         }
      }
      last = now;
   }
   for (;;)
      ;
}
