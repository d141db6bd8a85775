/*
 * Turns a code list into readable text, one line per record. DumpExprRecord writes a header and
 * passes each record to FormatCodeRecord, which looks up the operation text and has FormatOperand
 * render the destination and the two sources. Operation and kind numbers index fixed text tables,
 * and numbers beyond a table print as placeholders. The list is only read, and no state is kept
 * between calls.
 */
#include "compiler/codegen/ir/jx_ir_dump.h"

#include <array>

namespace jx::ir {

namespace {

// The operation number is the index, so the order must follow the operation constants; the
// placeholders at 43 and 45 keep the later texts in place.
constexpr std::array<std::string_view, 47> kOpTexts = {
    "NOP",       "MOVE",        "MOVE SE",     "MOVE PART",   "NOT",        "BIT TEST",
    "NOT BIT TST", "GOTO",      "MUL",         "ADD",         "DIV",        "MOD",
    "SUB",       ">>",          "<<",          "<",           ">",          "<=",
    "< (signed)", "<= (signed)", ">=",         "==",          "<>",         "==0",
    "BIT AND",   "XOR",         "BIT OR",      "LOG OR",      "LOG AND",    "INC",
    "DEC",       "INC PREL",    "DEC PREL",    "FUNCTION",    "End Func",   "Mach Code",
    "Switch",    "Case",        "Default",     "Return",      "BIT/BIT",    "BIT/NBIT",
    "BIT COMP",  "???",         "DISP",        "???",         "CGEN"};

constexpr std::array<std::string_view, 14> kKindTexts = {
    "", "Const", "Var", "Addr", "Dyn", "W", "Str", "Lab", "&Var", "*W", "*W/2", "&Dyn",
    "USA", "Funct"};

bool KindShowsValue(uint8_t kind) {
  switch (kind) {
    case kOpConst: case kOpVar: case kOpAddr: case kOpDyn: case kOpStr: case kOpLab:
    case kOpVarAddress:
      return true;
    default:
      return false;
  }
}

std::string TypeText(uint16_t type) {
  switch (type) {
    case kTypeNone: return ":";
    case kTypeBit: return ":Bit";
    case kTypeByte: return ":Byte";
    case kTypeSByte: return ":SByte";
    case kTypeWord: return ":Word";
    case kTypeSWord: return ":SWord";
    case kTypeDWord: return ":DWord";
    case kTypeSDWord: return ":SDWord";
    default: break;
  }
  // For bit fields the type number is the width itself: type 3 prints ":3Bit".
  if (type >= 2 && type <= 7) return ":" + std::to_string(type) + "Bit";
  if ((type >= 0x8008 && type <= 0x800B) || type == 0x800E || type == 0x800F) return ":ptr";
  return "";
}

// Longer text is kept whole, so it pushes later columns to the right instead of losing characters.
void PadTo(std::string& text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
}

}  // namespace

std::string_view CodeOpText(uint8_t op) {
  return op < kOpTexts.size() ? kOpTexts[op] : std::string_view("???");
}

std::string FormatOperand(const OPERAND& op) {
  std::string text;
  if (op.Kind < kKindTexts.size()) {
    text = kKindTexts[op.Kind];
  } else {
    text.push_back(static_cast<char>(65 + op.Kind));
    text += "??";
  }
  const bool shows_value = KindShowsValue(op.Kind);
  if (shows_value) text += "(" + std::to_string(op.Value);
  // Value 32 with offset 2 gives "Var(32+2)"; under kBitAddressMark the offset follows a dot
  // instead, so it is left out here.
  if ((op.Kind == kOpVar || op.Kind == kOpVarAddress) && op.Offset != 0 &&
      op.BitNo != kBitAddressMark) {
    text += "+" + std::to_string(op.Offset);
  }
  if (op.VType == kTypeBit) text += "." + std::to_string(op.BitNo);
  if (op.BitNo == kBitAddressMark) text += "." + std::to_string(op.Offset);
  if (shows_value) text += ")";
  if (op.Kind != kOpNone) text += TypeText(op.VType);
  return text;
}

std::string FormatCodeRecord(const CODE_RECORD& r) {
  std::string line;
  if (r.Label == 0) {
    // Six blanks equal a right-aligned label of up to four digits plus ": ", as in "  12: ".
    line = "      ";
  } else {
    std::string label = std::to_string(r.Label);
    if (label.size() < 4) line.append(4 - label.size(), ' ');
    line += label + ": ";
  }
  std::string op(CodeOpText(r.Op));
  PadTo(op, 14);
  line += op;
  for (const OPERAND* operand : {&r.Dest, &r.Src1, &r.Src2}) {
    std::string text = FormatOperand(*operand);
    PadTo(text, 18);
    line += text;
  }
  // A call record uses its operands as plain numbers, so the three raw values are repeated
  // together, whatever kinds they have.
  if (r.Op == kFunction) {
    line += "  " + std::to_string(r.Dest.Value) + "/" + std::to_string(r.Src1.Value) + "/" +
            std::to_string(r.Src2.Value);
  }
  return line;
}

void DumpExprRecord(std::ostream& out, const EXPR_RECORD& list, std::string_view eol) {
  out << "Expresion Record:   Needs " << static_cast<unsigned>(list.TempBytesNeeded)
      << " temp bytes." << eol;
  // Records count from 1, so Items[0] is never printed; the size check stops a Count larger than
  // the storage.
  for (uint16_t i = 1; i <= list.Count && i < list.Items.size(); ++i) {
    out << FormatCodeRecord(list.Items[i]) << eol;
  }
}

}  // namespace jx::ir
