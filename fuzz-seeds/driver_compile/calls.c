/*
 * Drives globals through a loop, a call and a struct store, then spins.
 */
#device PIC18F452
#fuses HS,NOWDT
int a = 7;
long b = 1234;
int t[3] = {1, 2, 3};
struct pair { int x; long y; } p;
void bump() {
   b += a;
}
void main() {
   int k = 5;
   for (a = 0; a < 4; a++)
      if (a & 1) k += t[a];
   /* The loop leaves a at 4, so b goes from 1234 to 1238. */
   bump();
   p.x = k;
   while (1) ;
}
