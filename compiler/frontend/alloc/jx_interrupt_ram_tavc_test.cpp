// The RAM the interrupt entry and exit use against the program's variables, through the staged
// Tavc on every 14-bit and PIC18 part with interrupts: a program fills the part's RAM with byte
// variables (half of it, its first bank, all of it), main increments each of them again and again
// while timer 0 interrupts it, and
// - no variable lies on a byte that the entry or exit code (read back with gpdasm from the
//   interrupt vector to the RETFIE, in every bank the code may have selected) reads or writes;
// - in gpsim every increment holds (an interrupt that saved W over a variable would lose some).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"

namespace jx {
namespace {

struct Part {
  const char* name;          // the case's name
  const char* header;        // the part's header
  const char* lines;         // directives after it (pointer size, calibration word), or empty
  const char* processor;     // gpdasm's name
  const char* simulated;     // gpsim's name; empty: gpsim has no model of the part
  bool pic18;
};

const Part kParts[] = {
    // One program page, two banks whose RAM is one (the entry saves W in bank 0). The
    // PIC12F675's start-up code calls its calibration word (a RETLW), which gpsim does not hold.
    {"P12F675", "12F675", "#rom 0x3FF = {0x3480}\n", "p12f675", "p12f675", false},
    {"P16F84A", "16F84A", "", "p16f84a", "p16f84", false},
    // One program page, four banks with common RAM (the entry saves W at 0x7F).
    {"P16F628A", "16F628A", "", "p16f628a", "p16f628a", false},
    // Four program pages (W at 0x7F of whatever bank is selected): variables in banks 0 and 1
    // with 1-byte pointers, in all four banks with 2-byte pointers.
    {"P16F876A", "16F876A", "", "p16f876a", "p16f876a", false},
    {"P16F877A", "16F877A", "", "p16f877a", "p16f877a", false},
    {"P16F877A_16", "16F877A", "#device *=16\n", "p16f877a", "p16f877a", false},
    {"P16F887", "16F887", "", "p16f887", "p16f887", false},
    {"P16F887_16", "16F887", "#device *=16\n", "p16f887", "p16f887", false},
    {"P16F917_16", "16F917", "#device *=16\n", "p16f917", "p16f917", false},
    {"P18F452", "18F452", "", "p18f452", "p18f452", true},
    {"P18F2550", "18F2550", "", "p18f2550", "p18f2550", true},
    {"P18F4520", "18F4520", "", "p18f4520", "p18f4520", true},
    {"P18F4550", "18F4550", "", "p18f4550", "p18f4550", true},
    {"P18F4620", "18F4620", "", "p18f4620", "p18f4620", true},
    // Above 32K words (the entry saves PCLATU too).
    {"P18F8722", "18F8722", "", "p18f8722", "", true},
};

enum class Fill { kHalf, kFirstBank, kAll };

const char* FillName(Fill f) {
  switch (f) {
    case Fill::kHalf: return "Half";
    case Fill::kFirstBank: return "FirstBank";
    case Fill::kAll: return "All";
  }
  return "?";
}

constexpr int kPasses = 60;
constexpr const char* kFixed[] = {"TICKS", "PASS", "DONE"};

// The two kinds of interrupt entry: the dispatcher of a timer-0 handler, and an #INT_GLOBAL
// routine that forwards the interrupt to code at kForwardTo (JUMP_TO_ISR: on the 14-bit core
// it saves the context itself, for the code it jumps to).
enum class Entry { kDispatcher, kForward };
constexpr uint32_t kForwardTo = 0x204;

// COUNT byte variables G0.. after the timer's counter, the loop counter and the end marker.
std::string Program(const Part& part, Entry entry, int count) {
  std::ostringstream s;
  s << "#include <" << part.header << ".h>\n" << part.lines << "#fuses NOWDT\n";
  if (part.pic18)
    s << "#byte INTCON = 0xFF2\n#byte T0CON = 0xFD5\n";
  else
    s << "#byte INTCON = 0x0B\n#byte OPTION_REG = 0x81\n";
  s << "int8 ticks, pass, done;\n";
  for (int k = 0; k < count; ++k) s << "int8 g" << k << ";\n";
  if (entry == Entry::kForward)
    s << "#int_global\nvoid forward(void) { jump_to_isr(" << (part.pic18 ? 2 : 1) * kForwardTo << "); }\n";
  else
    s << "#int_timer0\nvoid tick(void) { ticks++; }\n";
  s << "void main() {\n";
  // Timer 0 from the instruction clock without a prescaler: an interrupt every 256 cycles.
  s << (part.pic18 ? "  T0CON = 0xC8;\n" : "  OPTION_REG = 0x88;\n");
  s << "  INTCON = 0xA0;\n"
       "  for (pass = 0; pass < " << kPasses << "; pass++) {\n";
  for (int k = 0; k < count; ++k) s << "    g" << k << "++;\n";
  s << "  }\n  INTCON = 0;\n  done = 0xA5;\n  while (1) ;\n}\n";
  return s.str();
}

// The symbol file's RAM lines: name -> address (byte variables only; " na" when not placed).
std::map<std::string, int> Variables(const std::string& sym) {
  std::map<std::string, int> vars;
  static const std::regex line(R"(^([0-9A-F]{3}| na)\s+(\S+)\s*$)");
  std::istringstream in(sym);
  std::string text;
  while (std::getline(in, text)) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::smatch m;
    if (!std::regex_match(text, m, line)) continue;
    vars[m[2]] = m[1] == " na" ? -1 : std::stoi(m[1].str(), nullptr, 16);
  }
  return vars;
}

int PlacedCount(const std::map<std::string, int>& vars, int below) {
  int placed = 0;
  for (const auto& [name, address] : vars)
    if (name[0] == 'G' && address >= 0 && address < below) ++placed;
  return placed;
}

struct Instr {
  uint32_t address;
  std::string mnemonic;
  std::vector<uint32_t> operands;
};

// gpdasm's listing of HEX: "0004:  00ff  movwf   0x7f" (a second word of a PIC18
// instruction has no mnemonic of its own).
std::vector<Instr> Disassemble(const std::string& processor, const std::string& hex,
                               const std::string& folder) {
  const test::ToolRun run = test::RunTool({"gpdasm", "-p", processor, hex}, folder + "/gpdasm.txt", folder);
  std::vector<Instr> code;
  static const std::regex line(R"(^([0-9a-f]+):\s+[0-9a-f]{4}\s+([a-z]+)\s*(.*)$)");
  std::istringstream in(run.output);
  std::string text;
  while (std::getline(in, text)) {
    std::smatch m;
    if (!std::regex_match(text, m, line)) continue;
    Instr i{static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16)), m[2].str(), {}};
    std::istringstream ops(m[3].str());
    std::string op;
    while (std::getline(ops, op, ',')) i.operands.push_back(static_cast<uint32_t>(std::stoul(op, nullptr, 0)));
    code.push_back(i);
  }
  return code;
}

const std::set<std::string> kFileOps14 = {"addwf", "andwf", "clrf",  "comf",  "decf",  "decfsz",
                                          "incf",  "incfsz", "iorwf", "movf",  "movwf", "rlf",
                                          "rrf",   "subwf", "swapf", "xorwf", "bcf",   "bsf",
                                          "btfsc", "btfss"};
const std::set<std::string> kFileOps18 = {
    "addwf", "addwfc", "andwf", "clrf",  "comf",   "cpfseq", "cpfsgt", "cpfslt", "decf",
    "decfsz", "dcfsnz", "incf", "incfsz", "infsnz", "iorwf", "movf",   "movwf",  "mulwf",
    "negf",  "rlcf",   "rlncf", "rrcf",  "rrncf",  "setf",   "subfwb", "subwf",  "subwfb",
    "swapf", "tstfsz", "xorwf", "bcf",   "bsf",    "btfsc",  "btfss",  "btg"};

// Every RAM address the code from the interrupt vector to the first RETFIE (or to the jump to
// the forwarded interrupt's code) names. On the 14-bit core a register operand reaches the byte
// of each bank the code may have selected at that point (any bank until it clears STATUS or
// sets its bank bits).
std::set<uint32_t> EntryBytes(const std::vector<Instr>& code, bool pic18, Entry kind) {
  std::set<uint32_t> bytes;
  const uint32_t vector = pic18 ? 0x08 : 0x04;
  unsigned banks = 0xF;  // 14-bit: the banks (bit b: bank b) the code may have selected
  int bsr = -1;          // PIC18: the bank register, -1 unknown
  for (const Instr& i : code) {
    if (i.address < vector) continue;
    if (i.mnemonic == "retfie") break;
    if (kind == Entry::kForward && i.mnemonic == "goto" && !i.operands.empty() &&
        (i.operands[0] & 0x7FF) >= kForwardTo)
      break;
    if (pic18) {
      if (i.mnemonic == "movff" && i.operands.size() == 2) {
        bytes.insert(i.operands[0]);
        bytes.insert(i.operands[1]);
      } else if (i.mnemonic == "movlb" && !i.operands.empty()) {
        bsr = static_cast<int>(i.operands[0]);
      } else if (kFileOps18.count(i.mnemonic) && i.operands.size() >= 2) {
        const uint32_t f = i.operands[0];
        if (i.operands.back() == 0) {
          bytes.insert(f < 0x60 ? f : 0xF00 | f);
        } else if (bsr >= 0) {
          bytes.insert(static_cast<uint32_t>(bsr) * 256 + f);
        } else {
          for (uint32_t b = 0; b < 16; ++b) bytes.insert(b * 256 + f);
        }
      }
      continue;
    }
    if (!kFileOps14.count(i.mnemonic) || i.operands.empty()) continue;
    const uint32_t f = i.operands[0] & 0x7F;
    for (uint32_t b = 0; b < 4; ++b)
      if (banks >> b & 1) bytes.insert(b * 0x80 + f);
    if (f != 0x03) continue;
    const bool bit_op = i.mnemonic == "bcf" || i.mnemonic == "bsf";
    const uint32_t bit = i.operands.size() > 1 ? i.operands[1] : 8;
    unsigned next = 0;
    if (i.mnemonic == "clrf") {
      next = 1;
    } else if (bit_op && (bit == 5 || bit == 6)) {
      const unsigned mask = bit == 5 ? 1 : 2;
      for (unsigned b = 0; b < 4; ++b)
        if (banks >> b & 1) next |= 1u << (i.mnemonic == "bsf" ? (b | mask) : (b & ~mask));
    } else if (bit_op || i.mnemonic.rfind("bt", 0) == 0 || (i.operands.size() > 1 && i.operands[1] == 0)) {
      next = banks;  // another bit, a test or a result in W: the bank stays
    } else {
      next = 0xF;  // STATUS written whole
    }
    banks = next;
  }
  return bytes;
}

class InterruptRamBase : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::MakeTempDir("interrupt-ram"); }

  test::ToolRun Compile(const Part& part, const std::string& name, const std::string& source) {
    std::ofstream(dir_ + "/" + name + ".c", std::ios::binary) << source;
    return test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", part.pic18 ? "+FH" : "+FM", name + ".c"},
                         dir_ + "/" + name + ".log", dir_);
  }

  // Compiles the program of ENTRY with as many byte variables as FILL asks for as "fill";
  // false (with a test failure) when that fails. COUNT gets the number of G variables, VARS
  // the symbol file's places and BY_ADDRESS the program's variables by address.
  bool CompileFilled(const Part& part, Entry entry, Fill fill, int& count,
                     std::map<std::string, int>& vars, std::map<int, std::string>& by_address) {
    // How many byte variables the part holds: a program with more than its RAM holds is
    // refused, and its symbol file marks those without room " na".
    const int too_many = part.pic18 ? 4096 : 400;
    const test::ToolRun probe = Compile(part, "probe", Program(part, entry, too_many));
    const std::string probe_err = test::ReadText(dir_ + "/probe.err");
    if (probe.exit_code == 0 || probe_err.find("Not enough RAM") == std::string::npos) {
      ADD_FAILURE() << "a program of " << too_many << " bytes is not refused: " << probe_err;
      return false;
    }
    const std::map<std::string, int> probe_vars = Variables(test::ReadText(dir_ + "/probe.sym"));
    const int all = PlacedCount(probe_vars, 0x10000);
    const int first_bank = PlacedCount(probe_vars, part.pic18 ? 0x100 : 0x80);
    EXPECT_GT(first_bank, 8);
    count = fill == Fill::kAll ? all : fill == Fill::kFirstBank ? first_bank : all / 2;

    const test::ToolRun run = Compile(part, "fill", Program(part, entry, count));
    if (run.exit_code != 0) {
      ADD_FAILURE() << run.output << test::ReadText(dir_ + "/fill.err");
      return false;
    }
    vars = Variables(test::ReadText(dir_ + "/fill.sym"));
    if (fill == Fill::kAll) {
      EXPECT_EQ(PlacedCount(vars, 0x10000), all);
    }
    std::vector<std::string> names(std::begin(kFixed), std::end(kFixed));
    for (int k = 0; k < count; ++k) names.push_back("G" + std::to_string(k));
    for (const std::string& name : names) {
      if (!vars.count(name) || vars.at(name) < 0) {
        ADD_FAILURE() << name << " has no place";
        return false;
      }
      by_address[vars.at(name)] = name;
    }
    return true;
  }

  // No variable on a byte the interrupt entry or exit names.
  void ExpectEntryBytesFree(const Part& part, Entry kind, const std::map<int, std::string>& by_address) {
    const std::set<uint32_t> entry =
        EntryBytes(Disassemble(part.processor, dir_ + "/fill.hex", dir_), part.pic18, kind);
    ASSERT_FALSE(entry.empty()) << "no interrupt entry found";
    for (uint32_t address : entry) {
      auto it = by_address.find(static_cast<int>(address));
      if (it != by_address.end())
        ADD_FAILURE() << it->second << " lies at 0x" << std::hex << address
                      << ", which the interrupt entry or exit uses";
    }
  }

  std::string dir_;
};

using Case = std::tuple<const Part*, Fill>;

class InterruptRam : public InterruptRamBase, public ::testing::WithParamInterface<Case> {};

TEST_P(InterruptRam, NoVariableSharesAByteWithTheInterruptEntryAndNoIncrementIsLost) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  if (!test::ToolOnPath("gpdasm")) JX_MISSING_TOOL() << "gpdasm is not installed";
  const Part& part = *std::get<0>(GetParam());
  int count = 0;
  std::map<std::string, int> vars;
  std::map<int, std::string> by_address;
  ASSERT_TRUE(CompileFilled(part, Entry::kDispatcher, std::get<1>(GetParam()), count, vars, by_address));
  ExpectEntryBytesFree(part, Entry::kDispatcher, by_address);

  if (part.simulated[0] == '\0') return;
  test::GpsimRequest request;
  request.processor = part.simulated;
  request.program = dir_ + "/fill.hex";
  request.max_cycles = 4'000'000;
  for (const auto& [address, name] : by_address) request.ram.push_back(static_cast<uint32_t>(address));
  const test::GpsimResult result = test::RunGpsim(request);
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_EQ(result.ram.at(vars.at("DONE")), 0xA5) << "the program did not finish";
  EXPECT_GE(result.ram.at(vars.at("TICKS")), 3) << "timer 0 did not interrupt main";
  int lost = 0;
  for (int k = 0; k < count; ++k) {
    const std::string name = "G" + std::to_string(k);
    const int got = result.ram.at(vars.at(name));
    if (got == kPasses) continue;
    if (++lost <= 5)
      ADD_FAILURE() << name << " at 0x" << std::hex << vars.at(name) << " is " << std::dec << got
                    << ", not " << kPasses;
  }
  EXPECT_EQ(lost, 0) << "increments lost";
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const Part& part : kParts)
    for (Fill fill : {Fill::kHalf, Fill::kFirstBank, Fill::kAll}) cases.emplace_back(&part, fill);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Parts, InterruptRam, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(std::get<0>(info.param)->name) + "_" +
                                  FillName(std::get<1>(info.param));
                         });

// The 14-bit JUMP_TO_ISR saves W, STATUS and PCLATH before it jumps: with the RAM full, none of
// the bytes it writes holds a variable (each kind of 14-bit entry: W in bank 0, in common RAM,
// at 0x7F of any bank).
class ForwardedInterruptRam : public InterruptRamBase, public ::testing::WithParamInterface<const Part*> {};

TEST_P(ForwardedInterruptRam, NoVariableSharesAByteWithTheSavedContext) {
  if (!test::ToolOnPath("gpdasm")) JX_MISSING_TOOL() << "gpdasm is not installed";
  const Part& part = *GetParam();
  int count = 0;
  std::map<std::string, int> vars;
  std::map<int, std::string> by_address;
  ASSERT_TRUE(CompileFilled(part, Entry::kForward, Fill::kAll, count, vars, by_address));
  ExpectEntryBytesFree(part, Entry::kForward, by_address);
}

const Part* const kForwardParts[] = {&kParts[1], &kParts[2], &kParts[4], &kParts[7]};

INSTANTIATE_TEST_SUITE_P(Parts, ForwardedInterruptRam, ::testing::ValuesIn(kForwardParts),
                         [](const ::testing::TestParamInfo<const Part*>& info) {
                           return std::string(info.param->name);
                         });

}  // namespace
}  // namespace jx
