// A simulated debugger unit of the MC family, seen from the unit's side: it takes command words
// framed as "$", four hexadecimal digits and a carriage return, answers each with two bytes
// (high byte first), echoes or replies as its command sequences say, keeps the streams that
// write a 14-bit target's program memory and data EEPROM and its own firmware memory, and
// answers "U" with "u" to synchronise the baud rate. A packet of the other protocol means
// nothing to it: it stays silent.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "debuglib/sim/sim_device.h"

namespace jx::dbg::sim {

struct SimMcConfig {
  // Reply to "U": 'u' synchronises; another character refuses; 0 sends nothing.
  uint8_t baud_reply = 'u';
  uint16_t firmware_version = 0x0285;
  // Replies to 0x7020 and 0x7000 when a target reload starts.
  uint16_t target_id = 0x0E21;
  uint16_t status = 0x0000;
  // A reply is due this long after its word arrived.
  int64_t reply_latency_ms = 0;
};

struct SimMcFaults {
  bool mute = false;          // nothing at all is sent
  int wrong_echoes = 0;       // the next replies come back with their low byte changed
  int half_replies = 0;       // the next replies lose their second byte
  int mute_after_unit_words = -1;  // falls silent when it starts a firmware at least this long
};

class SimMcUnit final : public SimDevice {
 public:
  static constexpr size_t kProgramWords = 0x2000;
  static constexpr size_t kEepromBytes = 256;
  static constexpr size_t kUnitWords = 0x2200;  // program memory and the ID area

  explicit SimMcUnit(SimMcConfig config = {});

  SimMcConfig& Config() { return config_; }
  SimMcFaults& Faults() { return faults_; }

  void FromHost(const std::vector<uint8_t>& bytes, int64_t now) override;
  std::vector<uint8_t> ToHost(int64_t now) override;
  void SetDtr(bool on, int64_t now) override;
  void SetRts(bool on, int64_t now) override { rts_ = on; }
  void Reset(int64_t now) override;

  // The target part's program memory (14-bit words, erased 0x3FFF) and data EEPROM (erased
  // 0xFF), and the unit's own firmware memory (words).
  std::vector<uint16_t> TargetProgram;
  std::vector<uint8_t> TargetEeprom;
  std::vector<uint16_t> UnitMemory;
  // Which places were written.
  std::vector<bool> ProgramWritten;
  std::vector<bool> EepromWritten;
  std::vector<bool> UnitWritten;
  // The unit-memory addresses in the order they were written.
  std::vector<uint32_t> UnitWriteOrder;

  // The written places as Intel HEX in the 14-bit convention: program word w at byte 2w (low
  // byte first), EEPROM byte i at byte 0x4200 + 2i followed by 0x00. TARGET false gives the
  // unit's own memory instead (its words alone).
  std::string WrittenHex(bool target) const;

  // Every command word received, and the acknowledgements counted.
  const std::vector<uint16_t>& Words() const { return words_; }
  int Acknowledgements() const { return dollars_ - static_cast<int>(words_.size()); }
  int ResetCount() const { return resets_; }

 private:
  enum class Mode { Idle, ReloadSetup, Reload, DataSetup, Data, IcdSetup, IcdWrite };

  void TakeWord(uint16_t word, int64_t now);
  void Reply(uint16_t word, int64_t now);
  void Send(std::vector<uint8_t> bytes, int64_t at);

  SimMcConfig config_;
  SimMcFaults faults_;
  Mode mode_ = Mode::Idle;
  uint32_t program_address_ = 0;
  uint32_t data_address_ = 0;
  uint32_t icd_address_ = 0;
  std::string frame_;
  bool in_frame_ = false;
  bool dtr_ = true;
  bool rts_ = false;
  struct Outgoing {
    int64_t due;
    std::vector<uint8_t> bytes;
  };
  std::deque<Outgoing> out_;
  std::vector<uint16_t> words_;
  int dollars_ = 0;
  int resets_ = 0;
};

}  // namespace jx::dbg::sim
