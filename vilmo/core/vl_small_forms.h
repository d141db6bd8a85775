// Three small windows: the factory test of a debugger unit ("Production Test"), one word of the
// target's program memory ("Write One Word"), and the configuration read from the target
// ("Configuration Fuses").
#pragma once

#include <optional>
#include <string>

#include "vilmo/core/vl_advanced.h"

namespace jx::vilmo {

// The unit type name of a revision byte's top three bits.
std::string UnitTypeName(uint8_t revision);

class ProductionTest {
 public:
  explicit ProductionTest(AdvancedController& advanced) : advanced_(advanced) {}

  int revision_number = 0;     // SpinEdit1, 0 to 31
  std::string type_name;       // Label4
  std::string results;         // Memo1
  bool controls_enabled = true;

  void Show() { Get(); }
  void Get();
  void Set();
  void Test();

 private:
  void ShowType();
  void RunTests();
  AdvancedController& advanced_;
};

// An address or value of the write-one window: upper-cased and trimmed, 1 to 6 hexadecimal
// digits; nothing for anything else (ERROR says why).
std::optional<int32_t> ParseWordHex(const std::string& text, std::string* error = nullptr);

class WriteOneWord {
 public:
  explicit WriteOneWord(AdvancedController& advanced) : advanced_(advanced) {}

  std::string address_text, value_text;
  bool write_enabled = true;

  void Write();

 private:
  void WriteAndReadBack(int32_t address, int32_t value);
  AdvancedController& advanced_;
};

// The configuration as the window shows it: each word high byte first, and one fuse name a line.
struct ConfigurationView {
  std::string raw_line;
  std::string fuse_lines;
};
ConfigurationView LayOutConfiguration(const std::string& raw, const std::string& fuses);

}  // namespace jx::vilmo
