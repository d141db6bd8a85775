// Result formatting: turns the outcome of one watch expression into its text, an error line or
// the value in the format chosen by the suffix after a comma (binary, hexadecimal, character,
// string, fixed decimals).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "watch/tw_context.h"
#include "watch/tw_values.h"

namespace jx::watch {

enum class FormatMode { kDefault = 0, kBinary = 1, kHex = 2, kChar = 3, kString = 4, kFixed = 5 };

// The shortest general decimal form of VALUE with up to 15 significant digits ("1.5", "0.1",
// "1E20").
std::string GeneralFloatText(double value);
// Character and string escapes: "\0", "\a", "\n", ... or the character itself.
std::string EscapedChar(uint8_t c);

class Formatter {
 public:
  Formatter(WatchContext& ctx, const Values& values) : ctx_(ctx), values_(values) {}

  // Writes the error line of STATUS, or the value of OP in the format of SUFFIX.
  void FormatResult(const Operand& op, std::string_view suffix, int status, TextOut& out) const;
  void FormatValue(const Operand& op, FormatMode mode, int precision, TextOut& out, int depth = 0) const;
  // POINTS_INTO_PROGRAM: a pointer's string (",s") is read from program memory.
  std::string FormatScalar(uint16_t type, uint32_t value, FormatMode mode, unsigned size,
                           int precision, bool points_into_program = false) const;

 private:
  void FormatArray(const Operand& op, FormatMode mode, int precision, TextOut& out, int depth) const;
  void FormatArrayLevel(const Operand& op, size_t level, uint32_t& address, FormatMode mode,
                        int precision, TextOut& out, int depth) const;
  std::string TargetString(uint32_t address, bool in_program) const;

  WatchContext& ctx_;
  const Values& values_;
};

}  // namespace jx::watch
