// File > Encrypt: a scrambled copy of a source, "<file>.encrypted", that the compiler reads in
// place of the plain source. The scrambling hides the text from a casual reader; it is no
// protection, since the key material is built into the IDE and the compiler alike.
#pragma once

#include <string>
#include <vector>

namespace jx::jxw {

// The scrambled bytes of LINES: the stream is reset, then every line's characters, CR and LF
// each take one keystream step. Lines are taken whole.
std::string EncryptLines(const std::vector<std::string>& lines);

// The output file of `encryptactionExecute` for a page showing FILE.
std::string EncryptedFileName(const std::string& file);

}  // namespace jx::jxw
