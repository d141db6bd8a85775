/* Host build of watched.c: prints, at WATCH_POINT(), the value of every expression of
 * watch_table.h, one a line (integers in decimal, floats with 9 significant digits). */
#include <stdint.h>
#include <stdio.h>

typedef uint8_t u8;
typedef int8_t s8;
typedef uint16_t u16;
typedef int16_t s16;
typedef uint32_t u32;
typedef int32_t s32;
typedef u8 BIT;

#include "watch_table.h"

#define W(e) printf("%lld\n", (long long)(e));
#define WF(e) printf("%.9g\n", (double)(e));
#define WATCH_POINT() \
  do {                \
    WATCH_TABLE       \
  } while (0)

#include "watched.c"

int main(void) {
  test_main();
  return 0;
}
