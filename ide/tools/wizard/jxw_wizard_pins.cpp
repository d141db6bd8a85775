#include "ide/tools/wizard/jxw_wizard_pins.h"

#include <algorithm>
#include <cctype>

#include "ide/tools/wizard/jxw_wizard_text.h"

namespace jx::jxw {

namespace {
constexpr size_t kIdentifierLimit = 150;
}

const std::vector<std::string>& PinDirectionNames() {
  static const std::vector<std::string> names{"Input", "Output", "Input/Output", "Not used", "Analog"};
  return names;
}

void WizardPinTable::AddPortPins(char letter, uint8_t mask) {
  for (int bit = 0; bit < 8; ++bit) {
    if (!(mask & (1 << bit))) continue;
    const std::string name = std::string(1, letter) + static_cast<char>('0' + bit);
    pins_.push_back(WizardPin{name, "PIN_" + name, kPinInput, false});
  }
}

WizardPin* WizardPinTable::Find(std::string_view pin) {
  for (WizardPin& p : pins_)
    if (p.name == pin) return &p;
  return nullptr;
}

const WizardPin* WizardPinTable::Find(std::string_view pin) const {
  return const_cast<WizardPinTable*>(this)->Find(pin);
}

std::string WizardPinTable::GetPinIdentifier(std::string_view pin) const {
  const WizardPin* p = Find(pin);
  if (!p) return {};
  return p->identifiers.substr(0, p->identifiers.find(','));
}

void WizardPinTable::AssignPinFunction(std::string_view pin, std::string_view name, uint8_t direction) {
  WizardPin* p = Find(pin);
  if (!p || name.empty()) return;
  const std::string tag = "(" + std::string(name) + ")";
  if (p->identifiers.find(tag) != std::string::npos) return;
  p->identifiers += "," + tag;
  p->direction = direction;
  p->taken = true;
}

void WizardPinTable::AddPinIdentifier(std::string_view pin, std::string_view name, uint8_t direction, bool taken) {
  WizardPin* p = Find(pin);
  if (!p) return;
  p->identifiers += "," + std::string(name);
  if (direction != kKeepDirection) p->direction = direction;
  p->taken = taken;
}

std::string WizardPinTable::AllocateFreePin(uint8_t direction) {
  for (WizardPin& p : pins_) {
    if (p.taken) continue;
    const bool suits = direction == kPinAnalog ? p.direction == kPinAnalog : p.direction <= kPinInOut;
    if (!suits) continue;
    if (direction <= kPinInOut && direction != p.direction) p.direction = kPinInOut;
    return p.name;
  }
  if (message_) message_("Can not allocate all pins");
  // The first pin takes the name, as before; a part without pins has none to give.
  return pins_.empty() ? std::string() : pins_.front().name;
}

void WizardPinTable::ResetClaims() {
  for (WizardPin& p : pins_) {
    p.taken = false;
    p.identifiers = p.identifiers.substr(0, p.identifiers.find(','));
  }
}

namespace {

bool IsCIdentifier(std::string_view text) {
  if (text.empty() || std::isdigit(static_cast<unsigned char>(text.front()))) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

// Whether ELEMENT of an identifier text becomes a #define of the header (the wizard's function
// names in parentheses, quoted notes, empty elements and the pin's default name do not).
bool IsDefined(std::string_view element) {
  if (element.empty() || element.front() == '(' || element.front() == '"') return false;
  return !(element.size() == 6 && element.substr(0, 4) == "PIN_");
}

}  // namespace

bool CheckPinIdentifiers(std::string_view text, std::string* error) {
  if (text.size() > kIdentifierLimit) {
    if (error) *error = "the identifiers take at most " + std::to_string(kIdentifierLimit) + " characters";
    return false;
  }
  for (const std::string& raw : SplitText(text, ',')) {
    const std::string element = Trim(raw);
    if (IsDefined(element) && !IsCIdentifier(element)) {
      if (error) *error = "the pin label \"" + element + "\" is not a C identifier";
      return false;
    }
  }
  return true;
}

bool WizardPinTable::SetIdentifiers(std::string_view pin, std::string_view text, std::string* error) {
  WizardPin* p = Find(pin);
  if (!p) {
    if (error) *error = "the part has no pin " + std::string(pin);
    return false;
  }
  if (!CheckPinIdentifiers(text, error)) return false;
  p->identifiers = std::string(text);
  return true;
}

void WizardPinTable::SetDirection(std::string_view pin, uint8_t direction) {
  if (WizardPin* p = Find(pin); p && direction <= kPinAnalog) p->direction = direction;
}

void WizardPinTable::AssignAnalogPinList(std::string_view text) {
  while (!text.empty()) {
    if (text.front() == ' ') text.remove_prefix(1);
    if (text.empty()) break;
    if (text.front() == 'V' && text.size() >= 7 && (text[4] == 'h' || text[4] == 'l')) {
      // "Vrefh=A3": the reference pin after the '='.
      AssignPinFunction(text.substr(6, 2), text[4] == 'h' ? "Vrefh" : "Vrefl", kPinAnalog);
      text.remove_prefix(std::min<size_t>(8, text.size()));
      continue;
    }
    std::string pin(text.substr(0, 2));
    if (text.substr(0, 2) == "GP" && text.size() >= 3) {
      pin = std::string("A") + text[2];
      text.remove_prefix(1);
    }
    AssignPinFunction(pin, "ADC", kPinAnalog);
    text.remove_prefix(std::min<size_t>(2, text.size()));
  }
}

std::string WizardPinTable::DefineLines() const {
  std::string text;
  for (const WizardPin& p : pins_) {
    for (const std::string& raw : SplitText(p.identifiers, ',')) {
      const std::string element = Trim(raw);
      if (!IsDefined(element)) continue;
      AddLine(text, "#define " + element + "   PIN_" + p.name);
    }
  }
  return text;
}

}  // namespace jx::jxw
