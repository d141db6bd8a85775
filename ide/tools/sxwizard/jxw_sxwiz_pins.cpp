/*
 * Keeps a row for each pin the part has and records claims as text in that row's identifier.
 * AddPorts fills the table, and the other methods then look rows up by name, treating an unknown
 * pin as nothing to do.
 */
#include "ide/tools/sxwizard/jxw_sxwiz_pins.h"

namespace jx::jxw {

void SxPinTable::AddPorts(const std::array<uint8_t, 7>& masks) {
  for (int port = 0; port < 7; ++port)
    for (int bit = 0; bit < 8; ++bit) {
      if (!(masks[static_cast<size_t>(port)] >> bit & 1)) continue;
      SxPin pin;
      pin.name = std::string(1, static_cast<char>('A' + port)) + static_cast<char>('0' + bit);
      pin.ident = "PIN_" + pin.name;
      pins_.push_back(pin);
    }
}

SxPin* SxPinTable::Find(const std::string& pin) {
  for (SxPin& p : pins_)
    if (p.name == pin) return &p;
  return nullptr;
}

const SxPin* SxPinTable::Find(const std::string& pin) const {
  for (const SxPin& p : pins_)
    if (p.name == pin) return &p;
  return nullptr;
}

std::string SxPinTable::GetPinIdentifier(const std::string& pin) const {
  const SxPin* p = Find(pin);
  if (!p) return {};
  return p->ident.substr(0, p->ident.find(','));
}

void SxPinTable::AssignPinFunction(const std::string& pin, const std::string& function, int direction) {
  SxPin* p = Find(pin);
  if (!p || function.empty()) return;
  const std::string claim = "(" + function + ")";
  // The brackets make this a whole-name match, so a repeated claim also leaves the direction
  // alone.
  if (p->ident.find(claim) != std::string::npos) return;
  std::string ident = p->ident + "," + claim;
  if (ident.size() > kSxIdentifierMax) ident.resize(kSxIdentifierMax);
  p->ident = ident;
  // With several claims on one pin, the latest sets the direction.
  p->direction = direction;
  p->taken = true;
}

int SxPinNumber(const std::string& pin) {
  if (pin.size() < 2) return 0;
  // C6 gives 8 * (2 + 5) + 6 = 62.
  return 8 * (pin[0] - 'A' + 5) + (pin[1] - '0');
}

}  // namespace jx::jxw
