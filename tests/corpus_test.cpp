// The self-checking C programs: each is compiled by the staged Tavc for a PIC18 part, for two
// 14-bit parts and for two 12-bit parts at several optimizer levels (a program with a "// part: "
// line for the parts it names only: "// part: 18F4520" runs on the PIC18 target with that part's
// header, "// part: 16F877A 16F887" on those two 14-bit targets; a "// levels: 7" line adds
// optimizer levels to the target's), run in gpsim until it stores
// its completion marker,
// and its OUT bytes are compared with the bytes the same program gives when the host compiler
// builds it. Optimized code must also be shorter than the unoptimized code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_hex_size.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"

namespace jx {
namespace {

namespace fs = std::filesystem;
using test::FindSymbol;
using test::SymbolRange;

const char* const kPrograms[] = {
#include "corpus_programs.inc"
};

// A target the corpus runs on: the compiler library, the device line and what the programs
// need of the part (the integer names, the completion marker, the timer-0 interrupt they may
// switch on), gpsim's processor and the optimizer levels every program is compiled at.
struct Target {
  const char* name;
  const char* family;     // Tavc's compiler option
  const char* prologue;   // device, fuses and the part's registers
  const char* processor;  // gpsim's name of the part
  std::vector<int> levels;
  uint64_t max_cycles;
  uint32_t program_bytes;  // HEX byte addresses below this are program memory
  // Every optimized level must give shorter code than level 0 (else: not longer). The 14-bit
  // code generator's optimizations find nothing to shorten in some small programs.
  bool strictly_shorter;
  // HEX bytes in one program page and the first RAM address past banks 0 and 1, for the checks
  // that the programs written to reach past them do (0: no check).
  long page_bytes;
  int upper_banks;
  // Programs the part cannot hold, with the reason.
  std::vector<std::pair<const char*, const char*>> skipped;
};

constexpr const char* kCommonPrologue =
    "#define JX_PIC 1\n"
    "typedef unsigned int8 u8;\n"
    "typedef signed int8 s8;\n"
    "typedef unsigned int16 u16;\n"
    "typedef signed int16 s16;\n"
    "typedef unsigned int32 u32;\n"
    "typedef signed int32 s32;\n"
    "u8 done;\n";

// What the 14-bit parts cannot run: RAM blocks beyond a bank, a function beyond a program
// page, and the 16-bit core's registers and fuses. The programs named "14" (and "877", "887")
// are this core's versions of them.
const std::vector<std::pair<const char*, const char*>> k14BitSkips = {
    {"banked_ram", "arrays of 200 and 250 bytes: the 14-bit core's arrays hold 128"},
    {"const_tables", "a constant table of 300 bytes: the 14-bit core's hold 256"},
    {"struct_blocks", "structures of 300 bytes: more than the 14-bit core's RAM banks hold"},
    {"builtin_memory", "buffers of 302 bytes: more than a 14-bit RAM bank holds (builtin_memory14, memory_banks14)"},
    {"floats", "test_main's code is larger than one 2048-word program page (floats14 splits it)"},
    {"pins_ports", "the 16-bit core's latch registers (pins_ports14)"},
    {"timer0_interrupt", "the 16-bit core's T0CON and its 8-bit mode (timer0_interrupt14)"},
    {"sleep_restart", "the 16-bit core's watchdog fuse (sleep_restart14, sleep_restart877)"},
    {"builtin_eeprom", "the 16-bit core's table registers (builtin_eeprom14)"},
    {"builtin_timers", "timer 3 and the 16-bit core's registers (builtin_timers14)"},
    {"builtin_analog", "low-voltage detect, the oscillator and the 16-bit core's registers (builtin_analog14, builtin_analog887)"},
};

std::vector<std::pair<const char*, const char*>> With14BitSkips(
    std::vector<std::pair<const char*, const char*>> more) {
  more.insert(more.begin(), k14BitSkips.begin(), k14BitSkips.end());
  return more;
}

// With 1-byte pointers the variables stay in banks 0 and 1.
const std::vector<std::pair<const char*, const char*>> k877ASkips =
    With14BitSkips({{"ram_banks", "more variables than RAM banks 0 and 1 hold"}});

constexpr const char* kRtosOn14And16Bit =
    "the RTOS ticked by timer 2, which the 12-bit parts lack (rtos_timer0 runs there)";

// What the 12-bit parts cannot run: no interrupts, a 2-level return stack, 25 (PIC12F508) or
// 72 (PIC16F505) bytes of RAM in banks of 16 plus 8 common bytes, arrays of 128 bytes at most.
const std::vector<std::pair<const char*, const char*>> k12BitSkips = {
    {"interrupts", "the 12-bit core has no interrupts"},
    {"interrupt_context", "the 12-bit core has no interrupts"},
    {"timer0_interrupt", "the 12-bit core has no interrupts"},
    {"interrupt_pointer_calls", "the 12-bit core has no interrupts"},
    {"interrupt_pointer_groups", "the 12-bit core has no interrupts"},
    {"interrupt_shared_remainder", "the 12-bit core has no interrupts"},
    {"interrupt_printf_division", "the 12-bit core has no interrupts"},
    {"interrupt_sprintf", "the 12-bit core has no interrupts"},
    {"interrupt_eeprom", "the 12-bit core has no interrupts"},
    {"banked_ram", "arrays of 200 and 250 bytes"},
    {"const_tables", "a constant table of 300 bytes and an interrupt handler"},
    {"struct_blocks", "structures of 300 bytes"},
    {"builtin_memory", "buffers of 302 bytes"},
    {"pins_ports", "the 16-bit core's port, latch and direction registers"},
    {"sleep_restart", "the 16-bit core's watchdog fuse"},
    {"builtin_eeprom", "the 16-bit core's EEPROM and table registers"},
    {"builtin_timers", "the 16-bit core's timer and CCP registers"},
    {"builtin_analog", "the 16-bit core's A/D, SSP and slave-port registers"},
    {"builtin_comparator", "the 16-bit core's comparators"},
    {"string_subscripts", "a string of 306 characters: a table stands in the first 256 words of a page"},
    {"program_pages", "a timer 0 interrupt handler"},
    {"rtos_rates", kRtosOn14And16Bit}, {"rtos_queue", kRtosOn14And16Bit},
    {"rtos_await", kRtosOn14And16Bit}, {"rtos_enable", kRtosOn14And16Bit},
    {"rtos_overrun", kRtosOn14And16Bit},
};

std::vector<std::pair<const char*, const char*>> With12BitSkips(
    std::vector<std::pair<const char*, const char*>> more) {
  more.insert(more.begin(), k12BitSkips.begin(), k12BitSkips.end());
  return more;
}

// Programs whose variables the part's RAM cannot hold (the compiler refuses them with "Not
// enough RAM for all variables").
constexpr const char* kNoRam508 = "more variables than the PIC12F508's 19 free bytes hold";
constexpr const char* kNoRam505 =
    "an array or variables beyond what the PIC16F505's 16-byte banks and common bytes hold";

constexpr const char* kOverOnePage = "a function longer than a 512-word program page";

// Programs listed with one of these reasons are compiled all the same: the compiler must refuse
// them with the error the reason names (nullptr: a reason of another kind, the program is skipped).
const char* ExpectedRefusal(const char* reason) {
  if (reason == kNoRam508 || reason == kNoRam505) return "Not enough RAM for all variables";
  if (reason == kOverOnePage) return "Out of ROM, A segment or the program is too large";
  return nullptr;
}

const std::vector<std::pair<const char*, const char*>> k12F508Skips = With12BitSkips({
    {"stub_pages", kNoRam508},
    {"and_through_pointer", kNoRam508}, {"arith16", kNoRam508}, {"arith32", kNoRam508},
    {"arith8", kNoRam508}, {"array_parameters", kNoRam508}, {"bit_fields", kNoRam508},
    {"builtin_bits", kNoRam508}, {"call_arguments", kNoRam508},
    {"call_in_wide_operand", kNoRam508}, {"calls", kNoRam508}, {"casts", kNoRam508},
    {"compare_edges", kNoRam508}, {"compound_ops", kNoRam508}, {"conditional_widths", kNoRam508},
    {"control", kNoRam508}, {"convert", kNoRam508}, {"deep_expressions", kNoRam508},
    {"float_conversions", kNoRam508}, {"floats", kNoRam508}, {"function_pointers", kNoRam508},
    {"globals", kNoRam508}, {"increments", kNoRam508}, {"indexed_tables", kNoRam508},
    {"initializers", kNoRam508}, {"inline_args", kNoRam508}, {"jump_tables", kNoRam508},
    {"local_aggregates", kNoRam508}, {"locals", kNoRam508}, {"logic", kNoRam508},
    {"memory", kNoRam508}, {"muldiv", kNoRam508}, {"muldiv_expr", kNoRam508},
    {"narrowed_long_sum", kNoRam508}, {"nested_loops", kNoRam508}, {"parameters", kNoRam508},
    {"pointer_args", kNoRam508}, {"pointer_members", kNoRam508}, {"pointer_steps", kNoRam508},
    {"pointers", kNoRam508}, {"powers", kNoRam508}, {"ram_banks", kNoRam508},
    {"repeated_code", kNoRam508}, {"sbyte_to_long", kNoRam508}, {"selectors", kNoRam508},
    {"shift_counts", kNoRam508}, {"side_effects", kNoRam508}, {"signed_compares", kNoRam508},
    {"static_locals", kNoRam508}, {"struct_copy", kNoRam508}, {"structs", kNoRam508},
    {"switch_many", kNoRam508}, {"tables", kNoRam508}, {"truth_values", kNoRam508},
    {"unions", kNoRam508}, {"wide_returns", kNoRam508}, {"widened_cast", kNoRam508},
    {"function_pointer_forms", kNoRam508}, {"function_pointer_selections", kNoRam508},
    {"pointer_group_calls", kNoRam508},
    {"conditional_own_type", kNoRam508},
    {"pointer_compound_zero", kNoRam508}, {"signed_byte_compare_scratch", kNoRam508},
    {"compound_narrowed_right", kNoRam508}, {"initializer_minus", kNoRam508},
    {"cast_fold_bit31", kNoRam508}, {"logical_constant_sides", kNoRam508},
    {"compare_unsigned_signed", kNoRam508}, {"widened_scratch_operands", kNoRam508},
    {"signed_cast_of_complement", kNoRam508}, {"constant_operand_types", kNoRam508},
    {"scratch_reuse", kNoRam508}, {"unknown_bank_jump", kNoRam508},
    {"sum_cut_into_wider", kNoRam508}, {"pointer_add_constant", kNoRam508},
    {"narrow_times_power_of_two", kNoRam508}, {"identity_through_pointer", kNoRam508},
    {"aliased_widened_sum", kNoRam508}, {"rtos_timer0", kNoRam508},
    {"zero_and_through_pointer", kNoRam508},
    {"typemod_scalars", kNoRam508}, {"typemod_compound", kNoRam508},
    {"typemod_arrays", kNoRam508}, {"typemod_structs", kNoRam508},
    {"typemod_ranges", kNoRam508},
    {"shift_after_struct_copy", kNoRam508}, {"store_through_alias", kNoRam508},
});
const std::vector<std::pair<const char*, const char*>> k16F505Skips = With12BitSkips({
    {"arith16", kNoRam505}, {"arith32", kNoRam505}, {"arith8", kNoRam505},
    {"bit_fields", kNoRam505}, {"builtin_bits", kNoRam505}, {"casts", kNoRam505},
    {"compare_edges", kNoRam505}, {"compound_ops", kNoRam505}, {"deep_expressions", kOverOnePage},
    {"float_conversions", kNoRam505}, {"floats", kNoRam505}, {"globals", kNoRam505},
    {"increments", kNoRam505}, {"initializers", kNoRam505}, {"jump_tables", kNoRam505},
    {"memory", kNoRam505}, {"muldiv", kNoRam505}, {"muldiv_expr", kNoRam505},
    {"parameters", kNoRam505}, {"pointer_args", kNoRam505}, {"pointer_steps", kNoRam505},
    {"ram_banks", kNoRam505}, {"repeated_code", kNoRam505}, {"selectors", kNoRam505},
    {"shift_counts", kNoRam505}, {"side_effects", kNoRam505}, {"signed_compares", kNoRam505},
    {"switch_many", kNoRam505}, {"truth_values", kNoRam505}, {"unions", kNoRam505},
    {"wide_returns", kNoRam505}, {"scratch_reuse", kNoRam505},
    {"function_pointer_selections", kNoRam505}, {"zero_and_through_pointer", kNoRam505},
});

// Programs written to need more than one program page, and more than RAM banks 0 and 1.
constexpr const char* kBeyondOnePage = "program_pages";
constexpr const char* kBeyondOnePage12 = "stub_pages";
constexpr const char* kBeyondTwoBanks = "ram_banks";

const Target kTargets[] = {
    {"PIC18F452", "+FH",
     "#include <18F452.h>\n"
     "#fuses HS,NOWDT,NOLVP\n"
     "#byte T0CON = 0xFD5\n"
     "#byte INTCON = 0xFF2\n"
     "#define JX_TIMER0_INTERRUPTS_ON() T0CON = 0xC8; INTCON = 0xA0\n",
     "p18f452", {0, 9, 15, 16}, 400'000, 0x200000, true, 0, 0,
     {{"rtos_timer0", "timer 0 counts 16 bits on the 16-bit core: 1 ms is too short a minor cycle for it"}}},
    // The 14-bit core with 1-byte pointers (banks 0 and 1 hold the variables).
    {"PIC16F877A", "+FM",
     "#include <16F877A.h>\n"
     "#fuses HS,NOWDT,NOLVP\n"
     "#byte OPTION_REG = 0x81\n"
     "#byte INTCON = 0x0B\n"
     "#define JX_TIMER0_INTERRUPTS_ON() OPTION_REG = 0x88; INTCON = 0xA0\n",
     "p16f877a", {0, 9}, 2'000'000, 0x4000, false, 4096, 0, k877ASkips},
    // The 14-bit core with 2-byte pointers: all four RAM banks hold variables, reached through
    // the indirect bank bit.
    {"PIC16F887", "+FM",
     "#include <16F887.h>\n"
     "#device *=16\n"
     "#fuses HS,NOWDT,NOLVP\n"
     "#byte OPTION_REG = 0x81\n"
     "#byte INTCON = 0x0B\n"
     "#define JX_TIMER0_INTERRUPTS_ON() OPTION_REG = 0x88; INTCON = 0xA0\n",
     "p16f887", {0, 9}, 2'000'000, 0x4000, false, 4096, 0x100, k14BitSkips},
    // The 12-bit core with 5-bit pointers on a part of one RAM bank.
    {"PIC12F508", "+FB",
     "#include <12F508.h>\n"
     "#fuses INTRC,NOWDT\n",
     "p12f508", {0, 9}, 2'000'000, 0x400, false, 0, 0, k12F508Skips},
    // The 12-bit core with 8-bit pointers on a part of four RAM banks, reached through FSR.
    {"PIC16F505", "+FB",
     "#include <16F505.h>\n"
     "#device *=8\n"
     "#fuses INTRC_IO,NOWDT\n",
     "p16f505", {0, 9}, 2'000'000, 0x800, false, 1024, 0, k16F505Skips},
};

constexpr const char* kEpilogue =
    "\nvoid main() {\n"
    "   done = 0;\n"
    "   test_main();\n"
    "   done = 0xA5;\n"
    "   while (1)\n"
    "      ;\n"
    "}\n";
constexpr uint8_t kDoneMarker = 0xA5;

// The lines of PROGRAM that start with KEY ("// part: ", "// gpsim: "), without it.
std::vector<std::string> KeyedLines(const std::string& program, const std::string& key) {
  std::istringstream in(program);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(key, 0) == 0) lines.push_back(line.substr(key.size()));
  }
  return lines;
}

// The parts a program's "// part: " line names, else none.
std::vector<std::string> ProgramParts(const std::string& program) {
  std::vector<std::string> parts;
  for (const std::string& line : KeyedLines(program, "// part: ")) {
    std::istringstream words(line);
    std::string part;
    while (words >> part) parts.push_back(part);
  }
  return parts;
}

// The part a program runs as on TARGET: empty for the target's own part (no "// part: " line, or
// the line names it), the named PIC18 part on the PIC18 target, else nullopt (not run there).
std::optional<std::string> PartOnTarget(const Target& target, const std::string& program) {
  const std::vector<std::string> parts = ProgramParts(program);
  if (parts.empty()) return std::string();
  for (const std::string& part : parts) {
    if ("PIC" + part == target.name) return std::string();
    if (std::string(target.family) == "+FH" && part.rfind("18", 0) == 0) return part;
  }
  return std::nullopt;
}

// The target's prologue, with the header of PART instead of the target's own when PART is
// given (a PIC18 target: the fuses and registers are the same).
std::string Prologue(const Target& target, const std::string& part) {
  std::string prologue = target.prologue;
  if (!part.empty()) prologue = "#include <" + part + ".h>\n" + prologue.substr(prologue.find('\n') + 1);
  return prologue;
}

// The RAM range the symbol file gives NAME ("005-00A OUT" or "00B     DONE"); first < 0 when
// the name is absent.
// The highest start address of the symbol file's RAM lines.
int HighestVariable(const std::string& sym) {
  std::istringstream in(sym);
  std::string line;
  int highest = -1;
  while (std::getline(in, line)) {
    if (line.size() <= 8 || !std::isxdigit(static_cast<unsigned char>(line[0]))) continue;
    int address = 0;
    std::istringstream field(line.substr(0, 3));
    if (field >> std::hex >> address) highest = std::max(highest, address);
  }
  return highest;
}

std::vector<unsigned> ReadExpected(const std::string& path) {
  std::istringstream in(test::ReadText(path));
  std::vector<unsigned> bytes;
  unsigned value = 0;
  while (in >> value) bytes.push_back(value);
  return bytes;
}

// One compile at an optimizer level and one run in gpsim; on success ERROR is empty.
struct LevelRun {
  std::string error;
  long code_bytes = -1;
  int highest_variable = -1;  // the highest RAM address the symbol file gives a variable
  std::vector<unsigned> out;
};

LevelRun Failed(std::string error) {
  LevelRun run;
  run.error = std::move(error);
  return run;
}

LevelRun CompileAndRun(const Target& target, const std::string& name, const std::string& program,
                       const std::string& part, int level, size_t out_size) {
  LevelRun result;
  const std::string dir = test::MakeTempDir(std::string("corpus_") + target.name + "_" + name + "_" +
                                            std::to_string(level));
  {
    std::ofstream out(dir + "/" + name + ".c", std::ios::binary);
    out << Prologue(target, part) << kCommonPrologue << program << kEpilogue;
  }
  ProcessOptions options;
  options.working_dir = dir;
  options.stdout_file = dir + "/tavc.txt";
  options.stderr_file = "&1";
  options.time_limit = std::chrono::seconds(60);
  ProcessResult compiled = RunProcess(
      {std::string(JX_STAGE_DIR) + "/tavc/tavc", target.family, "+Y=" + std::to_string(level), name + ".c"}, options);
  if (!compiled.started) return Failed(compiled.error);
  if (compiled.exit_code != 0)
    return Failed("Tavc failed: " + test::ReadText(dir + "/tavc.txt") + test::ReadText(dir + "/" + name + ".err"));

  const std::string sym = test::ReadText(dir + "/" + name + ".sym");
  const SymbolRange out = FindSymbol(sym, "OUT");
  const SymbolRange done = FindSymbol(sym, "DONE");
  if (out.first < 0 || done.first < 0) return Failed("OUT or DONE missing from the symbol file\n" + sym);
  if (static_cast<size_t>(out.last - out.first + 1) != out_size)
    return Failed("OUT's size differs between the target and the host\n" + sym);
  result.code_bytes = test::HexCodeBytes(test::ReadText(dir + "/" + name + ".hex"), target.program_bytes);
  result.highest_variable = HighestVariable(sym);

  test::GpsimRequest request;
  request.processor = part.empty() ? std::string(target.processor) : "p" + ToLowerAscii(part);
  request.program = dir + "/" + name + ".hex";
  request.max_cycles = target.max_cycles;
  request.commands = KeyedLines(program, "// gpsim: ");
  request.ram.push_back(static_cast<uint32_t>(done.first));
  for (int address = out.first; address <= out.last; ++address) request.ram.push_back(static_cast<uint32_t>(address));
  test::GpsimResult run = test::RunGpsim(request);
  if (!run.ok) return Failed("gpsim: " + run.error);
  if (run.ram[done.first] != kDoneMarker) return Failed("the program did not finish within the cycle budget");
  for (int address = out.first; address <= out.last; ++address) result.out.push_back(run.ram[address]);
  return result;
}

using CorpusCase = std::tuple<const Target*, const char*>;

class CorpusProgram : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(CorpusProgram, GivesTheHostResultInTheSimulatorAtEveryOptimizerLevel) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  const Target& target = *std::get<0>(GetParam());
  const std::string name = std::get<1>(GetParam());
  const char* skip_reason = nullptr;
  for (const auto& [program, reason] : target.skipped)
    if (name == program) skip_reason = reason;
  if (skip_reason != nullptr && ExpectedRefusal(skip_reason) == nullptr)
    GTEST_SKIP() << target.name << ": " << skip_reason;
  const std::vector<unsigned> expected =
      ReadExpected(std::string(JX_CORPUS_EXPECTED_DIR) + "/" + name + ".txt");
  ASSERT_FALSE(expected.empty()) << "the host build of " << name << " gave no result";
  const std::string program = test::ReadText(std::string(JX_CORPUS_SOURCE_DIR) + "/programs/" + name + ".c");
  ASSERT_FALSE(program.empty()) << name;
  // A program for parts of its own runs on their targets alone.
  const std::optional<std::string> part = PartOnTarget(target, program);
  if (!part) GTEST_SKIP() << target.name << ": a program for " << KeyedLines(program, "// part: ").front();
  if (skip_reason != nullptr) {
    // A program the part cannot hold: the compiler must say so, at every level.
    for (int level : target.levels) {
      const LevelRun run = CompileAndRun(target, name, program, *part, level, expected.size());
      EXPECT_NE(run.error.find(ExpectedRefusal(skip_reason)), std::string::npos)
          << target.name << " at level " << level << ", listed as \"" << skip_reason
          << "\", gave: " << (run.error.empty() ? "a program that runs (take it off the list)" : run.error);
    }
    return;
  }

  // A "// levels: " line adds levels of its own after the target's (level 0 stays first).
  std::vector<int> levels = target.levels;
  for (const std::string& line : KeyedLines(program, "// levels: ")) {
    std::istringstream words(line);
    int level = 0;
    while (words >> level)
      if (std::find(levels.begin(), levels.end(), level) == levels.end()) levels.push_back(level);
  }
  long unoptimized = -1;
  for (int level : levels) {
    SCOPED_TRACE(std::string(target.name) + ", optimizer level " + std::to_string(level));
    LevelRun run = CompileAndRun(target, name, program, *part, level, expected.size());
    ASSERT_EQ(run.error, "");
    ASSERT_GT(run.code_bytes, 0);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(run.out[i], expected[i]) << name << ": OUT[" << i << "]";
    const bool twelve_bit = std::string(target.family) == "+FB";
    if (target.page_bytes != 0 && name == (twelve_bit ? kBeyondOnePage12 : kBeyondOnePage)) {
      EXPECT_GT(run.code_bytes, target.page_bytes) << "the code fits in one program page";
    }
    if (target.upper_banks != 0 && name == kBeyondTwoBanks) {
      EXPECT_GE(run.highest_variable, target.upper_banks) << "no variable in RAM banks 2 and 3";
    }
    if (level == 0)
      unoptimized = run.code_bytes;
    else if (target.strictly_shorter)
      EXPECT_LT(run.code_bytes, unoptimized) << "the optimized code is not shorter";
    else
      EXPECT_LE(run.code_bytes, unoptimized) << "the optimized code is longer";
  }
}

// Programs the target cannot run: the compiler refuses them with an error naming the cause
// instead of writing code that overruns the return stack.
struct Refused {
  const char* name;
  const char* program;
  const char* error;
};

const Refused kRefused[] = {
    {"direct_recursion",
     "u8 out[1];\nu8 depth;\n"
     "void down(void) { depth--; if (depth) down(); }\n"
     "void test_main(void) { depth = 3; down(); out[0] = depth; }\n",
     "Recursion not permitted"},
    {"indirect_recursion",
     "u8 out[1];\nu8 depth;\nvoid pong(void);\n"
     "void ping(void) { depth--; if (depth) pong(); }\n"
     "void pong(void) { ping(); }\n"
     "void test_main(void) { depth = 4; ping(); out[0] = depth; }\n",
     "Recursion not permitted"},
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

class RefusedProgram : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedProgram, StopsWithAnErrorAndNoHexFile) {
  const Refused& c = GetParam();
  const std::string dir = test::MakeTempDir(std::string("corpus_refused_") + c.name);
  {
    std::ofstream out(dir + "/refused.c", std::ios::binary);
    out << kTargets[0].prologue << kCommonPrologue << c.program << kEpilogue;
  }
  ProcessOptions options;
  options.working_dir = dir;
  options.stdout_file = dir + "/tavc.txt";
  options.stderr_file = "&1";
  options.time_limit = std::chrono::seconds(60);
  ProcessResult compiled = RunProcess({std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FH", "refused.c"}, options);
  ASSERT_TRUE(compiled.started) << compiled.error;
  EXPECT_NE(compiled.exit_code, 0);
  const std::string err = test::ReadText(dir + "/refused.err");
  EXPECT_NE(err.find(c.error), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir + "/refused.hex"));
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedProgram, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

std::vector<CorpusCase> AllCases() {
  std::vector<CorpusCase> cases;
  for (const Target& target : kTargets)
    for (const char* program : kPrograms) cases.emplace_back(&target, program);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Programs, CorpusProgram, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<CorpusCase>& info) {
                           return std::string(std::get<0>(info.param)->name) + "_" + std::get<1>(info.param);
                         });

}  // namespace
}  // namespace jx
