/* The host's view of a corpus program: the target compiler's integer widths as fixed-width host
 * types. Device-specific lines in a program (directives, special registers) sit inside
 * "#ifdef JX_PIC", which only the target build defines. */
#ifndef JX_CORPUS_HOST_SHIM_H
#define JX_CORPUS_HOST_SHIM_H

#include <stdint.h>

typedef uint8_t u8;
typedef int8_t s8;
typedef uint16_t u16;
typedef int16_t s16;
typedef uint32_t u32;
typedef int32_t s32;

#endif
