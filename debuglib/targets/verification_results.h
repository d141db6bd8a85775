// The differences every verification finds between a target and its image, collected until the
// host fetches them as one tab-separated report.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "devicedb/jx_devrec.h"

namespace jx::dbg {

struct TRecordedProblem {
  static constexpr uint8_t kEEPROMByte = 0;
  static constexpr uint8_t kProgramByte = 1;
  static constexpr uint8_t kProgramWord = 2;
  static constexpr uint8_t kConfigByte = 3;

  int Address = 0;
  int Expected = 0;  // the image's value
  int Actual = 0;    // the value read from the target
  uint8_t Kind = 0;
};

class TVerificationResults {
 public:
  // Appends a problem to the list of its kind; kinds above 3 are ignored.
  void Add(int address, int expected, uint8_t kind, int actual);
  // The part whose fuse names explain the configuration values (NAME_TABLE: the database's
  // name-table text).
  void SetDeviceRecord(const TDeviceRecord& rec, std::string name_table);
  // Empties the four lists; the record stays.
  void Clear();
  bool HasDataErrors() const { return !lists_[0].empty(); }
  bool HasProgramErrors() const { return !lists_[1].empty() || !lists_[2].empty(); }
  const std::vector<TRecordedProblem>& Problems(uint8_t kind) const { return lists_.at(kind); }

  // Program problems, an empty line, EEPROM problems, an empty line, then the configuration
  // bytes two by two with the fuse names of the read and the expected word; empty when nothing
  // was recorded. Every line ends with CR LF.
  std::string GetText() const;
  void GetText(std::string& text) const { text = GetText(); }

 private:
  std::array<std::vector<TRecordedProblem>, 4> lists_;
  TDeviceRecord record_{};
  std::string name_table_;
};

}  // namespace jx::dbg
