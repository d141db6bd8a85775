#include "compiler/codegen/backend/jx_backend_test_harness.h"

#include <algorithm>
#include <stdexcept>

#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/testsupport/jx_list_program.h"

namespace jx::codegen::test {

using namespace ir;

bool FakeBackendHost::IsGlitchSensitiveBit(uint16_t bit) {
  return std::find(glitch_bits.begin(), glitch_bits.end(), bit) != glitch_bits.end();
}

uint16_t TypeBytes(uint16_t type) {
  // Bit types take a byte here; pointers take the default facts' one byte.
  const uint16_t n = TypeSize(BasicTypeFacts{}, type);
  // Sizes 0 and 255 count as one byte, so that each variable has at least one byte to initialise
  // and read back.
  return n == 0 || n == 255 ? 1 : n;
}

uint32_t Truncate(uint32_t value, uint16_t type) {
  const uint16_t n = TypeBytes(type);
  // Four bytes need no mask, and 1u << 32 would be undefined; two bytes give the mask 0xFFFF.
  return n >= 4 ? value : value & ((1u << (8 * n)) - 1);
}

int64_t SignedValue(uint32_t value, uint16_t type) {
  const uint16_t n = TypeBytes(type);
  value = Truncate(value, type);
  if (!IsSignedType(type)) return value;
  const uint32_t sign = 1u << (8 * n - 1);
  // A signed byte 0xFB has its sign bit set and gives 251 - 256 = -5. The 64-bit one is needed for
  // four-byte types, where the shift is 32.
  return (value & sign) ? static_cast<int64_t>(value) - (int64_t{1} << (8 * n)) : value;
}

uint32_t RunResult::Read(const Var& v) const {
  uint32_t value = 0;
  for (uint16_t i = 0; i < TypeBytes(v.type); ++i) {
    auto it = ram.find(v.address + i);
    // A byte missing from the result reads as zero, so a test must check ok before it trusts a
    // value.
    if (it != ram.end()) value |= static_cast<uint32_t>(it->second) << (8 * i);
  }
  return value;
}

BackendHarness::BackendHarness(const HarnessOptions& options)
    : options_(options), env_{types_, services_, labels_, CoreRegisters::Core16(), nullptr} {
  types_.pointer_bytes = options.pointer16 ? 2 : 1;
  host_.scratch_base = options.scratch_base;
  BackendDevice device;
  device.emit.access_split = 0x7F;
  device.emit.scratch_address = 0x000;
  device.emit.scratch_size = 5;
  device.pointer16 = options.pointer16;
  emitter_ = std::make_unique<MachineEmitter>(labels_, device.emit);
  emitter_->SetOptLevel(options.opt_level);
  backend_ = std::make_unique<Backend>(*emitter_, host_, types_, device);
  labels_.ResetLabelCounter();
  InitFunctionCode(code_);
}

Var BackendHarness::NewVarAt(uint16_t address, uint16_t type, uint32_t initial) {
  Var v{address, type};
  for (uint16_t i = 0; i < TypeBytes(type); ++i)
    InitRam(static_cast<uint16_t>(address + i), static_cast<uint8_t>(initial >> (8 * i)));
  return v;
}

Var BackendHarness::NewVar(uint16_t type, uint32_t initial) {
  const uint16_t n = TypeBytes(type);
  // Keeps a variable inside one bank: a word due at 0x0FF would end past 0x100, so it moves to
  // 0x100.
  if ((next_address_ & 0xFF) + n > 0x100) next_address_ = static_cast<uint16_t>((next_address_ | 0xFF) + 1);
  if (next_address_ + n > 0x5F0) throw std::runtime_error("test program RAM exhausted");
  Var v = NewVarAt(next_address_, type, initial);
  next_address_ = static_cast<uint16_t>(next_address_ + n);
  return v;
}

void BackendHarness::SkipToNextBank() {
  next_address_ = static_cast<uint16_t>((next_address_ | 0xFF) + 1);
}

CODE_RECORD& BackendHarness::Add(uint8_t op, const OPERAND& dest, const OPERAND& src1,
                                 const OPERAND& src2, bool same_line) {
  if (!same_line) ++line_;
  NewCodeRecord(code_);
  CODE_RECORD& r = code_.Last();
  r.Op = op;
  r.Dest = dest;
  r.Src1 = src1;
  r.Src2 = src2;
  r.Line = line_;
  return r;
}

void BackendHarness::Place(uint16_t label) {
  CODE_RECORD& r = Add(kNop, NewOpNone(), NewOpNone());
  r.Label = label;
}

Status BackendHarness::Translate() {
  Status status;
  // A second call emits nothing, and records added after the first one are not translated.
  if (translated_) return status;
  translated_ = true;
  MachineEmitter& e = *emitter_;
  e.ResetForCompile();
  e.SetEmitLine(1);
  for (const Init& init : init_) {
    // MOVFF from WREG (0xFE8) holds the full destination address, so the set-up reaches every bank
    // without selecting one.
    e.EmitInstruction(op::MOVLW, init.value);
    e.EmitInstruction(op::MOVFF, 0xFE8);
    e.EmitInstruction(op::SECOND_WORD, init.address);
  }
  if (options_.default_line != 0)
    for (uint16_t i = 1; i <= code_.Count; ++i)
      if (code_[i].Line == 0) code_[i].Line = options_.default_line;
  uint32_t index = 1;
  backend_->GenFunctionCode(1, CodeArray::Of(code_), index, code_.Count, status);
  const uint16_t end = labels_.NewLabel();
  end_label_ = end;
  // The closing loop gets a line past the last record, which keeps it out of comparisons made by
  // line number.
  e.SetEmitLine(static_cast<uint16_t>(std::max(line_, options_.default_line) + 1));
  e.DefineMachineLabel(end);
  e.EmitInstrFlags(op::JUMP_LABEL, kFlagLabelOperand, end);
  return status;
}

std::string BackendHarness::ListingText() const { return ListText(*emitter_); }

RunResult BackendHarness::Run(const std::vector<Var>& read_back) {
  std::vector<uint32_t> addresses;
  for (const Var& v : read_back)
    for (uint16_t i = 0; i < TypeBytes(v.type); ++i) addresses.push_back(v.address + i);
  return RunReading(addresses);
}

RunResult BackendHarness::RunReading(const std::vector<uint32_t>& addresses) {
  RunResult result;
  const Status status = Translate();
  if (!status.ok()) {
    result.error = "translation failed: " + std::to_string(status.code) + " " + status.detail;
    return result;
  }
  ListRunOptions options;
  options.max_cycles = options_.max_cycles;
  options.rom_address = rom_address_;
  options.rom = rom_;
  options.folder = "backend";
  ListRun run = RunList(*emitter_, end_label_, addresses, options);
  result.ok = run.ok;
  result.error = std::move(run.error);
  result.ram = std::move(run.ram);
  return result;
}

}  // namespace jx::codegen::test
