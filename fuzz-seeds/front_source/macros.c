/* Squares, quotes and joins macro arguments, then uses the results in declarations under
   conditional groups and among includes and assorted literals. The parentheses around x keep an
   argument such as 1+2 whole, but the argument is evaluated twice. */
#define SQ(x) ((x)*(x))
/* The argument is turned into a string as written, without being macro-expanded first. */
#define STR(a) #a
/* Pastes the two spellings into one token, which must itself be a valid token. */
#define CAT(a,b) a##b
#if defined(FUZZ) && GETENV("VERSION") > 3
/* Expands to int v1 = ((2)*(2)), that is 4, and to a string holding hi "x" with its inner quotes
   escaped. */
int CAT(v,1) = SQ(2); char *s = STR(hi "x");
#elif 0
#else
#endif
#include "inc.h"
#include "sec.encrypted"
/* The numeric forms are 31 in hex, 1500.0, 63 in octal and 5 in binary; the adjacent strings join
   into "ab". */
__LINE__ __FILE__ 0x1F 1.5e3 077 0b101 '\n' "a" "b"
