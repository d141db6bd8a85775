#include "compiler/codegen/backend/jx_backend_test_harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "common/isa/pic18_opcodes.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/isa/jx_encode.h"

namespace jx::codegen::test {

using namespace ir;

bool FakeBackendHost::IsGlitchSensitiveBit(uint16_t bit) {
  return std::find(glitch_bits.begin(), glitch_bits.end(), bit) != glitch_bits.end();
}

uint16_t TypeBytes(uint16_t type) {
  switch (type) {
    case kTypeWord:
    case kTypeSWord:
      return 2;
    case kTypeDWord:
    case kTypeSDWord:
    case kTypeFloat:
      return 4;
    default:
      return 1;
  }
}

uint32_t Truncate(uint32_t value, uint16_t type) {
  const uint16_t n = TypeBytes(type);
  return n >= 4 ? value : value & ((1u << (8 * n)) - 1);
}

int64_t SignedValue(uint32_t value, uint16_t type) {
  const uint16_t n = TypeBytes(type);
  value = Truncate(value, type);
  if (!IsSignedType(type)) return value;
  const uint32_t sign = 1u << (8 * n - 1);
  return (value & sign) ? static_cast<int64_t>(value) - (int64_t{1} << (8 * n)) : value;
}

uint32_t RunResult::Read(const Var& v) const {
  uint32_t value = 0;
  for (uint16_t i = 0; i < TypeBytes(v.type); ++i) {
    auto it = ram.find(v.address + i);
    if (it != ram.end()) value |= static_cast<uint32_t>(it->second) << (8 * i);
  }
  return value;
}

BackendHarness::BackendHarness(uint16_t opt_level) {
  BackendDevice device;
  device.emit.access_split = 0x7F;
  device.emit.scratch_address = 0x000;
  device.emit.scratch_size = 5;
  emitter_ = std::make_unique<MachineEmitter>(labels_, device.emit);
  emitter_->SetOptLevel(opt_level);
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
  if (translated_) return status;
  translated_ = true;
  MachineEmitter& e = *emitter_;
  e.ResetForCompile();
  e.SetEmitLine(1);
  for (const Init& init : init_) {
    e.EmitInstruction(op::MOVLW, init.value);
    e.EmitInstruction(op::MOVFF, 0xFE8);
    e.EmitInstruction(op::SECOND_WORD, init.address);
  }
  uint32_t index = 1;
  backend_->GenFunctionCode(1, CodeArray::Of(code_), index, code_.Count, status);
  const uint16_t end = labels_.NewLabel();
  end_label_ = end;
  e.SetEmitLine(static_cast<uint16_t>(line_ + 1));
  e.DefineMachineLabel(end);
  e.EmitInstrFlags(op::JUMP_LABEL, kFlagLabelOperand, end);
  return status;
}

std::string BackendHarness::ListingText() const {
  std::string text;
  const MachineEmitter& e = *emitter_;
  for (uint16_t i = 1; i <= e.Count(); ++i) {
    const MACHINE_RECORD& r = e.Record(i);
    char line[96];
    std::snprintf(line, sizeof line, "%4u %c %-7s %04X bank %u line %u\n", i,
                  (r.Flags & kFlagLabelHere) ? ':' : ' ',
                  r.InstrId < pic18::kOpcodeFormCount ? pic18::kOpcodeForms[r.InstrId].name : "?",
                  r.Operand, r.Bank, r.Line);
    text += line;
  }
  return text;
}

namespace {

std::string HexRecord(uint8_t type, uint16_t address, const std::vector<uint8_t>& data) {
  uint8_t sum = static_cast<uint8_t>(data.size() + (address >> 8) + (address & 0xFF) + type);
  char head[16];
  std::snprintf(head, sizeof head, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
  std::string line = head;
  for (uint8_t b : data) {
    char h[4];
    std::snprintf(h, sizeof h, "%02X", b);
    line += h;
    sum = static_cast<uint8_t>(sum + b);
  }
  char tail[8];
  std::snprintf(tail, sizeof tail, "%02X\n", static_cast<uint8_t>(-sum));
  return line + tail;
}

}  // namespace

std::string BackendHarness::BuildHex(uint32_t& stop_byte_address) {
  MachineEmitter& e = *emitter_;
  std::vector<MACHINE_RECORD> words;
  words.reserve(e.Count());
  for (uint16_t i = 1; i <= e.Count(); ++i) words.push_back(e.Record(i));
  auto target_of = [&](uint16_t label) -> uint32_t {
    const uint16_t r = e.LabelRecordIndex(label);
    return r == 0 ? 0 : static_cast<uint32_t>(r - 1);
  };
  for (size_t i = 0; i < words.size(); ++i) {
    MACHINE_RECORD& r = words[i];
    const bool label_operand = (r.Flags & kFlagLabelOperand) || r.InstrId == op::GOTO_LABEL ||
                               r.InstrId == op::JUMP_LABEL || r.InstrId == op::CALL_LABEL;
    if (!label_operand) continue;
    const uint32_t target = target_of(r.Operand);
    if (r.InstrId == op::GOTO_LABEL || r.InstrId == op::JUMP_LABEL || r.InstrId == op::CALL_LABEL) {
      const bool two_words = i + 1 < words.size() && words[i + 1].InstrId == op::SECOND_WORD;
      if (r.InstrId == op::JUMP_LABEL && !two_words) {
        r.InstrId = op::BRA;
        r.Operand = static_cast<uint16_t>(target);
      } else {
        r.InstrId = r.InstrId == op::CALL_LABEL ? op::CALL : op::GOTO;
        r.Operand = static_cast<uint16_t>(target);
        if (two_words) words[i + 1].Operand = static_cast<uint16_t>(target >> 16);
      }
    } else if (r.InstrId == op::MOVPLW || r.InstrId == op::MOVPHW || r.InstrId == op::MOVPUW) {
      // The parts of the label's byte address.
      const uint32_t byte_address = target * 2;
      const int shift = r.InstrId == op::MOVPLW ? 0 : (r.InstrId == op::MOVPHW ? 8 : 16);
      r.InstrId = op::MOVLW;
      r.Operand = static_cast<uint16_t>((byte_address >> shift) & 0xFF);
    } else {
      r.Operand = static_cast<uint16_t>(target);
    }
  }
  Pic18Encoder encoder(0x7F);
  encoder.Reset();
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < words.size(); ++i) {
    const uint16_t w = encoder.EncodeMachineWord(words[i], static_cast<uint32_t>(i));
    bytes.push_back(static_cast<uint8_t>(w));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  stop_byte_address = target_of(end_label_) * 2;
  std::string hex = HexRecord(4, 0, {0x00, 0x00});
  for (size_t at = 0; at < bytes.size(); at += 16) {
    std::vector<uint8_t> chunk(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + 16));
    hex += HexRecord(0, static_cast<uint16_t>(at), chunk);
  }
  // Configuration: HS oscillator, watchdog off, low-voltage programming off.
  hex += HexRecord(4, 0, {0x00, 0x30});
  hex += HexRecord(0, 0x0000, {0xFF, 0x22, 0xFF, 0x0E, 0xFF, 0x01, 0x81});
  hex += ":00000001FF\n";
  return hex;
}

RunResult BackendHarness::Run(const std::vector<Var>& read_back) {
  RunResult result;
  Status status = Translate();
  if (!status.ok()) {
    result.error = "translation failed: " + std::to_string(status.code) + " " + status.detail;
    return result;
  }
  uint32_t stop = 0;
  if (emitter_->Count() > 16000) {
    result.error = "the test program does not fit program memory";
    return result;
  }
  const std::string hex = BuildHex(stop);
  const std::string folder = jx::test::MakeTempDir("backend");
  const std::string file = folder + "/prog.hex";
  {
    std::ofstream out(file, std::ios::binary);
    out << hex;
  }
  if (const char* keep = std::getenv("JX_BACKEND_KEEP_HEX")) {
    std::ofstream copy(keep, std::ios::binary);
    copy << hex;
  }
  jx::test::GpsimRequest request;
  request.processor = "p18f452";
  request.program = file;
  request.stop_address = stop;
  request.max_cycles = 2'000'000;
  for (const Var& v : read_back)
    for (uint16_t i = 0; i < TypeBytes(v.type); ++i) request.ram.push_back(v.address + i);
  jx::test::GpsimResult run = jx::test::RunGpsim(request);
  if (!run.ok) {
    result.error = run.error;
    return result;
  }
  if (!run.reached_stop) {
    result.error = "the program did not reach its end; see " + run.log_file;
    return result;
  }
  result.ok = true;
  result.ram = run.ram;
  return result;
}

}  // namespace jx::codegen::test
