// The target part behind a simulated debugger unit: its memories (program memory, ID
// locations, configuration, device ID, data EEPROM) laid out as the part's programming mode
// shows them, reached only while the programming voltage is on and an access code of the
// part's family is selected.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace jx::dbg::sim {

using Bytes = std::vector<uint8_t>;

enum class SimFamily : uint8_t { Pic12, Pic14, Pic18, DsPic };

struct SimPart {
  std::string name;
  SimFamily family = SimFamily::Pic14;
  uint32_t program_words = 0;
  uint32_t eeprom_bytes = 0;
  // The word the part answers at its device ID location (0: the part has none).
  uint16_t device_id = 0;
  // Word address of the ID locations (12- and 14-bit parts).
  uint32_t id_location = 0x2000;
  // The continue address that carries no breakpoint (the debug executive's start).
  uint32_t executive_start = 0;
  // RAM address at which the debug executive keeps W; a read there gives W.
  uint16_t w_save_address = 0;
  // gpsim's processor name ("p16f877a"); empty: the program is stored but not executed.
  std::string gpsim_processor;
  // The factory's oscillator calibration: the last program word holds it (0: the part has
  // none), and 12-bit parts keep a copy at CALIBRATION_BACKUP (a word address, 0: none).
  uint16_t calibration_word = 0;
  uint32_t calibration_backup = 0;
  // Word address of a 12-bit part's configuration word in programming mode.
  uint32_t config_location = 0;
  // Configuration bits the factory sets (the band-gap calibration of some 14-bit parts).
  uint16_t config_factory_bits = 0;
  // RAM address of the oscillator calibration register (0: the part has none).
  uint16_t osccal_address = 0;
};

// The part PART_NAME of the device database DATABASE, with its debugger style; false with
// ERROR when the database does not hold it.
bool SimPartFromDatabase(const std::string& database, const std::string& part_name, SimPart& part, std::string& error);

// The family an access code selects: 12/14-bit, PIC18 or dsPIC.
SimFamily FamilyOfAccessCode(uint8_t code);

class SimTarget {
 public:
  explicit SimTarget(SimPart part);

  const SimPart& Part() const { return part_; }
  // The byte of the memory space where link address ADDRESS of program memory starts (two
  // bytes per word address on 12/14-bit parts, three bytes per two addresses on dsPIC parts).
  uint64_t ByteOf(uint32_t address) const;
  // The word of the break instruction software breakpoints write.
  uint16_t BreakWord() const;
  // True when CODE selects the part's family.
  bool AccessFits(uint8_t code) const;

  // Program memory, ID, configuration and device ID at link addresses; unimplemented
  // addresses read 0 and ignore writes, the device ID ignores writes.
  Bytes ReadProgram(uint32_t address, size_t count) const;
  void WriteProgram(uint32_t address, const Bytes& data);
  Bytes ReadEeprom(uint32_t offset, size_t count) const;
  void WriteEeprom(uint32_t offset, const Bytes& data);
  // The same without counting it as a change of the part's image: the data EEPROM as the
  // running program left it.
  void SetEeprom(uint32_t offset, const Bytes& data);
  // 0 program memory, 1 data EEPROM, 2 everything (program, ID, configuration, EEPROM).
  void Erase(int kind);

  // The word at program-counter address PC (a word address on word-addressed parts).
  uint16_t ProgramWordAt(uint32_t pc) const;
  // The program counter of the word at byte I of a block written at link address ADDRESS.
  uint32_t PcOfByte(uint32_t address, size_t i) const {
    return word_addressed_ ? address + static_cast<uint32_t>(i / 2) : address + static_cast<uint32_t>(i & ~size_t{1});
  }

  // The part's memories as an Intel HEX text, with the words of REPLACE (by program counter)
  // put in place of what memory holds.
  std::string ImageHex(const std::map<uint32_t, uint16_t>& replace = {}) const;
  // Counts every change to program memory and configuration.
  uint64_t Generation() const { return generation_; }

 private:
  struct Region {
    uint64_t first = 0;  // byte of the memory space (see ByteOf)
    Bytes bytes;
    Bytes erased;        // the erased pattern of one word
    uint8_t high_mask = 0xFF;  // mask of the high byte of each word
    bool writable = true;
    bool program = false;      // erased by a program-memory erase
  };
  Region* RegionAt(uint64_t byte_address);
  const Region* RegionAt(uint64_t byte_address) const;
  void AddRegion(uint64_t first, uint64_t size, Bytes erased, uint8_t high_mask, bool writable, bool program);
  void PutWord(uint32_t address, uint16_t word);
  // The EEPROM index of link address OFFSET, or -1.
  int64_t EepromIndex(uint32_t offset) const;
  static void EraseRegion(Region& region);

  SimPart part_;
  bool word_addressed_ = true;
  std::vector<Region> regions_;
  Bytes eeprom_;
  uint64_t generation_ = 0;
};

}  // namespace jx::dbg::sim
