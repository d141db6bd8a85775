// The DOS code page 437 of the compiler's call-tree file (its box-drawing characters), turned
// into the UTF-8 a page shows and back into the file's bytes.
#pragma once

#include <string>
#include <string_view>

namespace jx::ide {

// Each byte of TEXT as the character code page 437 gives it (bytes below 128 stay as they are).
std::string Cp437ToUtf8(std::string_view text);
// The code-page-437 bytes of UTF-8 TEXT; a character the code page lacks, or a byte that is not
// part of a well-formed character, becomes '?'.
std::string Utf8ToCp437(std::string_view text);

}  // namespace jx::ide
