// Types shared by the reader, the lexer, the preprocessor and the error reports.
#pragma once

#include <cstdint>

namespace jx::fe {

// The end of the source (or of a directive line in line mode). Distinct from every byte.
inline constexpr int kEof = -1;

// Token codes of the look-ahead token.
namespace tk {
inline constexpr uint8_t kError = 0;
inline constexpr uint8_t kNothing = 1;
inline constexpr uint8_t kBank1 = 3;
inline constexpr uint8_t kInt8Type = 9;
inline constexpr uint8_t kInt16Type = 10;
inline constexpr uint8_t kInt1Type = 11;
inline constexpr uint8_t kKwInt1 = 12;  // only inside the keyword lookup
inline constexpr uint8_t kKwInt8 = 13;
inline constexpr uint8_t kKwInt16 = 14;
inline constexpr uint8_t kInt32Type = 15;
inline constexpr uint8_t kIdentifier = 41;
inline constexpr uint8_t kNumber = 42;
inline constexpr uint8_t kFloat = 43;
inline constexpr uint8_t kString = 44;
inline constexpr uint8_t kCdebug = 90;
inline constexpr uint8_t kAsmMnemonic = 97;
inline constexpr uint8_t kEndOfFile = 105;
}  // namespace tk

// Where a token stands. Lines and columns are kept wide here and clamped where a report hands
// them out, so long files and lines never wrap.
struct SourcePosition {
  uint32_t length = 1;      // characters, 1 to 200
  uint32_t file_line = 1;   // line in its file, from 1
  uint32_t running_line = 0;
  uint32_t file_index = 0;  // entry of the source file list
  uint32_t start_column = 0;  // printable characters before the token on its line
};

// Where one character was read.
struct CharPos {
  uint32_t line = 1;
  uint32_t running_line = 1;
  uint32_t file_index = 0;
  uint32_t column = 0;  // printable characters before it on its line
};

}  // namespace jx::fe
