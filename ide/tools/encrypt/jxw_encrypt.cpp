#include "ide/tools/encrypt/jxw_encrypt.h"

#include "common/scrambler/jx_scrambler.h"

namespace jx::jxw {

std::string EncryptLines(const std::vector<std::string>& lines) {
  fe::ScrambleState state;
  std::string out;
  auto put = [&](char c) { out.push_back(static_cast<char>(state.ScrambleNextByte(static_cast<uint8_t>(c)))); };
  for (const std::string& line : lines) {
    for (char c : line) put(c);
    put('\r');
    put('\n');
  }
  return out;
}

std::string EncryptedFileName(const std::string& file) { return file + ".encrypted"; }

}  // namespace jx::jxw
