/*
 * Wraps a kernel in a small C program, compiles it with tavc, runs it in gpsim and turns the
 * console text into cycle counts. The symbol file gives the addresses to break on, and the script
 * built from them fixes the order in which the console answers are parsed, so script and parser
 * must change together. The host side repeats the CRC arithmetic on its own copy of the data, to
 * check the result and to tell which branch a pass took. The core and kernel tables are built on
 * first use and handed out by reference.
 */
#include "bench/kernels/jx_kernel_cycles.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>

#include "common/paths/jx_paths.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_hex_size.h"
#include "compiler/builtins/testing/jx_program_trace.h"

namespace jx::bench {

namespace {

// HostCrc and SplitCrcPasses repeat these steps, so the start value, the polynomial and the bit
// order must change in all three places.
constexpr const char* kCrcBody =
    "   crc = 0xFFFF;\n"
    "   for (k = 0; k < 4; k++) {\n"
    "      crc ^= (unsigned int16)data[k] << 8;\n"
    "      for (b = 0; b < 8; b++) {\n"
    "         if (crc & 0x8000)\n"
    "            crc = (crc << 1) ^ 0x1021;\n"
    "         else\n"
    "            crc <<= 1;\n"
    "      }\n"
    "   }\n";

// Must hold the same bytes as the data array in the crc16 kernel's globals, or the host's CRC and
// its branch split no longer describe the compiled program.
constexpr uint8_t kCrcData[4] = {0x31, 0x32, 0xA5, 0x00};

// The limit is in bytes, two to a program word: 0x800 covers 1024 words. A family not named here
// gets that smallest limit.
uint32_t ProgramLimit(const KernelCore& core) {
  const std::string family = core.family;
  if (family == "+FH") return 0x200000;
  if (family == "+FM") return 0x4000;
  return 0x800;
}

std::string Hex(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

}  // namespace

const std::vector<KernelCore>& KernelCores() {
  static const std::vector<KernelCore> cores = {
      {"PIC18F452", "+FH", "#include <18F452.h>\n#fuses HS,NOWDT,NOLVP\n", "p18f452"},
      {"PIC16F877A", "+FM", "#include <16F877A.h>\n#fuses HS,NOWDT,NOLVP\n", "p16f877a"},
      {"PIC16F505", "+FB", "#include <16F505.h>\n#device *=8\n#fuses INTRC_IO,NOWDT\n", "p16f505"},
  };
  return cores;
}

const std::vector<Kernel>& Kernels() {
  // The last number of an entry follows from its loops: a plain loop of 8 writes the counter 1 + 8
  // = 9 times, and the CRC sets b to 0 and steps it 8 times for each of 4 bytes, 4 * 9 = 36.
  // Changing a loop bound means changing this number, since it sets how often the simulator is
  // resumed.
  static const std::vector<Kernel> kernels = {
      {"bit tests",
       "unsigned int16 w = 0x8421;\nunsigned int32 l = 0x00010000;\nunsigned int8 v = 0x5A, i, hits;\n",
       "   hits = 0;\n"
       "   for (i = 0; i < 8; i++) {\n"
       "      if (w & 0x8000) hits++;\n"
       "      if (l & 0x00010000) hits += 2;\n"
       "      if ((v & 4) == 0) hits += 4;\n"
       "      if (!(w & 0x0002)) hits += 8;\n"
       "   }\n",
       "I", "HITS", 1, 9},
      {"crc16",
       "unsigned int16 crc;\nunsigned int8 b, k;\nunsigned int8 data[4] = {0x31, 0x32, 0xA5, 0x00};\n",
       kCrcBody, "B", "CRC", 2, 36},
      {"shifts",
       "unsigned int16 w = 0x1234;\nunsigned int32 l = 0x89ABCDEF;\nunsigned int8 v = 0x81, i;\n",
       "   for (i = 0; i < 8; i++) {\n"
       "      w <<= 1;\n"
       "      l >>= 3;\n"
       "      v = (v >> 1) | (v << 7);\n"
       "      w = w ^ (w >> 4);\n"
       "   }\n",
       "I", "W", 2, 9},
      {"mac 8x8->16",
       "unsigned int8 p[4] = {3, 200, 255, 17};\nunsigned int8 q[4] = {7, 100, 255, 1};\n"
       "unsigned int16 acc;\nunsigned int8 i;\n",
       "   acc = 0;\n"
       "   for (i = 0; i < 4; i++)\n"
       "      acc += (unsigned int16)p[i] * q[i];\n",
       "I", "ACC", 2, 5},
      {"mac 16x16->32",
       "unsigned int16 x[4] = {1000, 2000, 40000, 65535};\nunsigned int16 y[4] = {3, 50000, 65535, 65535};\n"
       "unsigned int32 acc;\nunsigned int8 i;\n",
       "   acc = 0;\n"
       "   for (i = 0; i < 4; i++)\n"
       "      acc += (unsigned int32)x[i] * y[i];\n",
       "I", "ACC", 4, 5},
  };
  return kernels;
}

// The name must match exactly. The pointer refers to the static table, so it stays valid and the
// caller does not free it.
const Kernel* FindKernel(const std::string& name) {
  for (const Kernel& k : Kernels())
    if (name == k.name) return &k;
  return nullptr;
}

// Each failing step returns early with ok still false and the reason in error; ok is set only once
// the result bytes are assembled.
KernelRun RunKernel(const KernelCore& core, const Kernel& kernel, int level) {
  KernelRun run;
  const std::string dir = test::MakeTempDir("kernel");
  {
    // The stream closes at the end of this block, so the whole source is on disk before the
    // compiler starts.
    std::ofstream out(dir + "/kernel.c", std::ios::binary);
    out << core.prologue << kernel.globals << "unsigned int8 mark;\n"
        << "void main() {\n   mark = 1;\n" << kernel.body << "   mark = 2;\n   while (1)\n      ;\n}\n";
  }
  ProcessOptions options;
  options.working_dir = dir;
  options.stdout_file = dir + "/tavc.txt";
  options.stderr_file = "&1";
  options.time_limit = std::chrono::seconds(60);
  const ProcessResult compiled = RunProcess(
      {std::string(JX_STAGE_DIR) + "/tavc/tavc", core.family, "+Y=" + std::to_string(level), "kernel.c"}, options);
  if (!compiled.started || compiled.exit_code != 0) {
    std::string err = ReadFileBytes(dir + "/kernel.err").value_or(compiled.error);
    while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
    // Only the first line of the report is kept; without a line break, find gives npos and substr
    // keeps the whole text.
    run.error = "not compiled: " + err.substr(0, err.find('\n'));
    return run;
  }
  const std::string sym = ReadFileBytes(dir + "/kernel.sym").value_or("");
  const int mark = builtins::test::RamAddress(sym, "MARK");
  const int counter = builtins::test::RamAddress(sym, kernel.counter);
  const int result = builtins::test::RamAddress(sym, kernel.result);
  if (mark < 0 || counter < 0 || result < 0) {
    run.error = "MARK, the counter or the result missing from the symbol file";
    return run;
  }
  run.code_words =
      jx::test::HexCodeBytes(ReadFileBytes(dir + "/kernel.hex").value_or(""), ProgramLimit(core)) / 2;

  // Every write of the marker or the counter stops the run: the two marker writes and the
  // counter's. A run past the last one would not come back (the program ends in a loop).
  std::vector<std::string> script = {"break w " + Hex(mark), "break w " + Hex(counter)};
  for (int k = 0; k < kernel.counter_writes + 2; ++k) {
    // The parser relies on this order: the cycle count opens a stop, the counter comes next and
    // the marker last.
    script.push_back("run");
    script.push_back("cycles");
    script.push_back("reg(" + Hex(counter) + ")");
    script.push_back("reg(" + Hex(mark) + ")");
  }
  // One read per byte from the lowest address up, after the last stop, so these answers end the
  // console output.
  for (int k = 0; k < kernel.result_bytes; ++k) script.push_back("reg(" + Hex(result + k) + ")");
  const builtins::test::GpsimTrace t = builtins::test::RunGpsimScript(core.processor, dir + "/kernel.hex", script);
  if (!t.ok) {
    run.error = "gpsim: " + t.error;
    return run;
  }
  // The answers in order: a cycle count, then the counter and the marker of that stop.
  struct Stop {
    uint64_t cycles;
    std::vector<uint8_t> regs;
  };
  std::vector<Stop> stops;
  std::vector<uint8_t> tail;
  // The whole line must match, prompts in front allowed, so a register answer is not taken for a
  // cycle count.
  static const std::regex cycles_answer(R"(^(?:\*\*gpsim> )*([0-9]+) = 0x[0-9A-Fa-f]+$)");
  static const std::regex reg_answer(R"(\] = \$([0-9A-Fa-f]+) = 0b)");
  for (const std::string& line : SplitLines(t.console)) {
    std::smatch m;
    if (std::regex_match(line, m, cycles_answer)) {
      stops.push_back({std::stoull(m[1].str()), {}});
    } else if (std::regex_search(line, m, reg_answer)) {
      const uint8_t value = static_cast<uint8_t>(std::stoul(m[1].str(), nullptr, 16));
      // The first two register values after a cycle count belong to that stop; further ones go to
      // the tail, where the result is looked for.
      if (!stops.empty() && stops.back().regs.size() < 2) stops.back().regs.push_back(value);
      else tail.push_back(value);
    }
  }
  // The stops up to the one that wrote 2 into the marker; a repeated stop at the same cycle (a
  // two-word write seen twice) counts once.
  uint64_t start = 0, end = 0;
  bool started = false;
  // -1 means no counter write has been seen yet, so the first one only sets the starting cycle and
  // yields no pass.
  int last_counter = -1;
  uint64_t last_counter_cycle = 0;
  for (const Stop& s : stops) {
    // A stop without both answers has no usable marker value, so the scan ends there.
    if (s.regs.size() < 2) break;
    const uint8_t counter_value = s.regs[0], mark_value = s.regs[1];
    if (!started) {
      // Counter writes ahead of the first marker write are not part of the kernel.
      if (mark_value != 1) continue;
      started = true;
      start = s.cycles;
      continue;
    }
    if (mark_value == 2) {
      end = s.cycles;
      break;
    }
    if (s.cycles == last_counter_cycle) continue;
    // Writing 0 starts a new run without recording a pass: the CRC's 36 writes hold four zeros,
    // which leaves 32 passes.
    if (last_counter >= 0 && counter_value != 0) run.passes.push_back(s.cycles - last_counter_cycle);
    if (counter_value != 0) run.counter_values.push_back(counter_value);
    last_counter = counter_value;
    last_counter_cycle = s.cycles;
  }
  // An end of 0 means that no stop with the marker at 2 was found.
  if (!started || end == 0) {
    run.error = "the kernel did not finish in gpsim";
    return run;
  }
  run.total = end - start;
  // The result bytes were read last (after the final stop's two answers).
  if (tail.size() < static_cast<size_t>(kernel.result_bytes)) {
    run.error = "the result was not read back";
    return run;
  }
  // Counted from the back, so surplus register answers ahead of the result bytes do no harm.
  const size_t first = tail.size() - static_cast<size_t>(kernel.result_bytes);
  // The lowest address holds the low byte, so the bytes are joined from the last one down: 0x34,
  // 0x12 gives 0x1234.
  for (int k = kernel.result_bytes - 1; k >= 0; --k) run.result = run.result << 8 | tail[first + static_cast<size_t>(k)];
  run.ok = true;
  return run;
}

uint16_t HostCrc() {
  uint16_t crc = 0xFFFF;
  for (uint8_t byte : kCrcData) {
    // The shift binds tighter than the XOR: the first byte gives 0xFFFF ^ 0x3100 = 0xCEFF.
    crc = static_cast<uint16_t>(crc ^ byte << 8);
    // The arithmetic is done in int, and the cast drops the bit shifted out at the top: 0xCEFF has
    // bit 15 set and becomes 0x8DDF.
    for (int b = 0; b < 8; ++b) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

// Expects a run of the crc16 kernel, as pass 8 * byte + b is matched to the host's bit b of that
// byte.
CrcPasses SplitCrcPasses(const KernelRun& run) {
  CrcPasses split;
  uint16_t crc = 0xFFFF;
  size_t pass = 0;
  for (uint8_t byte : kCrcData) {
    crc = static_cast<uint16_t>(crc ^ byte << 8);
    for (int b = 0; b < 8; ++b, ++pass) {
      // Read before crc is updated, as the compiled loop tests it.
      const bool set = (crc & 0x8000) != 0;
      // pass still advances when b is 0, so the indexes stay aligned: passes[0] is skipped, and
      // passes[1], which tests 0x8DDF, goes to bit_set. Passes missing from a short run are
      // ignored.
      if (b > 0 && pass < run.passes.size()) (set ? split.bit_set : split.bit_clear).push_back(run.passes[pass]);
      crc = static_cast<uint16_t>(set ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return split;
}

}  // namespace jx::bench
