#include "compiler/formats/coffdebug/jx_coff_debug_writer.h"

namespace jx::formats {

const CoffCoreTraits& CoffTraitsOf(CoffCore core) {
  static const CoffCoreTraits kPic18{2, 8, 8, 4097, 1, 113};
  static const CoffCoreTraits kCore14{1, 14, 7, 1025, 2, 57};
  static const CoffCoreTraits kCore12{1, 12, 5, 1025, 1, 53};
  switch (core) {
    case CoffCore::kCore14: return kCore14;
    case CoffCore::kCore12: return kCore12;
    default: return kPic18;
  }
}

uint32_t CoffTimeStamp(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<uint32_t>(now + local.tm_gmtoff + 5 * 3600);
}

uint16_t CoffVersionStamp(const std::string& version_text) {
  std::string digits;
  for (char c : version_text)
    if (c >= '0' && c <= '9' && digits.size() < 4) digits += c;
  return digits.empty() ? 0 : static_cast<uint16_t>(std::stoul(digits, nullptr, 16));
}

std::vector<uint8_t> BuildCoffImage(const CoffDebugInput&, CoffWriterState&) { return {}; }

CoffWriteResult WriteCoffFile(const CoffDebugInput& input, CoffWriterState&, OutputFileList&) {
  CoffWriteResult result;
  if (input.base_name.empty()) return result;
  result.status = 36;
  result.detail = "COFF debug file writer not finished";
  return result;
}

}  // namespace jx::formats
