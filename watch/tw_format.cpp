/*
 * Turns an evaluated operand into text and writes it to a sink. FormatResult deals with a failed
 * status, reads the suffix into a mode and precision, and hands the operand to FormatValue. That
 * method recurses through structures and passes arrays to FormatArrayLevel, which comes back to it
 * for elements that are structures; plain values end in FormatScalar. Memory is read through the
 * Values object as the text is built, so a read outside the image can throw halfway through a
 * value. The loops over members and elements stop once the sink is full.
 */
#include "watch/tw_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "common/picfloat/jx_picfloat.h"
#include "watch/tw_errors.h"

namespace jx::watch {

namespace {

// Fixed-decimal suffixes above this precision are refused: a suffix such as ".999999999"
// would otherwise ask for a text of a billion digits.
constexpr int kMaxPrecision = 20;
// Bounds a string read through a pointer, which may have no zero byte: the text ends after 255
// target bytes.
constexpr size_t kMaxTargetString = 255;
// Structures inside structures are printed this deep; a damaged file may make a structure a
// member of itself.
constexpr int kMaxFormatNesting = 16;

// Changes ASCII letters alone and ignores the locale, so the suffixes "h" and "H" select the same
// mode.
std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

}  // namespace

// A code without an escape comes back as one raw byte, so the result is never empty, even for code
// 0, which becomes a backslash and the digit 0.
std::string EscapedChar(uint8_t c) {
  switch (c) {
    case 0: return "\\0";
    case 7: return "\\a";
    case 8: return "\\b";
    case 9: return "\\t";
    case 10: return "\\n";
    case 11: return "\\v";
    case 12: return "\\f";
    case 13: return "\\r";
    case 34: return "\\\"";
    case 39: return "\\'";
    default: return std::string(1, static_cast<char>(c));
  }
}

// Prints the magnitude in scientific form, takes it apart into digits and exponent, and lays the
// digits out again. 1.5 gives "1.50000000000000e+00", so the digits are "15" and the exponent is
// 0. The sign is added separately, and zero and the non-finite values leave early because they
// have no such digits.
std::string GeneralFloatText(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific, 14);
  const std::string text(buffer, result.ptr);
  const size_t e = text.find('e');
  // Skips the decimal point at index 1. One digit before it and 14 after it make the 15
  // significant digits, already rounded, so the exponent fits the rounded value.
  std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
  const int exponent = std::atoi(text.c_str() + e + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = value < 0 ? "-" : "";
  // Exponents from -5 to 14 are written out in full; the others use E. So 0.00001 stays as it is,
  // while 1.5e-7 becomes "1.5E-7" and 1e15 becomes "1E15".
  if (exponent < -5 || exponent >= 15) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exponent);
  } else if (exponent >= 0) {
    const size_t whole = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= whole) {
      // Puts back the zeros stripped above: 100 has the digit "1" and exponent 2, so whole is 3
      // and two zeros follow.
      out += digits + std::string(whole - digits.size(), '0');
    } else {
      out += digits.substr(0, whole) + "." + digits.substr(whole);
    }
  } else {
    // The first digit stands at place -exponent after the point: for 0.00001 the exponent is -5,
    // which gives four zeros and then "1".
    out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  }
  return out;
}

// Reads bytes from ADDRESS until a zero byte or the length limit. The closing quote is added in
// both cases, so the text does not show which one ended it.
std::string Formatter::TargetString(uint32_t address, bool in_program) const {
  std::string out = "\"";
  // Carries just the choice of memory to ReadByte; the address is passed separately.
  Operand where;
  where.in_program = in_program;
  for (size_t k = 0; k < kMaxTargetString; ++k) {
    const uint8_t c = values_.ReadByte(where, address + static_cast<uint32_t>(k));
    if (c == 0) break;
    out += EscapedChar(c);
  }
  return out + "\"";
}

// A mode that does not suit the type falls through to the decimal forms below: ",c" on type 10
// prints a number, and fixed decimals matter for type 14 alone. VALUE must already be
// sign-extended for signed types, since 0xFF with type 9 prints 255 and 0xFFFFFFFF prints -1.
std::string Formatter::FormatScalar(uint16_t type, uint32_t value, FormatMode mode, unsigned size,
                                    int precision, bool points_into_program) const {
  if (size == 0) size = 1;
  switch (mode) {
    case FormatMode::kBinary: {
      // VALUE has 32 bits, so a longer number would need shifts of 32 or more, which are
      // undefined.
      if (size >= 5) return "Binary number is too long.";
      std::string out;
      for (int bit = static_cast<int>(size) * 8 - 1; bit >= 0; --bit) out += (value >> bit) & 1 ? '1' : '0';
      return out;
    }
    case FormatMode::kHex: {
      static const char digits[] = "0123456789ABCDEF";
      std::string out = "0x";
      // Two digits per byte, leading zeros kept: 0x4D2 with size 2 gives "0x04D2". Sizes above 4
      // stop at eight digits, which keeps the shift below 32.
      for (int nibble = static_cast<int>(std::min(size, 4u)) * 2 - 1; nibble >= 0; --nibble)
        out += digits[(value >> (4 * nibble)) & 15];
      return out;
    }
    case FormatMode::kChar:
      if (type == 8 || type == 9) return "'" + EscapedChar(static_cast<uint8_t>(value)) + "'";
      break;
    case FormatMode::kString:
      return TargetString(value, points_into_program);
    default:
      break;
  }
  if (type == 8 || type == 10 || type == 12) return std::to_string(value);
  if (type == 14) {
    const double real = fe::PicFloatToReal(value);
    if (mode == FormatMode::kFixed) {
      // Large enough for the longest double with kMaxPrecision decimals: a sign, 309 digits, the
      // point and 20 decimals make 331. If a larger precision does not fit, the general form is
      // used instead.
      char buffer[400];
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, real, std::chars_format::fixed, precision);
      if (result.ec == std::errc()) return std::string(buffer, result.ptr);
    }
    return GeneralFloatText(real);
  }
  return std::to_string(static_cast<int32_t>(value));
}

// DEPTH counts the structures around this value. Arrays are taken first and constants skip the
// structure test, so what reaches the code below the structure branch is printed as a single
// value.
void Formatter::FormatValue(const Operand& op, FormatMode mode, int precision, TextOut& out, int depth) const {
  if (op.kind == Operand::kArray) return FormatArray(op, mode, precision, out, depth);
  const SymbolTable& t = ctx_.symbols;
  if (op.kind != Operand::kConstant) {
    if (uint16_t s = values_.StructureOf(op)) {
      if (depth >= kMaxFormatNesting) return out.AppendText("(...)");
      out.AppendText("(");
      bool first = true;
      for (uint16_t m : t.Members(s)) {
        const SymbolRecord* r = t.Get(m);
        if (!r || r->Kind != kind::kMember) continue;
        if (out.Full()) break;
        if (!first) {
          out.AppendText(", ");
          // Marks a place between members where the sink may end the line; it comes after the
          // comma so that the comma stays with the member before it.
          out.EndItem();
        }
        first = false;
        // A member's Location is a bit offset within the structure. Location 27 gives byte 27 / 8
        // = 3 and, on the next line, bit 27 % 8 = 3.
        Operand member = values_.FromSymbol(m, op.value + r->Location / 8u);
        if (member.kind == Operand::kLocation) member.bit = static_cast<uint8_t>(r->Location % 8u);
        // The member lies in the same memory as its structure, and FromSymbol is not told which
        // one that is.
        member.in_program = op.in_program;
        out.AppendText(t.Name(m) + ": ");
        FormatValue(member, mode, precision, out, depth + 1);
      }
      out.AppendText(")");
      return;
    }
  }
  // An explicit suffix wins; without one, a character pointer prints the string it points to and a
  // character prints in quotes.
  if (mode == FormatMode::kDefault && op.is_char)
    mode = op.IsPointer() ? FormatMode::kString : FormatMode::kChar;
  const uint32_t value = values_.Fetch(op);
  const unsigned size = values_.ValueSize(op.type);
  // For a constant, in_program tells where its string lies. For a stored pointer it tells where
  // the pointer itself was read from, so it is not passed on.
  std::string text = FormatScalar(op.type, value, mode, size ? size : 1, precision,
                                  op.in_program && op.kind == Operand::kConstant);
  const TypeInfo info = values_.Describe(op);
  if (info.enumeration && !op.IsPointer()) {
    std::string name = t.EnumeratorName(info.enumeration, value);
    text = (name.empty() ? "???" : name) + " (" + text + ")";
  }
  out.AppendText(text);
}

void Formatter::FormatArray(const Operand& op, FormatMode mode, int precision, TextOut& out, int depth) const {
  if (mode == FormatMode::kDefault && op.is_char) mode = FormatMode::kString;
  // A copy, because FormatArrayLevel moves the address it is given past what it has printed.
  uint32_t address = op.value;
  FormatArrayLevel(op, op.subscripts, address, mode, precision, out, depth);
}

// Prints one dimension and recurses for the next. LEVEL starts at the number of subscripts already
// applied, so a partly subscripted array prints just its remaining dimensions. With dimensions 3
// and 2 the text has the shape "((1,2),(3,4),(5,6))".
void Formatter::FormatArrayLevel(const Operand& op, size_t level, uint32_t& address, FormatMode mode,
                                 int precision, TextOut& out, int depth) const {
  const SymbolTable& t = ctx_.symbols;
  const std::vector<uint16_t> dims = t.Dimensions(op.array);
  if (level >= dims.size()) return;
  const uint32_t stride = t.Stride(op.array, level);
  const uint32_t count = dims[level];
  const bool innermost = level + 1 == dims.size();
  Operand element = values_.Element(op);
  const bool structure = values_.StructureOf(element) != 0;
  const unsigned element_size = values_.ValueSize(element.type);
  if (innermost && mode == FormatMode::kString && element_size == 1 && !structure) {
    // A row of characters is one string, up to its first zero byte.
    std::string text = "\"";
    bool ended = false;
    for (uint32_t i = 0; i < count && !out.Full() && text.size() < 4096; ++i) {
      const uint8_t c = values_.ReadByte(op, address + i * stride);
      if (c == 0) ended = true;
      if (!ended) text += EscapedChar(c);
    }
    out.AppendText(text + "\"");
    // Moves on by the whole row even when the loop stopped early on a full sink or a long text.
    address += count * stride;
    return;
  }
  out.AppendText("(");
  const uint32_t start = address;
  for (uint32_t i = 0; i < count && !out.Full(); ++i) {
    if (i > 0) out.AppendText(",");
    // Each element's address is worked out from the start of this level, so it does not depend on
    // how far the inner call moved its own copy.
    uint32_t at = start + i * stride;
    if (!innermost) {
      FormatArrayLevel(op, level + 1, at, mode, precision, out, depth);
    } else if (structure) {
      element.value = at;
      // A structure inside an array counts as one level deeper, which keeps the nesting limit
      // working when structures and arrays alternate.
      FormatValue(element, mode, precision, out, depth + 1);
    } else {
      element.value = at;
      out.AppendText(FormatScalar(element.type, values_.Fetch(element), mode, element_size, precision));
    }
  }
  out.AppendText(")");
  address = start + count * stride;
}

// On an error status OP is not looked at, so it may hold anything.
void Formatter::FormatResult(const Operand& op, std::string_view suffix, int status, TextOut& out) const {
  if (status != kStatusOk) {
    out.AppendText("ERROR #" + std::to_string(status) + " : " + ErrorText(status));
    return;
  }
  FormatMode mode = FormatMode::kDefault;
  int precision = 0;
  const std::string upper = Upper(suffix);
  if (upper.empty()) {
    mode = FormatMode::kDefault;
  } else if (upper.size() >= 2 && upper[0] == '.' && upper[1] >= '0' && upper[1] <= '9') {
    const std::string digits = upper.substr(1);
    int value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The number must use up the whole suffix: ".2x" stops at the x and is refused, and ".21" is
    // refused as above kMaxPrecision.
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size() || value > kMaxPrecision) {
      out.AppendText("Wrong preceision value : " + std::string(suffix));
      return;
    }
    mode = FormatMode::kFixed;
    precision = value;
  } else if (upper == "B") {
    mode = FormatMode::kBinary;
  } else if (upper == "H") {
    mode = FormatMode::kHex;
  } else if (upper == "C") {
    mode = FormatMode::kChar;
  } else if (upper == "S") {
    mode = FormatMode::kString;
  } else {
    out.AppendText("Unknown format specifier : " + std::string(suffix));
    return;
  }
  FormatValue(op, mode, precision, out);
}

}  // namespace jx::watch
