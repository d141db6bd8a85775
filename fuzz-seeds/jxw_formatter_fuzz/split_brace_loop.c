// An LED blinker for a PIC18F452: timer 0 interrupts toggle the LED on RB_isr() {
   ticks++;
   if ((ticks & 15) == 0) {
      output_toggle(LED);
      blinks++;
   }
}

void main() {
   int seen;
   set_tris_b(0xFE);      // RB0 drives | T0_DIV_1 | T0_8_BIT);
   enable_interrupts(/ RB0 drives the LED
   output_low(LED);
   setup_timer_0(T0_INTERNAL | T0_DIV_1 | isr() {
   ticks++;
   if ((ticks & 15) == 0) {
      output_toggle(LED);
      blinks++;
   }
}

void main() {
   int seen;
 )
      ;
}
