// Two arbitrary texts (split at the first zero byte) as a pair of list files: normalised with
// every option and every list kind, hashed and compared; nothing may crash or run past the
// lines, and the edit script must turn the first file's line ids into the second's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "ide/tools/compare/jxw_fastfc.h"
#include "ide/tools/compare/jxw_filecompare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t options = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t zero = text.find('\0');
  std::vector<std::string> one = jx::SplitLines(text.substr(0, zero));
  std::vector<std::string> two = zero == std::string::npos ? one : jx::SplitLines(text.substr(zero + 1));
  jx::jxw::CFileCompare compare([](const std::string&) {});
  compare.SetIgnoreRomAddresses(options & 1);
  compare.SetIgnoreRamAddresses(options & 2);
  compare.SetIgnoreMovlb(options & 4);
  compare.SetIgnoreMovlw(options & 8);
  compare.SetIgnoreCase(options & 16);
  compare.SetListKind(static_cast<jx::jxw::ListKind>((options >> 5) % 5));
  std::vector<int32_t> ids1, ids2;
  compare.HashLines(one, ids1);
  compare.HashLines(two, ids2);
  if (ids1.size() != one.size() || ids2.size() != two.size()) std::abort();
  jx::jxw::CIntArrayDiff diff(ids1, ids2, 50'000'000);
  try {
    const jx::jxw::CEditScript& script = diff.GetEditScript();
    std::vector<int32_t> out;
    int32_t next = 1;
    for (const jx::jxw::EditEntry& e : script.Items) {
      if (e.Kind == jx::jxw::kEditDelete) {
        while (next < e.Index) out.push_back(ids1[static_cast<size_t>(next++ - 1)]);
        ++next;
      } else {
        while (next <= e.After) out.push_back(ids1[static_cast<size_t>(next++ - 1)]);
        out.push_back(ids2[static_cast<size_t>(e.Index - 1)]);
      }
    }
    while (next <= static_cast<int32_t>(ids1.size())) out.push_back(ids1[static_cast<size_t>(next++ - 1)]);
    if (out != ids2) std::abort();
  } catch (const jx::jxw::CompareTooLong&) {
  }
  return 0;
}
