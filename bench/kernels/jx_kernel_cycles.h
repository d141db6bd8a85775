// Loop kernels as a user writes them (bit tests, a bitwise CRC-16, shifts, multiply-accumulate),
// compiled by the staged Tavc for a core at an optimizer level and run in gpsim. Every kernel
// counts its passes in one global byte; the cycles between two writes of that byte are the cost
// of one pass, loop test and counter step included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jx::bench {

// A target core: Tavc's option, the device lines and gpsim's processor.
struct KernelCore {
  const char* name;
  const char* family;
  const char* prologue;
  const char* processor;
};

const std::vector<KernelCore>& KernelCores();

// One kernel: its globals and the statements of main. COUNTER names the pass counter (written
// once before the first pass and once at the end of every pass); RESULT the global read back.
struct Kernel {
  const char* name;
  const char* globals;
  const char* body;
  const char* counter;
  const char* result;
  int result_bytes;
  int counter_writes;  // writes of the counter from the first to the last
};

const std::vector<Kernel>& Kernels();
const Kernel* FindKernel(const std::string& name);

struct KernelRun {
  bool ok = false;
  std::string error;     // why the kernel gave no figures (the compiler's refusal among them)
  long code_words = 0;   // program words of the whole program
  uint64_t total = 0;    // cycles from just before the kernel to just after it
  // Cycles between consecutive writes of the counter, in order: pass k of each run of passes
  // (a counter written back to 0 starts a new run, as in a nested loop).
  std::vector<uint64_t> passes;
  std::vector<uint8_t> counter_values;  // the counter's value written at the end of each pass
  uint32_t result = 0;   // the RESULT global at the end
};

// Compiles KERNEL for CORE at optimizer LEVEL with the staged Tavc and runs it in gpsim.
KernelRun RunKernel(const KernelCore& core, const Kernel& kernel, int level);

// The CRC kernel's passes split by the bit the pass tests (bit 15 of crc before the pass), as
// the host computes it; the first pass of each byte (it holds the loop's entry) is left out.
struct CrcPasses {
  std::vector<uint64_t> bit_set, bit_clear;
};
CrcPasses SplitCrcPasses(const KernelRun& run);
// The CRC kernel's result as the host computes it.
uint16_t HostCrc();

}  // namespace jx::bench
