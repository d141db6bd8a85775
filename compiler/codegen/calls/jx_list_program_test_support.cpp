/*
 * Turns a finished machine list into program words, wraps them as Intel HEX and runs them in
 * gpsim, so tests can check the RAM the code leaves behind. The run encodes a copy of the list,
 * adds checksummed records, writes them to a temporary folder and stops at a label's byte address.
 * Emitter records count from 1 while program words count from 0, and each address here depends on
 * that shift. The text dump is separate and shows the records before labels are resolved.
 */
#include "compiler/codegen/calls/jx_list_program_test_support.h"

#include <cstdio>
#include <fstream>

#include "common/isa/pic18_opcodes.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/isa/jx_encode.h"

namespace jx::codegen::test {

std::vector<uint16_t> EncodeList(const MachineEmitter& e) {
  // Labels are resolved in this copy, so the emitter's own list keeps its label operands.
  std::vector<MACHINE_RECORD> words;
  for (uint16_t i = 1; i <= e.Count(); ++i) words.push_back(e.Record(i));
  auto target_of = [&](uint16_t label) -> uint32_t {
    // Record n becomes word n - 1. Record 0 means the label is not defined, and such a jump goes
    // to word 0.
    const uint16_t r = e.LabelRecordIndex(label);
    return r == 0 ? 0 : static_cast<uint32_t>(r - 1);
  };
  for (size_t i = 0; i < words.size(); ++i) {
    MACHINE_RECORD& r = words[i];
    // A following SECOND_WORD record is what tells a two-word jump from a one-word one, which
    // becomes BRA.
    const bool two = i + 1 < words.size() && words[i + 1].InstrId == op::SECOND_WORD;
    if (r.InstrId == op::GOTO_LABEL || r.InstrId == op::CALL_LABEL ||
        (r.InstrId == op::JUMP_LABEL && two)) {
      const uint32_t t = target_of(r.Operand);
      r.InstrId = r.InstrId == op::CALL_LABEL ? op::CALL : op::GOTO;
      r.Operand = static_cast<uint16_t>(t);
      if (two) words[i + 1].Operand = static_cast<uint16_t>(t >> 16);
    } else if (r.InstrId == op::JUMP_LABEL) {
      r.InstrId = op::BRA;
      r.Operand = static_cast<uint16_t>(target_of(r.Operand));
    } else if (r.Flags & kFlagLabelOperand) {
      r.Operand = static_cast<uint16_t>(target_of(r.Operand));
    }
  }
  Pic18Encoder encoder(0x7F);
  encoder.Reset();
  std::vector<uint16_t> out;
  for (size_t i = 0; i < words.size(); ++i)
    out.push_back(encoder.EncodeMachineWord(words[i], static_cast<uint32_t>(i)));
  return out;
}

namespace {

std::string HexRecord(uint8_t type, uint16_t address, const std::vector<uint8_t>& data) {
  // The sum wraps at 8 bits and its negation closes the line, so all bytes of a record add up to
  // 0. Type 4 with two zero bytes sums to 6 and ends in FA.
  uint8_t sum = static_cast<uint8_t>(data.size() + (address >> 8) + (address & 0xFF) + type);
  char head[16];
  std::snprintf(head, sizeof head, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address,
                type);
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

ListRun RunList(const MachineEmitter& e, uint16_t stop, const std::vector<uint32_t>& ram,
                uint64_t max_cycles) {
  ListRun result;
  const std::vector<uint16_t> words = EncodeList(e);
  std::vector<uint8_t> bytes;
  for (uint16_t w : words) {
    // Program words go out low byte first.
    bytes.push_back(static_cast<uint8_t>(w));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  std::string hex = HexRecord(4, 0, {0, 0});
  for (size_t at = 0; at < bytes.size(); at += 16) {
    std::vector<uint8_t> chunk(bytes.begin() + static_cast<long>(at),
                               bytes.begin() + static_cast<long>(std::min(bytes.size(), at + 16)));
    hex += HexRecord(0, static_cast<uint16_t>(at), chunk);
  }
  // This moves the upper address to 0x0030, so it must follow the program records, which rely on
  // upper address 0.
  hex += HexRecord(4, 0, {0x00, 0x30});
  hex += HexRecord(0, 0x0000, {0xFF, 0x22, 0xFF, 0x0E, 0xFF, 0x01, 0x81});
  hex += ":00000001FF\n";
  const std::string folder = jx::test::MakeTempDir("calls");
  const std::string file = folder + "/prog.hex";
  // The temporary stream closes at the end of this statement, so the file is complete before gpsim
  // opens it.
  std::ofstream(file, std::ios::binary) << hex;
  jx::test::GpsimRequest request;
  request.processor = "p18f452";
  request.program = file;
  const uint16_t r = e.LabelRecordIndex(stop);
  // Word index to byte address: a label at record 5 is word 4, address 8. STOP must be defined in
  // the list.
  request.stop_address = static_cast<uint32_t>(r - 1) * 2;
  request.max_cycles = max_cycles;
  request.ram = ram;
  jx::test::GpsimResult run = jx::test::RunGpsim(request);
  if (!run.ok) {
    result.error = run.error;
    return result;
  }
  if (!run.reached_stop) {
    // The RAM map stays empty here, so Byte() yields 0xFFFF for any address.
    result.error = "the program did not reach its end; see " + run.log_file;
    return result;
  }
  result.ok = true;
  result.ram = run.ram;
  return result;
}

std::string ListText(const MachineEmitter& e) {
  std::string text;
  for (uint16_t i = 1; i <= e.Count(); ++i) {
    const MACHINE_RECORD& r = e.Record(i);
    char line[96];
    std::snprintf(line, sizeof line, "%4u %c %-7s %04X bank %u\n", i,
                  (r.Flags & kFlagLabelHere) ? ':' : ' ',
                  r.InstrId < pic18::kOpcodeFormCount ? pic18::kOpcodeForms[r.InstrId].name : "?",
                  r.Operand, r.Bank);
    text += line;
  }
  return text;
}

}  // namespace jx::codegen::test
