// The SX wizard's pin table: the part's pins in the order added, each with its identifier text
// ("PIN_B1", then ",(FUNCTION)" claims and ",NAME" additions), direction, taken flag and
// pull-up flag.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace jx::jxw {

// The "I/O Type" list.
enum SxDirection : int { kSxTtlInput = 0, kSxCmosInput, kSxStInput, kSxOutput, kSxInputOutput, kSxNotUsed };
inline constexpr const char* kSxDirectionNames[6] = {"TTL Input", "CMOS Input", "ST Input",
                                                     "Output",    "Input/Output", "Not used"};
// The longest identifier text a row keeps.
inline constexpr size_t kSxIdentifierMax = 150;

struct SxPin {
  std::string name;   // "A0" ... "G7"
  std::string ident;  // "PIN_A0,(RS232_XMIT),LED"
  int direction = kSxTtlInput;
  bool taken = false;
  bool pullup = false;
};

class SxPinTable {
 public:
  void Clear() { pins_.clear(); }
  // Adds every pin of ports A to G (bits 0-7 of each mask), "TTL Input", not taken.
  void AddPorts(const std::array<uint8_t, 7>& masks);

  const std::vector<SxPin>& Pins() const { return pins_; }
  SxPin* Find(const std::string& pin);
  const SxPin* Find(const std::string& pin) const;
  size_t Size() const { return pins_.size(); }
  SxPin& Row(size_t i) { return pins_[i]; }

  // `GetPinIdentifier`: the pin's identifier text up to its first comma; empty for a pin the
  // part does not have.
  std::string GetPinIdentifier(const std::string& pin) const;
  // `AssignPinFunction`: claims PIN for FUNCTION (",(FUNCTION)" appended once) with DIRECTION.
  void AssignPinFunction(const std::string& pin, const std::string& function, int direction);

 private:
  std::vector<SxPin> pins_;
};

// The pin number of the part's header: 8 x (port register) + bit, the port registers of A to G
// being 5 to 11 (A0 is 40, B1 is 49).
int SxPinNumber(const std::string& pin);

}  // namespace jx::jxw
