// The project wizard's table of the chosen part's I/O pins: the names the peripherals claim,
// the pins the drivers ask for and the identifiers the user gives them, turned into the header's
// #define lines.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jx::jxw {

enum PinDirection : uint8_t { kPinInput = 0, kPinOutput = 1, kPinInOut = 2, kPinNotUsed = 3, kPinAnalog = 4 };
inline constexpr uint8_t kKeepDirection = 255;

// The captions of the direction column.
const std::vector<std::string>& PinDirectionNames();

struct WizardPin {
  std::string name;        // "C6"
  std::string identifiers; // "PIN_C6,(RS232_XMIT1),LCD_E"
  uint8_t direction = kPinInput;
  bool taken = false;
};

// Whether TEXT may be a pin's identifier text: at most 150 characters, and every element that
// becomes a #define of the header (a comma-separated element other than the wizard's names in
// parentheses and the pin's default name) a C identifier, so that nothing else reaches the
// generated source. False with ERROR naming the first bad element.
bool CheckPinIdentifiers(std::string_view text, std::string* error);

// A pin label of the table that would break the project the wizard writes: the pin, the label
// and why.
struct PinLabelFault {
  std::string pin;
  std::string label;
  std::string why;
  // "pin B0: <why>"
  std::string Text() const { return "pin " + pin + ": " + why; }
};

class WizardPinTable {
 public:
  // Called with "Can not allocate all pins" when a request finds no free pin.
  using Message = std::function<void(const std::string&)>;
  void SetMessage(Message message) { message_ = std::move(message); }

  void Clear() { pins_.clear(); }
  // Pin "<letter><bit>" for every bit set in MASK.
  void AddPortPins(char letter, uint8_t mask);
  const std::vector<WizardPin>& Pins() const { return pins_; }
  WizardPin* Find(std::string_view pin);
  const WizardPin* Find(std::string_view pin) const;

  // The pin's own identifier (its text up to the first comma); empty for an unknown pin.
  std::string GetPinIdentifier(std::string_view pin) const;
  void AssignPinFunction(std::string_view pin, std::string_view name, uint8_t direction);
  void AddPinIdentifier(std::string_view pin, std::string_view name, uint8_t direction, bool taken);
  // A free pin that suits DIRECTION; empty (with the message) when there is none.
  std::string AllocateFreePin(uint8_t direction);
  // Clears the taken flags and cuts every identifier text back to its first identifier.
  void ResetClaims();
  // The names no label may take besides those the compiler reserves (its keywords, "main", names
  // that begin with "__"): the names the part's header defines. Compared without letter case,
  // as the compiler compares names.
  void SetHeaderNames(std::vector<std::string> names);
  // The user's edit of a row. Refused (ERROR says why, nothing changes) for an unknown pin, a
  // text CheckPinIdentifiers refuses, or a label the compiler would refuse in the header: a
  // reserved name, or the label of another pin (or twice in the text).
  bool SetIdentifiers(std::string_view pin, std::string_view text, std::string* error = nullptr);
  // The first label of the table that would break the project whose generated text (header and
  // source) is GENERATED: a reserved name, a label two pins have (a driver's name among them), or
  // a name the generated text uses for something else than the label's pin. Not such a use: the
  // label's own #define line, a pin option's value (xmit=, rcv=, enable=, sda=, scl=: the
  // generators write a pin under its label there), and a name of DRIVER_NAMES, the pin names the
  // drivers ask for, which their code uses.
  std::optional<PinLabelFault> LabelFault(std::string_view generated, const std::vector<std::string>& driver_names) const;
  void SetDirection(std::string_view pin, uint8_t direction);
  // "Aa, Bb" analog text of the Analog page: each named pin becomes Analog.
  void AssignAnalogPinList(std::string_view text);

  // The #define lines of the user's and the drivers' identifiers.
  std::string DefineLines() const;

 private:
  // Why LABEL may not be a label: a reserved name; empty when it may.
  std::string ReservedFault(std::string_view label) const;

  std::vector<WizardPin> pins_;
  Message message_;
  std::vector<std::string> header_names_;  // upper case, sorted
};

}  // namespace jx::jxw
