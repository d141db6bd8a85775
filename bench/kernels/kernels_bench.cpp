// Instruction cycles of loop kernels on every core: each kernel is compiled by the staged Tavc
// at optimizer levels 0 and 9 and run in gpsim, which stops at every write of the kernel's pass
// counter. Prints per kernel the cycles of the whole kernel, of one pass (fewest and most; the
// CRC's passes split by the bit they test, its first pass of each byte left out), the program's
// words and the result (the same at every level, and the host's for the CRC).
//
//   jx_kernels_bench [--levels 0,9] [--kernel NAME]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bench/kernels/jx_kernel_cycles.h"
#include "common/testsupport/jx_gpsim.h"

namespace {

using jx::bench::KernelRun;

std::string Range(const std::vector<uint64_t>& values) {
  if (values.empty()) return "-";
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  return *lo == *hi ? std::to_string(*lo) : std::to_string(*lo) + "-" + std::to_string(*hi);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> levels = {0, 9};
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--levels" && i + 1 < argc) {
      levels.clear();
      std::istringstream list(argv[++i]);
      std::string level;
      while (std::getline(list, level, ',')) levels.push_back(std::atoi(level.c_str()));
    } else if (arg == "--kernel" && i + 1 < argc) {
      only = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--levels 0,9] [--kernel NAME]\n", argv[0]);
      return 2;
    }
  }
  if (!jx::test::GpsimAvailable()) {
    std::fprintf(stderr, "gpsim is not on the PATH\n");
    return 1;
  }
  bool failed = false;
  std::printf("%-11s %-14s %5s %7s %12s %6s %-18s %s\n", "core", "kernel", "level", "total", "per pass",
              "words", "crc set / clear", "result");
  for (const jx::bench::KernelCore& core : jx::bench::KernelCores()) {
    for (const jx::bench::Kernel& kernel : jx::bench::Kernels()) {
      if (!only.empty() && only != kernel.name) continue;
      bool have_result = false;
      uint32_t first_result = 0;
      for (int level : levels) {
        const KernelRun run = jx::bench::RunKernel(core, kernel, level);
        if (!run.ok) {
          std::printf("%-11s %-14s %5d  %s\n", core.name, kernel.name, level, run.error.c_str());
          continue;
        }
        std::string crc = "";
        std::string note;
        const bool is_crc = std::string(kernel.name) == "crc16";
        if (is_crc) {
          const jx::bench::CrcPasses split = jx::bench::SplitCrcPasses(run);
          crc = Range(split.bit_set) + " / " + Range(split.bit_clear);
          if (run.result != jx::bench::HostCrc()) {
            note = " WRONG (host 0x" + std::to_string(jx::bench::HostCrc()) + ")";
            failed = true;
          }
        }
        if (have_result && run.result != first_result) {
          note += " DIFFERS between levels";
          failed = true;
        }
        if (!have_result) first_result = run.result;
        have_result = true;
        char result[32];
        std::snprintf(result, sizeof result, "0x%X", run.result);
        std::printf("%-11s %-14s %5d %7llu %12s %6ld %-18s %s%s\n", core.name, kernel.name, level,
                    static_cast<unsigned long long>(run.total), Range(run.passes).c_str(), run.code_words,
                    crc.c_str(), result, note.c_str());
      }
    }
  }
  return failed ? 1 : 0;
}
