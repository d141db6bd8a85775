/* Labels, jumps and loop exits placed in and around blocks whose conditions are constant zero. */
if (0) { l: x = 1; } else y = 2;
/* Jumps into the body of the if (0), so x = 1 runs although the condition is false, and the else
   branch is skipped. */
goto l;
/* The continue goes to the loop test, which is 0, so even a jump to m would leave the loop at
   once. */
while (0) { m: continue; }
break;
x = ;
{ char z; z = p; }
