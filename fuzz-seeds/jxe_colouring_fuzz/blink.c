// An LED blinker for a PIC18F452: timer 0 interrupts toggle the LED on RB0 every 16 overflows,
// while main keeps a running sum of the ticks it has seen.
#device PIC18F452

#byte PORTB = 0xF81
#byte TRISB = 0xF93
#byte T0CON = 0xFD5
#byte INTCON = 0xFF2
#bit LED = 0xF81.0
#bit TMR0IE = 0xFF2.5
#bit GIE = 0xFF2.7

int ticks;
int blinks;
long total;

#int_timer0
void timer0_isr() {
   ticks++;
   if ((ticks & 15) == 0) {
      LED = !LED;
      blinks++;
   }
}

void main() {
   int seen;
   TRISB = 0xFE;          // RB0 drives the LED
   PORTB = 0;
   T0CON = 0xC0;          // timer 0 on, 8-bit, no prescaler
   TMR0IE = 1;
   GIE = 1;
   seen = 0;
   while (blinks < 4) {
      if (seen != ticks) {
         seen = ticks;
         total += seen;
      }
   }
   GIE = 0;
   while (1)
      ;
}
