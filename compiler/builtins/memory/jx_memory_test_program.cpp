/*
 * Wraps generated intermediate code into a complete PIC18F452 program, runs it in gpsim and hands
 * back the requested RAM bytes. Run emits the code that presets RAM, translates the intermediate
 * code behind it and closes with an endless jump whose address is the stop point. BuildHex then
 * resolves the labels, encodes the words and writes them as Intel HEX together with the
 * program-memory data. Failures that Run detects come back as text in its result.
 */
#include "compiler/builtins/memory/jx_memory_test_program.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "common/isa/pic18_opcodes.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/isa/jx_encode.h"

namespace jx::builtins::test {

using namespace jx::ir;
using namespace jx::codegen;

namespace {

std::string HexRecord(uint8_t type, uint16_t address, const std::vector<uint8_t>& data) {
  // The checksum covers length, both address bytes, type and data, and its negative is written so
  // that all bytes add up to 0. Type 4 with two zero bytes sums to 2 + 4 = 6, which gives FA.
  uint8_t sum = static_cast<uint8_t>(data.size() + (address >> 8) + (address & 0xFF) + type);
  char text[16];
  std::snprintf(text, sizeof text, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address,
                type);
  std::string line = text;
  for (uint8_t b : data) {
    std::snprintf(text, sizeof text, "%02X", b);
    line += text;
    sum = static_cast<uint8_t>(sum + b);
  }
  std::snprintf(text, sizeof text, "%02X\n", static_cast<uint8_t>(-sum));
  return line + text;
}

}  // namespace

TestProgram::TestProgram(bool pointer16)
    : env_{types_, services_, labels_, CoreRegisters::Core16(), nullptr} {
  // The pointer size is set here for the types and again in the device description below; the two
  // must agree.
  types_.pointer_bytes = pointer16 ? 2 : 1;
  BackendDevice device;
  // BuildHex creates its encoder with the same split, and both have to change together.
  device.emit.access_split = 0x7F;
  device.emit.scratch_address = 0x000;
  // The back end may use 0x000 to 0x004 as scratch, so test data has to stay out of these bytes.
  device.emit.scratch_size = 5;
  device.pointer16 = pointer16;
  labels_.ResetLabelCounter();
  emitter_ = std::make_unique<MachineEmitter>(labels_, device.emit);
  emitter_->SetOptLevel(5);
  backend_ = std::make_unique<Backend>(*emitter_, *this, types_, device);
  InitFunctionCode(code_);
}

TestProgram::Result TestProgram::Run(const std::vector<uint32_t>& read_back) {
  Result result;
  MachineEmitter& e = *emitter_;
  e.ResetForCompile();
  e.SetEmitLine(1);
  // Each preset takes three words: the value goes to W, and MOVFF copies W (0xFE8) to a full
  // 12-bit address, so no bank has to be selected.
  for (const Init& init : init_) {
    e.EmitInstruction(op::MOVLW, init.value);
    e.EmitInstruction(op::MOVFF, 0xFE8);
    e.EmitInstruction(op::SECOND_WORD, init.address);
  }
  for (uint16_t i = 1; i <= code_.Count; ++i)
    if (code_[i].Line == 0) code_[i].Line = 2;
  Status status;
  uint32_t index = 1;
  backend_->GenFunctionCode(1, CodeArray::Of(code_), index, code_.Count, status);
  if (!status.ok()) {
    result.error = "translation failed: " + std::to_string(status.code) + " " + status.detail;
    return result;
  }
  end_label_ = labels_.NewLabel();
  e.SetEmitLine(3);
  // The label is placed on the jump that targets it, so the program stays there once the code is
  // done and gpsim can stop at a known address.
  e.DefineMachineLabel(end_label_);
  e.EmitInstrFlags(op::JUMP_LABEL, kFlagLabelOperand, end_label_);
  // 16000 words are 32000 bytes, a little under the 32 KB of the processor.
  if (e.Count() > 16000) {
    result.error = "the test program does not fit program memory";
    return result;
  }
  uint32_t stop = 0;
  const std::string hex = BuildHex(stop);
  if (hex.empty()) {
    result.error = "the code runs into the program-memory data";
    return result;
  }
  const std::string file = jx::test::MakeTempDir("memcpy") + "/prog.hex";
  std::ofstream(file, std::ios::binary) << hex;
  jx::test::GpsimRequest request;
  request.processor = "p18f452";
  request.program = file;
  request.stop_address = stop;
  // Ends the simulation of code that loops forever, which is then reported as not having reached
  // its end.
  request.max_cycles = 2'000'000;
  request.ram = read_back;
  jx::test::GpsimResult run = jx::test::RunGpsim(request);
  if (!run.ok || !run.reached_stop) {
    result.error = run.ok ? "the program did not reach its end; see " + run.log_file : run.error;
    return result;
  }
  result.ok = true;
  result.ram = run.ram;
  return result;
}

std::string TestProgram::BuildHex(uint32_t& stop_byte_address) {
  MachineEmitter& e = *emitter_;
  std::vector<MACHINE_RECORD> words;
  // Works on copies, so the emitter's records keep their label numbers and Listing can still show
  // them.
  for (uint16_t i = 1; i <= e.Count(); ++i) words.push_back(e.Record(i));
  auto target_of = [&](uint16_t label) -> uint32_t {
    const uint16_t r = e.LabelRecordIndex(label);
    // Record numbers start at 1 and program words at 0, hence the subtraction; a label without a
    // record resolves to 0.
    return r == 0 ? 0 : static_cast<uint32_t>(r - 1);
  };
  for (size_t i = 0; i < words.size(); ++i) {
    MACHINE_RECORD& r = words[i];
    const bool jump = r.InstrId == op::GOTO_LABEL || r.InstrId == op::JUMP_LABEL ||
                      r.InstrId == op::CALL_LABEL;
    if (!jump && !(r.Flags & kFlagLabelOperand)) continue;
    const uint32_t target = target_of(r.Operand);
    r.Operand = static_cast<uint16_t>(target);
    if (!jump) continue;
    const bool two_words = i + 1 < words.size() && words[i + 1].InstrId == op::SECOND_WORD;
    // A jump without a second word becomes the one-word BRA; with one it becomes GOTO, whose
    // second word takes the upper part of the target.
    if (r.InstrId == op::JUMP_LABEL && !two_words) {
      r.InstrId = op::BRA;
    } else {
      r.InstrId = r.InstrId == op::CALL_LABEL ? op::CALL : op::GOTO;
      if (two_words) words[i + 1].Operand = static_cast<uint16_t>(target >> 16);
    }
  }
  Pic18Encoder encoder(0x7F);
  encoder.Reset();
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < words.size(); ++i) {
    // The word's own position goes along because a relative branch is encoded as a distance from
    // it.
    const uint16_t w = encoder.EncodeMachineWord(words[i], static_cast<uint32_t>(i));
    // Program memory holds the low byte of each word first.
    bytes.push_back(static_cast<uint8_t>(w));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  // Labels count words while the simulator is given a byte address, so word 10 becomes 20.
  stop_byte_address = target_of(end_label_) * 2;
  std::string hex = HexRecord(4, 0, {0x00, 0x00});
  for (size_t at = 0; at < bytes.size(); at += 16) {
    const size_t end = std::min(bytes.size(), at + 16);
    hex += HexRecord(0, static_cast<uint16_t>(at),
                     std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + end));
  }
  // An empty string tells Run that code and data overlap; without data the length of the code does
  // not matter here.
  if (bytes.size() > rom_address_ && !rom_.empty()) return {};
  for (size_t at = 0; at < rom_.size(); at += 16) {
    const size_t end = std::min(rom_.size(), at + 16);
    hex += HexRecord(0, static_cast<uint16_t>(rom_address_ + at),
                     std::vector<uint8_t>(rom_.begin() + at, rom_.begin() + end));
  }
  // Configuration: HS oscillator, watchdog off, low-voltage programming off.
  hex += HexRecord(4, 0, {0x00, 0x30});
  // The record above sets the upper address half to 0x0030, so these bytes go to 0x300000, where
  // the configuration words are.
  hex += HexRecord(0, 0x0000, {0xFF, 0x22, 0xFF, 0x0E, 0xFF, 0x01, 0x81});
  hex += ":00000001FF\n";
  return hex;
}

std::string TestProgram::Listing() const {
  std::string text;
  const MachineEmitter& e = *emitter_;
  for (uint16_t i = 1; i <= e.Count(); ++i) {
    const MACHINE_RECORD& r = e.Record(i);
    char line[64];
    // A colon marks records that carry a label, and an id beyond the opcode table prints "?"
    // instead of being used as an index.
    std::snprintf(line, sizeof line, "%4u %c %-7s %04X\n", i,
                  (r.Flags & kFlagLabelHere) ? ':' : ' ',
                  r.InstrId < pic18::kOpcodeFormCount ? pic18::kOpcodeForms[r.InstrId].name : "?",
                  r.Operand);
    text += line;
  }
  return text;
}

}  // namespace jx::builtins::test
