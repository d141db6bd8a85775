/* Runs through the while, for and do loop forms, with a break inside a condition, ahead of a
   return. */
while (x) { if (y) break; y++; }
for (;;) { x = 1; }
/* The body comes before the test, so y is already 2 when it is compared with 5. */
do y = 2; while (y < 5);
return x;
