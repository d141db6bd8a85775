/* Small functions covering loops, constant and tested branches, goto and switches, for checking
   the code generated for each statement form. */
char x, y;
void callee(void) { }
void empty_while(void) {
  while (x);
}
void forever(void) {
  for (;;) { if (x) break; y = 1; }
}
void counted(void) {
  for (x = 0; x < 3; x++) y = x;
}
void do_loops(void) {
  do y = 2; while (y < 5);
  do y = 1; while (0);
}
void branches(void) {
  if (x == 1) callee(); else y = 2;
  if (1) y = 3; else y = 4;
  if (0) y = 5;
}
void jumps(void) {
  goto done;
  y = 3;
done:
  return;
}
void table(void) {
  switch (x) { case 0: y = 0; break; case 1: y = 1; break; case 2: y = 2; break; case 3: y = 3; break; }
}
void chain(void) {
  /* Case 5 has no break, so x == 5 stores 5 and then 0. */
  switch (x) { case 1: y = 1; break; case 5: y = 5; default: y = 0; }
}
char main(void) {
  x = 1;
  return x;
}
