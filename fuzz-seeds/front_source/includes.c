#include <inc.h>
??=define T 1
T ??( ??)
xy
/* c */ // d
#undef NAME
#error/WARNING w
ÿint inc;
#ifdef FUZZ
#endif
ÿ#define S 2
S
