/*
 * Turns one compile's debug view into a COFF image and hands it to the output list. WriteCoffFile
 * checks the input, registers the file name, builds the whole image in memory through
 * CoffGenerator and only then writes it. Failures found on that path come back as a status and
 * detail in the result. The remaining functions supply per-core constants and header stamps.
 */
#include "compiler/formats/coffdebug/jx_coff_debug_writer.h"

#include <exception>
#include <string>
#include <unordered_set>

#include "common/paths/jx_paths.h"
#include "compiler/formats/coffdebug/jx_coff_generator.h"

namespace jx::formats {

namespace {
constexpr uint8_t kCannotWrite = 114;  // "File can not be opened for write"
constexpr uint8_t kInternalError = 36;  // "Internal Error - Contact TAV"
}  // namespace

const CoffCoreTraits& CoffTraitsOf(CoffCore core) {
  // Units per word, ROM and RAM widths, ".udata" size, ".romdata" divisor, unused-word id.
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
  // The offset is seconds east of UTC, so at UTC+1 the value is now + 3600 + 18000; the sum is
  // 64-bit before it is cut to 32.
  return static_cast<uint32_t>(static_cast<int64_t>(now) + local.tm_gmtoff + 5 * 3600);
}

uint16_t CoffVersionStamp(const std::string& version_text) {
  uint16_t stamp = 0;
  int digits = 0;
  for (char c : version_text) {
    if (c < '0' || c > '9' || digits == 4) continue;
    // Each digit fills one hex nibble: 0x3, 0x32, 0x323, 0x3230. Shorter text is not padded, so
    // "4.1" gives 0x0041.
    stamp = static_cast<uint16_t>(stamp << 4 | (c - '0'));
    ++digits;
  }
  return stamp;
}

std::vector<uint8_t> BuildCoffImage(const CoffDebugInput& input) {
  CoffGenerator generator(input);
  generator.Build();
  return generator.Bytes();
}

CoffWriteResult WriteCoffFile(const CoffDebugInput& input,
                              OutputFileList& outputs) {
  CoffWriteResult result;
  // The result keeps its default status 169 and an empty file_name.
  if (input.base_name.empty()) return result;
  result.file_name = input.base_name + ".cof";
  // Every label the line records name comes with the compile's view; one that does not is a
  // view built without its labels.
  std::unordered_set<uint16_t> labels;
  for (const CoffLabel& label : input.labels) labels.insert(label.id);
  // Runs before registration, so a missing label registers no output.
  for (const LineAddressRecord& r : input.line_records) {
    if (r.MarkerKind != 'L' || labels.count(r.MarkerValue)) continue;
    result.status = kInternalError;
    result.detail = "COFF LABEL " + std::to_string(r.MarkerValue);
    return result;
  }
  // True means refusal here, the opposite of WriteOutput below.
  if (outputs.RegisterOutputFile(result.file_name, "Debug/COFF")) {
    result.status = kCannotWrite;
    result.detail = result.file_name;
    return result;
  }
  std::vector<uint8_t> bytes;
  try {
    bytes = BuildCoffImage(input);
  } catch (const std::exception&) {
    result.status = kCannotWrite;
    result.detail = result.file_name;
    return result;
  }
  const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!outputs.WriteOutput(result.file_name, data)) {
    result.status = kCannotWrite;
    result.detail = result.file_name;
  }
  return result;
}

}  // namespace jx::formats
