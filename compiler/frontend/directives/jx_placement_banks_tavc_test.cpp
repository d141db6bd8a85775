// Multi-byte objects placed at fixed RAM addresses, through the staged Tavc on the three cores:
// by #BYTE, #LOCATE, #BYTE over another variable, a constant address dereferenced, and the
// allocation that #RESERVE leaves room for; 16- and 32-bit values, an array and a structure.
// The 14-bit and 12-bit cores reach an object's bytes under one bank selection, so an object
// whose first byte is a bank's last is refused at its line (its other bytes would land on the
// next bank's first registers); the PIC18 selects the bank of every byte and takes it, up to
// its RAM's end. Every object that ends at a bank's last byte is taken, and gpsim reads each of
// its bytes back at its address.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <future>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"
#include "compiler/frontend/directives/jx_tavc_compile_testing.h"

namespace jx::fe {
namespace {

using testing::CompileWithTavc;
using testing::TavcCompile;

struct BankChip {
  const char* family;
  const char* part;
  const char* processor;             // gpsim's name
  const char* device_line;           // what the program needs to reach every bank
  uint32_t bank_size;                // 0: the core selects each byte's bank (the PIC18)
  std::vector<uint32_t> last_bytes;  // a bank's last byte each; the last is the RAM's end
  uint32_t reserve_from;             // #RESERVE from here to a bank's end leaves it its last bytes
};

const BankChip kBankChips[] = {
    // The PIC18F452's access RAM ends at 0x7F; its banks 0 to 5 hold RAM.
    {"+FH", "18F452", "p18f452", "", 0, {0x7F, 0xFF, 0x5FF}, 0},
    {"+FM", "16F877A", "p16f877a", "#device *=16\n", 0x80, {0x7F, 0xFF, 0x17F, 0x1FF}, 0},
    {"+FB", "12F509", "p12f509", "#device *=8\n", 0x20, {0x1F, 0x3F}, 0x0E},
    {"+FB", "16F505", "p16f505", "#device *=8\n", 0x20, {0x1F, 0x3F, 0x5F, 0x7F}, 0x0E},
};

void PrintTo(const BankChip& chip, std::ostream* out) { *out << chip.part; }

// An object kind: its declaration (of "obj"), the statements that store the bytes BYTES into
// it, and the same stores through a constant address of its type ("@" stands for the address;
// none for the array, whose elements a byte pointer reaches one by one).
struct ObjectKind {
  const char* what;
  const char* declaration;
  const char* store;
  std::vector<uint8_t> bytes;
  const char* dereference;
};

const ObjectKind kKinds[] = {
    {"a 16-bit value", "unsigned int16 obj;\n", "obj = 0x1234;", {0x34, 0x12},
     "*(unsigned int16*)@ = 0x1234;"},
    {"a 32-bit value", "unsigned int32 obj;\n", "obj = 0x12345678;", {0x78, 0x56, 0x34, 0x12},
     "*(unsigned int32*)@ = 0x12345678;"},
    {"an array", "unsigned int8 obj[3];\n", "obj[0] = 0x12; obj[1] = 0x34; obj[2] = 0x56;",
     {0x12, 0x34, 0x56}, nullptr},
    {"a structure", "struct triple { unsigned int8 a; unsigned int16 b; };\nstruct triple obj;\n",
     "obj.a = 0x12; obj.b = 0x5634;", {0x12, 0x34, 0x56},
     "(*(struct triple*)@).a = 0x12; (*(struct triple*)@).b = 0x5634;"},
};

std::string Hex(uint32_t v, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, v);
  return text;
}

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// How the object gets its address: #BYTE, #LOCATE, #BYTE over a byte placed there, and a
// constant address dereferenced.
const char* const kForms[] = {"#byte", "#locate", "over", "*"};

class PlacedObjects : public ::testing::TestWithParam<BankChip> {
 public:
  // The program: the part, "done", the object placed by FORM at FIRST, and main storing into it.
  // PLACE_LINE receives the line the refusal must name.
  std::string ProgramText(const ObjectKind& kind, const std::string& form, uint32_t first, int& place_line) const {
    const BankChip& chip = GetParam();
    std::string text = std::string("#include <") + chip.part + ".h>\n" + chip.device_line + "unsigned int8 done;\n";
    const std::string address = "0x" + Hex(first, 3);
    std::string store = kind.store;
    if (form == "#byte" || form == "#locate") {
      text += kind.declaration;
      place_line = Lines(text) + 1;
      text += form + " obj = " + address + "\n";
    } else if (form == "over") {
      text += std::string("unsigned int8 anchor;\n#byte anchor = ") + address + "\n" + kind.declaration;
      place_line = Lines(text) + 1;
      text += "#byte obj = anchor\n";
    } else {  // a constant address dereferenced
      text += kind.declaration;
      store = Replace(kind.dereference, "@", address);
      place_line = Lines(text) + 2;
    }
    text += "void main(void) {\n  " + store + "\n  done = 0xA5;\n  while (1) ;\n}\n";
    return text;
  }
};

bool FormFits(const ObjectKind& kind, const std::string& form) { return form != "*" || kind.dereference; }

// One placement: the object kind, how it is placed, at which first byte.
struct Placement {
  const ObjectKind* kind;
  size_t form;
  uint32_t first;
  std::string name;
  std::string trace;
};

// What the staged compiler and gpsim made of one placement.
struct Outcome {
  TavcCompile compile;
  int line = 0;  // the line a refusal names
  jx::test::GpsimResult run;
  int done = -1;
};

// Compiles (and with RUN, runs) every placement, four at a time: each is a Tavc and a gpsim
// process of its own.
std::vector<Outcome> CompileAll(const PlacedObjects& test, const BankChip& chip, const std::vector<Placement>& placements,
                                bool run) {
  std::vector<Outcome> outcomes(placements.size());
  auto one = [&](size_t i) {
    const Placement& p = placements[i];
    Outcome& o = outcomes[i];
    o.compile = CompileWithTavc(p.name, chip.family, test.ProgramText(*p.kind, kForms[p.form], p.first, o.line));
    if (!run || o.compile.exit_code != 0) return;
    o.done = jx::test::SymbolAddress(o.compile.Read(".sym"), "DONE");
    if (o.done < 0) return;
    jx::test::GpsimRequest request;
    request.processor = chip.processor;
    request.program = o.compile.dir + "/" + p.name + ".hex";
    request.max_cycles = 20000;
    request.ram.push_back(static_cast<uint32_t>(o.done));
    for (uint32_t k = 0; k < p.kind->bytes.size(); ++k) request.ram.push_back(p.first + k);
    o.run = jx::test::RunGpsim(request);
  };
  for (size_t at = 0; at < placements.size(); at += 4) {
    std::vector<std::future<void>> batch;
    for (size_t i = at; i < std::min(placements.size(), at + 4); ++i) batch.push_back(std::async(std::launch::async, one, i));
    for (std::future<void>& f : batch) f.get();
  }
  return outcomes;
}

std::vector<Placement> PlacementsAt(const BankChip& chip, const ObjectKind& kind, uint32_t first, const char* prefix) {
  std::vector<Placement> out;
  for (size_t f = 0; f < std::size(kForms); ++f) {
    if (!FormFits(kind, kForms[f])) continue;
    out.push_back({&kind, f, first,
                   std::string(prefix) + Hex(first, 3) + "_" + std::to_string(&kind - kKinds) + "_" + std::to_string(f),
                   std::string(chip.part) + ": " + kind.what + " at " + Hex(first, 3) + " by " + kForms[f]});
  }
  return out;
}

// Each object whose first byte is a bank's last, by each form: refused at its line on the
// banked cores (on the PIC18 at the RAM's end only), naming its bytes and the bank.
TEST_P(PlacedObjects, AnObjectRunningPastABanksEndIsRefusedAtItsLine) {
  const BankChip& chip = GetParam();
  const uint32_t ram_end = chip.last_bytes.back() + 1;
  std::vector<Placement> placements;
  std::vector<std::string> messages;
  for (uint32_t last : chip.last_bytes) {
    for (const ObjectKind& kind : kKinds) {
      const uint32_t size = static_cast<uint32_t>(kind.bytes.size());
      std::string message;
      if (last + 1 == ram_end)
        message = Hex(ram_end, 3) + " is out of the RAM range";
      else if (chip.bank_size != 0)
        message = Hex(last, 3) + "-" + Hex(last + size - 1, 3) + " runs past the end of RAM bank " +
                  std::to_string(last / chip.bank_size) + " (" + Hex(last, 3) + ")";
      else
        continue;  // the PIC18 takes it: see the next test
      for (Placement& p : PlacementsAt(chip, kind, last, "past_")) {
        placements.push_back(std::move(p));
        messages.push_back(message);
      }
    }
  }
  const std::vector<Outcome> outcomes = CompileAll(*this, chip, placements, false);
  for (size_t i = 0; i < placements.size(); ++i) {
    SCOPED_TRACE(placements[i].trace);
    const TavcCompile& c = outcomes[i].compile;
    EXPECT_EQ(c.exit_code, 1) << c.err;
    const std::string expected = placements[i].name + ".c " + std::to_string(outcomes[i].line) +
                                 " : Constant out of the valid range  " + messages[i];
    EXPECT_NE(c.err.find(expected), std::string::npos) << expected << "\n" << c.err;
  }
}

// Each object that ends at a bank's last byte (and, on the PIC18, one that starts there), by
// each form: compiled, run, and every byte found at its address.
TEST_P(PlacedObjects, AnObjectInsideABankKeepsEveryByte) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  const BankChip& chip = GetParam();
  const uint32_t ram_end = chip.last_bytes.back() + 1;
  std::vector<Placement> placements;
  for (uint32_t last : chip.last_bytes) {
    for (const ObjectKind& kind : kKinds) {
      const uint32_t size = static_cast<uint32_t>(kind.bytes.size());
      std::vector<uint32_t> firsts = {last + 1 - size};
      if (chip.bank_size == 0 && last + 1 < ram_end) firsts.push_back(last);
      for (uint32_t first : firsts)
        for (Placement& p : PlacementsAt(chip, kind, first, "in_")) placements.push_back(std::move(p));
    }
  }
  const std::vector<Outcome> outcomes = CompileAll(*this, chip, placements, true);
  for (size_t i = 0; i < placements.size(); ++i) {
    SCOPED_TRACE(placements[i].trace);
    const Placement& p = placements[i];
    const Outcome& o = outcomes[i];
    ASSERT_EQ(o.compile.exit_code, 0) << o.compile.err;
    ASSERT_GE(o.done, 0);
    ASSERT_TRUE(o.run.ok) << o.run.error;
    EXPECT_EQ(o.run.ram.at(static_cast<uint32_t>(o.done)), 0xA5) << "the program did not finish";
    for (uint32_t k = 0; k < p.kind->bytes.size(); ++k)
      EXPECT_EQ(o.run.ram.at(p.first + k), p.kind->bytes[k]) << "byte " << k << " at " << Hex(p.first + k, 3);
  }
}

// #RESERVE leaves a bank only its last bytes, fewer than the object needs: the allocation puts
// the object in one bank, whole (on the 12-bit parts, whose banks the allocation fills from
// the first free byte).
TEST_P(PlacedObjects, TheAllocationAfterReserveKeepsAnObjectInOneBank) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  const BankChip& chip = GetParam();
  if (chip.reserve_from == 0) GTEST_SKIP() << "the allocation of this part starts in banks #RESERVE does not reach";
  for (const ObjectKind& kind : kKinds) {
    const uint32_t size = static_cast<uint32_t>(kind.bytes.size());
    SCOPED_TRACE(std::string(chip.part) + ": " + kind.what);
    const std::string name = std::string("reserve_") + std::to_string(&kind - kKinds);
    const std::string text = std::string("#include <") + chip.part + ".h>\n" + chip.device_line +
                             "#reserve 0x" + Hex(chip.reserve_from, 2) + ":0x" + Hex(chip.last_bytes[0] - size + 1, 2) +
                             "\nunsigned int8 done;\n" + kind.declaration + "void main(void) {\n  " + kind.store +
                             "\n  done = 0xA5;\n  while (1) ;\n}\n";
    const TavcCompile c = CompileWithTavc(name, chip.family, text);
    ASSERT_EQ(c.exit_code, 0) << c.err;
    const std::string sym = c.Read(".sym");
    const jx::test::SymbolRange obj = jx::test::FindSymbol(sym, "OBJ");
    const int done = jx::test::SymbolAddress(sym, "DONE");
    ASSERT_GE(obj.first, 0) << sym;
    ASSERT_GE(done, 0) << sym;
    EXPECT_EQ(static_cast<uint32_t>(obj.last - obj.first + 1), size) << sym;
    EXPECT_EQ(obj.first / static_cast<int>(chip.bank_size), obj.last / static_cast<int>(chip.bank_size)) << sym;
    jx::test::GpsimRequest run;
    run.processor = chip.processor;
    run.program = c.dir + "/" + name + ".hex";
    run.max_cycles = 20000;
    run.ram.push_back(static_cast<uint32_t>(done));
    for (uint32_t k = 0; k < size; ++k) run.ram.push_back(static_cast<uint32_t>(obj.first) + k);
    const jx::test::GpsimResult result = jx::test::RunGpsim(run);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.ram.at(static_cast<uint32_t>(done)), 0xA5) << "the program did not finish";
    for (uint32_t k = 0; k < size; ++k)
      EXPECT_EQ(result.ram.at(static_cast<uint32_t>(obj.first) + k), kind.bytes[k]) << "byte " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Cores, PlacedObjects, ::testing::ValuesIn(kBankChips),
                         [](const ::testing::TestParamInfo<BankChip>& info) {
                           return std::string("PIC") + info.param.part;
                         });

}  // namespace
}  // namespace jx::fe
