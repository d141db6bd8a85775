/* Runs a corpus program on the host and prints its OUT bytes, one decimal number a line. */
#include <stdio.h>

#include "host_shim.h"
#include "host_builtins.h"
#include "host_peripherals.h"
#include JX_CORPUS_PROGRAM

int main(void) {
  jx_host_reset();
  jx_host_peripherals_reset();
  test_main();
  for (unsigned i = 0; i < sizeof out; i++) printf("%u\n", (unsigned)out[i]);
  return 0;
}
