/*
 * Reads constant tables from both main and a timer interrupt, and calls a function that #org
 * places in a fixed address range.
 */
#device PIC18F8722
#build(memory=0x20000:0x2FFFF)
const int squares[8] = {0, 1, 4, 9, 16, 25, 36, 49};
const long powers[4] = {1, 10, 100, 1000};
int r, ticks;
long w;
#int_timer0
void tick() {
   ticks += squares[ticks & 7];
}
#org 0x20000, 0x200FF
int twice(int v) {
   return v + v;
}
void main() {
   int i;
   for (i = 0; i < 8; i++)
      r += squares[i];
   /* Starting from r at 0 the squares sum to 140; 140 & 3 is 0, so w becomes 1. */
   w = powers[r & 3];
   r = twice(r);
}
