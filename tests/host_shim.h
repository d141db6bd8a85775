/* The host's view of a corpus program: the PIC compiler's integer widths as fixed-width host
 * types, and the device-specific calls mapped to nothing. */
#ifndef JX_CORPUS_HOST_SHIM_H
#define JX_CORPUS_HOST_SHIM_H

#include <stdint.h>

typedef uint8_t u8;
typedef int8_t s8;
typedef uint16_t u16;
typedef int16_t s16;
typedef uint32_t u32;
typedef int32_t s32;

/* A program waiting for its interrupt handler calls POLL_INTERRUPTS() in the wait loop; on the
 * host that runs the handler the program names in JX_HOST_INTERRUPT. */
#ifdef JX_HOST_INTERRUPT
void JX_HOST_INTERRUPT(void);
#define POLL_INTERRUPTS() JX_HOST_INTERRUPT()
#else
#define POLL_INTERRUPTS() ((void)0)
#endif
#define enable_interrupts(x) ((void)0)
#define disable_interrupts(x) ((void)0)
#define setup_timer_0(x) ((void)0)
#define set_timer0(x) ((void)0)

#endif
