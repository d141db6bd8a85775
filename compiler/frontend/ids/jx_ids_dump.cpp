// Identifier table: the diagnostic dump written to the compiler's debug log.
#include <iomanip>
#include <sstream>

#include "compiler/frontend/ids/jx_ids.h"

namespace jx::fe {

std::string_view KindWord(uint8_t kind) {
  static constexpr std::string_view kWords[] = {"none", "Type", "Var ", "Cons", "Proc", "Elem",
                                                "Para", "Subs", "Stru", "Unio", "Labe", "TypeM"};
  // The bound matches the twelve words above, so a kind outside the enumeration prints as question
  // marks and never indexes past the array.
  return kind < 12 ? kWords[kind] : std::string_view("????");
}

std::string_view TypeWord(uint16_t code) {
  // These codes are bit widths, as PredefinedBits treats them, so they share one word.
  if (code >= 2 && code <= 7) return "Bits  ";
  switch (code) {
    case 0: return "None  ";
    case 1: return "Bit   ";
    case 8: return "Byte  ";
    case 9: return "SByte  ";
    case 10: return "Word  ";
    case 11: return "SWord  ";
    case 12: return "DWord ";
    case 13: return "SDWord";
    case 14: return "Float ";
    default: return "";
  }
}

namespace {

std::string Right(uint32_t v, int width) {
  std::string s = std::to_string(v);
  // A number wider than the column is kept whole: the row shifts, but no digit is lost.
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), ' ');
  return s;
}

}  // namespace

void IdsTable::DumpIdentifierTable(std::ostream& out) const {
  // Words come out in the order of this array, not of the bit numbers, which is why TypeM (21)
  // follows NoRoom (23).
  static constexpr struct {
    int bit;
    std::string_view word;
  } kAttrWords[] = {
      {0, "Static"}, {1, "Extern"}, {2, "NoProc"},   {3, "Ptr"},    {4, "Const"},
      {5, "Void"},   {6, "Array"},  {7, "Enum"},     {8, "Inline"}, {9, "Separate"},
      {10, "Refs"},  {11, "Refi"},  {12, "Bank1"},   {13, "Iforced"}, {14, "Char"},
      {15, "All"},   {16, "Al"},    {17, "Intp"},    {19, "Vol"},   {20, "Gate"},
      {22, "UGate"}, {23, "NoRoom"}, {21, "TypeM"},
  };
  out << " #   --ID--       Parent    SCOPE KIND  TYPE  ENTRIES  LOCATION BITS ATTRIBS\n";
  for (uint16_t id = kFirstUserId; id <= count_; ++id) {
    const IDENTIFIER_RECORD& r = recs_[id];
    std::string line = Right(id, 3) + "  " + Right(r.NameId, 3) + ">  ";
    if (r.NameId == kNameless) {
      line += " FFFF      ";
    } else {
      // Bit 15 of a name id is a flag, shown as a star and masked off before the host is asked for
      // the text. Without a host the raw number is printed, flag included.
      line += (r.NameId & 0x8000) ? "*" : " ";
      std::string name = host_ ? host_->NameText(r.NameId & 0x7FFF) : std::to_string(r.NameId);
      // Pads short names and cuts long ones to 20 characters so that the columns after it line up.
      name.resize(20, ' ');
      line += name;
    }
    line += " " + Right(r.Parent, 8) + " " + " " + Right(r.Scope, 5) + "  ";
    line += KindWord(r.Kind);
    line += "  ";
    // Codes above 14 print as plain numbers, which covers user types and pointers: a pointer to
    // byte shows as 32776.
    if (r.TypeId <= 14) line += TypeWord(r.TypeId);
    else line += Right(r.TypeId, 4) + "  ";
    line += Right(r.Entries, 4) + "  " + Right(r.Location, 8) + " " + Right(r.Bits, 6) + " ";
    for (const auto& a : kAttrWords)
      if (r.Has(a.bit)) {
        line += a.word;
        line += ' ';
      }
    out << line << '\n';
  }
}

}  // namespace jx::fe
