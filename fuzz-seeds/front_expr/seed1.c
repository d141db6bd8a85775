/* Expression statements over char, short, long, array and struct operands exercise precedence,
   mixed widths, the conditional operator and sizeof. */
char x, y, z; long w; char a[3]; struct st { char f; long g; } s, *ps; short b; int f1(int p1);
/* Multiplication binds first: with y = 1 and z = 2, x becomes 1 + 6 = 7. */
x = y + z * 3;
(x < 0 && b);
/* Gives 13, since 3 * 4 is grouped before the addition, and the value is discarded. */
3 * 4 + 1;
/* The char operands are widened by the long member, so the sum is formed as a long; x must be 0 to
   2 to index a. */
w = a[x] + s.g + ps->f;
/* Just one of y and z is evaluated and passed. */
f1(x ? y : z);
/* Turns any nonzero b into 0, and 0 into 1. */
b = !b;
/* The array does not decay under sizeof, so this is 3 << 2 = 12. */
x = sizeof(a) << 2;
