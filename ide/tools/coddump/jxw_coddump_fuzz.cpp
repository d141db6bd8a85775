// Arbitrary bytes as a COD file (and the first bytes as its list file): the dump must end, stay
// within the file and never crash, whatever the directory and the tables say.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ide/tools/coddump/jxw_coddump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string problem;
  const int option = size > 0 ? data[0] & 1 : 0;
  jx::jxw::DumpCodText(bytes, "/nonexistent/fuzz.cod", bytes.substr(0, 256), option, &problem);
  return 0;
}
