/*
 * Exercises formatted output to two serial streams, a string buffer and a per-character function.
 */
#device PIC18F452
#use delay(clock=20000000)
#use rs232(baud=9600, xmit=31766, rcv=31767, stream=HW)
#use rs232(baud=2400, xmit=31753, rcv=31752, stream=SW)
char buf[24];
int x;
signed int8 s;
long w;
signed long sl;
int32 d;
float f;
/* As a printf target it gets one character per call and overwrites buf[0], so just the last one
   stays. */
void out(char c) { buf[0] = c; }
void main() {
  printf("%u %3u %03u %d %4d %x %X %1x %c %s %%\n", x, x, x, s, s, x, x, x, x, "k");
  printf("%lu %5lu %ld %06ld %lx %3lx %lu %10lu %ld\n", w, w, sl, sl, w, w, d, d, d);
  printf("%f %5.2f %04.2f %e %8.3e a----b\n", f, f, f, f, f);
  fprintf(SW, "[%u]", x); printf("%s", buf); printf(buf);
  /* The longest sprintf text, "-128;-32768", takes 11 characters plus the null, within buf's 24. */
  printf(out, "%lu", w); sprintf(buf, "%d;%ld", s, sl);
  printf("x==============================================================y");
}
