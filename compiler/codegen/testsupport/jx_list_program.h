// Test support: one PIC18 machine list laid out from program word 0 of a PIC18F452, its labels
// resolved, written as Intel HEX (with optional data bytes higher up in program memory) and run
// in gpsim up to a label, with RAM bytes read back. The back-end harness, the call and vector
// tests and the built-in routine runners all build their programs through it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "compiler/codegen/emit/jx_emit.h"

namespace jx::codegen::test {

struct ListRun {
  bool ok = false;
  std::string error;
  std::map<uint32_t, uint8_t> ram;
  uint32_t Byte(uint32_t a) const {
    auto it = ram.find(a);
    return it == ram.end() ? 0xFFFF : it->second;
  }
  uint32_t Word(uint32_t a) const { return Byte(a) | (Byte(a + 1) << 8); }
};

struct ListRunOptions {
  uint64_t max_cycles = 200000;  // step budget of the run
  // Bytes placed in program memory from ROM_ADDRESS on; the code must end below it.
  uint32_t rom_address = 0;
  std::vector<uint8_t> rom;
  std::string folder = "list";  // names the temporary folder of the HEX file and gpsim's log
};

// The list's words with label operands replaced by word addresses: GOTO/CALL label forms
// become absolute, a JUMP_LABEL without a second word becomes BRA, MOVPLW/MOVPHW/MOVPUW become
// MOVLW of the label's byte address parts.
std::vector<uint16_t> EncodeList(const MachineEmitter& e);
// Intel HEX text of WORDS from word 0, the data bytes of OPTIONS and the configuration words
// (HS oscillator, watchdog off, low-voltage programming off); empty when the code reaches the
// data bytes.
std::string ListHex(const std::vector<uint16_t>& words, const ListRunOptions& options = {});
// Runs the list in gpsim until the label STOP is reached, then reads RAM. With the environment
// variable JX_KEEP_TEST_HEX set, the HEX file is also copied there.
ListRun RunList(const MachineEmitter& e, uint16_t stop, const std::vector<uint32_t>& ram,
                const ListRunOptions& options = {});
// One line per record: index, label mark, mnemonic, operand, bank and source line.
std::string ListText(const MachineEmitter& e);

}  // namespace jx::codegen::test
