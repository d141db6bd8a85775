// File > Encrypt: a scrambled copy of a source, "<file>.encrypted", that the compiler reads in
// place of the plain source. The scrambling hides the text from a casual reader; it is no
// protection, since the key material is built into the IDE and the compiler alike.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace jx::jxw {

// The characters of a line that go into the scrambled copy; the rest of a longer line is left
// out.
inline constexpr size_t kEncryptedLineLength = 180;

// The scrambled bytes of LINES: the stream is reset, then every line's characters (at most its
// first kEncryptedLineLength), CR and LF each take one keystream step.
std::string EncryptLines(const std::vector<std::string>& lines);

// The output file of `encryptactionExecute` for a page showing FILE.
std::string EncryptedFileName(const std::string& file);

}  // namespace jx::jxw
