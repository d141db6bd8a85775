/*
 * Turns a machine list into a program that gpsim can run, and brings back the RAM bytes a test
 * asks for. Labels are resolved to word addresses, the words are encoded and written as a hex
 * file, and the simulator runs until it reaches the stop label. The list is taken to start at word
 * 0 with one word per record, so record n is word n - 1 and byte address 2(n - 1).
 */
#include "compiler/codegen/testsupport/jx_list_program.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "common/hex/jx_hex_record.h"
#include "common/isa/pic18_opcodes.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/isa/jx_encode.h"

namespace jx::codegen::test {

namespace {

// The program must fit the PIC18F452's 16 K words.
constexpr size_t kMaxWords = 16000;

bool IsLabelJump(uint8_t id) {
  return id == op::GOTO_LABEL || id == op::JUMP_LABEL || id == op::CALL_LABEL;
}

// Splits the bytes into records of at most 16, so 40 bytes give 16, 16 and 8, and no bytes give no
// record. The address is cut to 16 bits; the upper half comes from the extended address record
// written before.
void AddDataRecords(std::string& hex, uint32_t address, const std::vector<uint8_t>& bytes) {
  for (size_t at = 0; at < bytes.size(); at += 16) {
    const std::vector<uint8_t> chunk(bytes.begin() + static_cast<long>(at),
                                     bytes.begin() + static_cast<long>(std::min(bytes.size(), at + 16)));
    hex += hex::FormatRecord(hex::kData, static_cast<uint16_t>(address + at), chunk) + "\n";
  }
}

}  // namespace

// Works on a copy of the records, so the emitter's list keeps its labels. A label that is not in
// the list resolves to word 0 without an error.
std::vector<uint16_t> EncodeList(const MachineEmitter& e) {
  std::vector<MACHINE_RECORD> words;
  words.reserve(e.Count());
  for (uint16_t i = 1; i <= e.Count(); ++i) words.push_back(e.Record(i));
  auto target_of = [&](uint16_t label) -> uint32_t {
    const uint16_t r = e.LabelRecordIndex(label);
    return r == 0 ? 0 : static_cast<uint32_t>(r - 1);
  };
  for (size_t i = 0; i < words.size(); ++i) {
    MACHINE_RECORD& r = words[i];
    if (!IsLabelJump(r.InstrId) && !(r.Flags & kFlagLabelOperand)) continue;
    const uint32_t target = target_of(r.Operand);
    if (IsLabelJump(r.InstrId)) {
      const bool two_words = i + 1 < words.size() && words[i + 1].InstrId == op::SECOND_WORD;
      // A JUMP_LABEL with no second word after it has room only for the one-word BRA; every other
      // label jump becomes a CALL or GOTO.
      if (r.InstrId == op::JUMP_LABEL && !two_words) {
        r.InstrId = op::BRA;
      } else {
        r.InstrId = r.InstrId == op::CALL_LABEL ? op::CALL : op::GOTO;
        if (two_words) words[i + 1].Operand = static_cast<uint16_t>(target >> 16);
      }
      r.Operand = static_cast<uint16_t>(target);
    } else if (r.InstrId == op::MOVPLW || r.InstrId == op::MOVPHW || r.InstrId == op::MOVPUW) {
      // These three load one byte each of the label's byte address. For word 300 that is 600 =
      // 0x258, giving 0x58, 0x02 and 0x00.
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
  std::vector<uint16_t> out;
  out.reserve(words.size());
  for (size_t i = 0; i < words.size(); ++i)
    out.push_back(encoder.EncodeMachineWord(words[i], static_cast<uint32_t>(i)));
  return out;
}

std::string ListHex(const std::vector<uint16_t>& words, const ListRunOptions& options) {
  // Code may end exactly where the data begins: 0x200 words fill bytes 0 to 0x3FF, so data at
  // 0x400 is accepted. A finished text has at least its end record, so an empty result can only
  // mean an overlap.
  if (!options.rom.empty() && words.size() * 2 > options.rom_address) return {};
  std::vector<uint8_t> bytes;
  bytes.reserve(words.size() * 2);
  for (uint16_t w : words) {
    bytes.push_back(static_cast<uint8_t>(w));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  std::string hex = hex::FormatRecord(hex::kExtendedLinearAddress, 0, {0x00, 0x00}) + "\n";
  AddDataRecords(hex, 0, bytes);
  AddDataRecords(hex, options.rom_address, options.rom);
  // Moves the upper address half to 0x0030, so the next record lands at 0x300000, the
  // configuration bytes of the PIC18.
  hex += hex::FormatRecord(hex::kExtendedLinearAddress, 0, {0x00, 0x30}) + "\n";
  hex += hex::FormatRecord(hex::kData, 0, {0xFF, 0x22, 0xFF, 0x0E, 0xFF, 0x01, 0x81}) + "\n";
  hex += hex::FormatRecord(hex::kEndOfFile, 0, std::vector<uint8_t>{}) + "\n";
  return hex;
}

ListRun RunList(const MachineEmitter& e, uint16_t stop, const std::vector<uint32_t>& ram,
                const ListRunOptions& options) {
  ListRun result;
  if (e.Count() > kMaxWords) {
    result.error = "the test program does not fit program memory";
    return result;
  }
  const uint16_t stop_record = e.LabelRecordIndex(stop);
  if (stop_record == 0) {
    result.error = "the stop label is not in the list";
    return result;
  }
  const std::string hex = ListHex(EncodeList(e), options);
  if (hex.empty()) {
    result.error = "the code runs into the program-memory data";
    return result;
  }
  const std::string file = jx::test::MakeTempDir(options.folder) + "/prog.hex";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // gpsim opens it.
  std::ofstream(file, std::ios::binary) << hex;
  // The variable holds a file path. Each run overwrites that file, so it ends up with the program
  // of the last run.
  if (const char* keep = std::getenv("JX_KEEP_TEST_HEX")) std::ofstream(keep, std::ios::binary) << hex;
  jx::test::GpsimRequest request;
  request.processor = "p18f452";
  request.program = file;
  request.stop_address = static_cast<uint32_t>(stop_record - 1) * 2;
  request.max_cycles = options.max_cycles;
  request.ram = ram;
  const jx::test::GpsimResult run = jx::test::RunGpsim(request);
  if (!run.ok) {
    result.error = run.error;
    return result;
  }
  // A run can succeed as a simulation and still not arrive at the stop label; its RAM values are
  // then not handed back.
  if (!run.reached_stop) {
    result.error = "the program did not reach its end; see " + run.log_file;
    return result;
  }
  result.ok = true;
  result.ram = run.ram;
  return result;
}

// Numbers the records from 1, so the word address is one less. A colon marks a record that carries
// a label, and an id beyond the opcode table prints as a question mark.
std::string ListText(const MachineEmitter& e) {
  std::string text;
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

}  // namespace jx::codegen::test
