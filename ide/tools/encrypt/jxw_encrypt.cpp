/*
 * Scrambles source lines into one byte string and names the file for it.
 */
#include "ide/tools/encrypt/jxw_encrypt.h"

#include <algorithm>

#include "common/scrambler/jx_scrambler.h"

namespace jx::jxw {

std::string EncryptLines(const std::vector<std::string>& lines) {
  fe::ScrambleState state;
  std::string out;
  // One state runs through all lines; characters cut from a long line never reach it, so they use
  // no keystream step.
  auto put = [&](char c) { out.push_back(static_cast<char>(state.ScrambleNextByte(static_cast<uint8_t>(c)))); };
  for (const std::string& line : lines) {
    const size_t kept = std::min(line.size(), kEncryptedLineLength);
    for (size_t i = 0; i < kept; ++i) put(line[i]);
    put('\r');
    put('\n');
  }
  return out;
}

std::string EncryptedFileName(const std::string& file) { return file + ".encrypted"; }

}  // namespace jx::jxw
