/* Selects among constant cases, showing separate branches, fall-through and a constant selector. */
switch (x) { case 0: y = 0; break; case 1: y = 1; break; case 2: y = 2; break; case 3: y = 3; }
/* Case 1 has no break: with w = 1, y is set to 1 and then to 0 by the default branch, so y ends at
   0 for every w. */
switch (w) { case 1: y = 1; default: y = 0; }
/* The constant 2 enters at the second label, so g() runs once; a selector of 1 would run it twice. */
switch (2) { case 1: g(); case 2: g(); }
return 0;
