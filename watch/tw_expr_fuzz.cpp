// Fuzz target: arbitrary text read and evaluated as a watch expression against a small program
// (structures, arrays, pointers, an enumeration, macros that refer to each other) and a RAM
// image; the first byte chooses the target options and the output flags.
#include <cstddef>
#include <cstdint>
#include <string>

#include "watch/tw_eval.h"
#include "watch/tw_test_symbols.h"

namespace {

using jx::watch::testing::Rec;
namespace kind = jx::watch::kind;
namespace attr = jx::watch::attr;

// The fixed program the expressions run against. Building it loads the symbols and macros, so it
// is made once, and the inputs that follow share it.
struct Program {
  jx::watch::WatchContext ctx;
  // Bound to ctx, which has to be declared first because members are built in declaration order.
  jx::watch::Evaluator evaluator{ctx};
  uint8_t ram[512] = {};

  Program() {
    jx::watch::testing::LoadSymbols(ctx, {
        {"_RETURN_", kind::kVariable, 8, 0x01, 8},
        {"", kind::kStruct, 0, 0xFFFF, 40, 0, 0, 3},
        {"a", kind::kMember, 8, 0, 8, 0xFFFF, 18},
        {"b", kind::kMember, 11, 8, 16, 0xFFFF, 18},
        {"c", kind::kMember, 3, 27, 3, 0xFFFF, 18},
        {"color", kind::kType, 8, 0xFFFF, 8, 0, 0, 0, attr::kEnum},
        {"red", kind::kConstant, 8, 1, 8, 0, 23},
        {"s", kind::kVariable, 18, 0x10, 40},
        {"arr", kind::kVariable, 8, 0x20, 80, 0, 0, 10, attr::kArray | attr::kChar},
        {"grid", kind::kVariable, 10, 0x40, 96, 0, 0, 3, attr::kArray},
        {"", kind::kSubscript, 10, 0xFFFF, 32, 0, 28, 2, attr::kArray},
        {"p", kind::kVariable, 18, 0x60, 16, 0, 0, 0, attr::kPointer},
        {"col", kind::kVariable, 23, 0x62, 8},
        {"fl", kind::kVariable, 14, 0x64, 32},
        {"f", kind::kFunction, 8, 0x100, 0, 0, 0, 32},
        {"k", kind::kParameter, 8, 0x70, 8, 32, 32},
        {"rec", kind::kType, 18, 0xFFFF, 40},
    });
    ctx.spellings.DefineMacro("TWICE (x) ((x)*2)");
    ctx.spellings.DefineMacro("STR (x) #x");
    ctx.spellings.DefineMacro("CAT (a,b) a##b");
    // LOOP names itself, and PING and PONG name each other, so expansion has to end on macros that
    // never run out of names to replace.
    ctx.spellings.DefineMacro("LOOP LOOP+1");
    ctx.spellings.DefineMacro("PING PONG");
    ctx.spellings.DefineMacro("PONG PING");
    ctx.spellings.DefineMacro("TEN 10");
    // Since 37 is odd, 256 neighbouring bytes all differ: ram[1] is 37 and ram[7] is 259 - 256 =
    // 3. A read from the wrong address therefore tends to show a different value.
    for (size_t i = 0; i < sizeof ram; ++i) ram[i] = static_cast<uint8_t>(i * 37);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Program* program = new Program;
  // Without a first byte there are no options to take, and data[0] would lie outside the input.
  if (size == 0) return 0;
  jx::watch::WatchContext& ctx = program->ctx;
  const uint8_t choice = data[0];
  jx::watch::TargetOptions options;
  // Bits of the choice byte, from the lowest: case, pointer width, scope, short image, short
  // output, the sink's line flag and wrapping at 12. For example 0x18 gives a 64-byte image and an
  // 8-byte output.
  options.case_sensitive = (choice & 1) != 0;
  options.pointer_bits = (choice & 2) ? 16 : 8;
  ctx.SetTargetOptions(options);
  ctx.symbols.SetScope((choice & 4) ? 32 : 0);
  // A fresh copy for this input, so a write into the image cannot change what the next input
  // starts from.
  uint8_t ram[sizeof program->ram];
  std::copy(program->ram, program->ram + sizeof ram, ram);
  ctx.memory.SetImage(ram, (choice & 8) ? 64 : sizeof ram);
  char out[300];
  ctx.sink.SetOutput(out, (choice & 16) ? 8 : sizeof out, (choice & 32) != 0, (choice & 64) ? 12 : 0);
  program->evaluator.EvaluateWatch(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  return 0;
}
