/*
 * Everything here turns on ReadFirmwareInfo, which fetches a file through the archive access
 * object, reads its comment header and, when that has no type list, falls back on the file name.
 * ScanFirmwareFiles gathers candidates, ListFirmwareFiles filters them by description,
 * CompatibleFiles filters again by unit code and target mask, and the newest-file queries compare
 * what is left. Versions are compared as the numbers from ReadVersion, not as the Version text.
 * Type lists are hexadecimal text while unit codes are plain integers, so "40" in a header means
 * code 64.
 */
#include "common/firmware/jx_firmware_finder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/hexcomment/jx_hex_comment_info.h"
#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"

namespace jx {

namespace {

// Empty items are dropped, so "20,,40," gives just "20" and "40", and an empty text gives no
// items. Blanks around an item stay in it.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  // The bound includes text.size() because a trailing comma moves start there; the search then
  // finds no comma and the loop breaks without adding an item.
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const size_t end = comma == std::string::npos ? text.size() : comma;
    if (end > start) items.push_back(text.substr(start, end - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

// The file name part of a path or of a member reference, lower-cased.
std::string BaseNameLower(const std::string& file) {
  // For "/f/update.fw|icdv.hex" the member part "icdv.hex" counts, so a file inside an archive is
  // recognised by its own name and not by the archive's.
  const std::string name = IsArchiveRef(file) ? RefMemberPart(file) : file;
  const size_t slash = name.find_last_of('/');
  return ToLowerAscii(slash == std::string::npos ? name : name.substr(slash + 1));
}

// The text after a header value's "x" (the whole text without one); "00" when absent.
std::string AfterX(const std::string& value) {
  if (value.empty()) return "00";
  const size_t x = value.find('x');
  return x == std::string::npos ? value : value.substr(x + 1);
}

// Pads to two digits, so 10 becomes "0A" and 0 becomes "00". A negative number is caught first,
// since the unsigned cast would print it as sixteen hexadecimal digits.
std::string Hex2(int64_t value) {
  if (value < 0) return "-1";
  char text[24];
  std::snprintf(text, sizeof text, "%02llX", static_cast<unsigned long long>(value));
  return text;
}

int64_t HeaderNumber(const THexCommentInfo& header, const char* key) {
  const std::string value = header.HeaderValue(key);
  return value.empty() ? 0 : ParseHexNumber(value);
}

// Combines the items with OR, so "1,2" and "3" both give 3. Items of zero or less are skipped; a
// -1 cast to 16 bits would otherwise set every family bit.
uint16_t TargetMaskOf(const std::string& list) {
  uint16_t mask = 0;
  for (const std::string& item : SplitCommas(list)) {
    const int64_t value = ParseHexNumber(item);
    if (value > 0) mask |= static_cast<uint16_t>(value);
  }
  return mask;
}

// Compares numbers and not text, so code 0 matches "0" as well as "00". An empty list holds no
// code.
bool ListHolds(const std::string& list, int code) {
  for (const std::string& item : SplitCommas(list))
    if (ParseHexNumber(item) == code) return true;
  return false;
}

// Names must be lower case, because LegacyByName compares them exactly with a lower-cased name.
// The types are a list in the same hexadecimal form as FIRMWARE_TYPES, so ListHolds and
// IcdTypesText can read both.
struct LegacyFile {
  const char* name;
  const char* types;
  const char* title;
};
constexpr LegacyFile kLegacy[] = {{"tavicd.hex", "00,80", "TAV ICDK Firmware v"},
                                  {"tavicd20.hex", "20,40", "TAV ICDK-20 or ICDV Firmware v"},
                                  {"tavicd40.hex", "60,A0", "TAV ICDV-40 Firmware v"}};
constexpr const char* kMplabFile = "mpl876.hex";

const LegacyFile* LegacyByName(const std::string& lower_name) {
  for (const LegacyFile& legacy : kLegacy)
    if (lower_name == legacy.name) return &legacy;
  return nullptr;
}

// Strict comparison: equal versions are not newer, which lets the search loops keep the file they
// met first. The minor number counts only when the majors are equal, so 3.00 beats 2.10.
bool Newer(int64_t major, int64_t minor, int64_t than_major, int64_t than_minor) {
  return major > than_major || (major == than_major && minor > than_minor);
}

}  // namespace

// Names follow the order of the list and unknown codes add nothing. Codes 0 and 128 share one
// name, and the flag keeps it from appearing twice: "0,80,20" gives "ICDK or ICDK-20".
std::string IcdTypesText(const std::string& list) {
  std::vector<std::string> names;
  bool icdk = false;
  for (const std::string& item : SplitCommas(list)) {
    switch (ParseHexNumber(item)) {
      case 0:
      case 128:
        if (!icdk) names.push_back("ICDK");
        icdk = true;
        break;
      case 2: names.push_back("KORVO"); break;
      case 32: names.push_back("ICDK-20"); break;
      case 64: names.push_back("ICDV"); break;
      case 96:
      case 97:
      case 99: names.push_back("ICDV-40"); break;
      case 160:
      case 163: names.push_back("ICDK-40"); break;
      default: break;
    }
  }
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) text += (i ? " or " : "") + names[i];
  return text;
}

std::string FirmwareTargetsText(uint16_t mask) {
  std::vector<std::string> names;
  if (mask & kFirmwareTargetPic16) names.push_back("PIC16");
  if (mask & kFirmwareTargetPic18) names.push_back("PIC18");
  if (mask & kFirmwareTargetDsPic) names.push_back("DSPIC");
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + names[i];
  return text;
}

// These bits are not the TARGET_TYPES bits: 0x02 means PIC16 here but PIC18 in a firmware header,
// so the two kinds of mask must not be mixed. The leading blank lets the result be appended
// straight to other text.
std::string SupportedTargetsText(uint8_t bits) {
  if (!(bits & (kSupportedPic16 | kSupportedPic18 | kSupportedDsPic))) return {};
  std::string text = " for";
  if (bits & kSupportedPic16) text += " PIC16";
  if (bits & kSupportedPic18) text += " PIC18";
  if (bits & kSupportedDsPic) text += " DSPIC";
  return text;
}

// Cuts at the first dot and reads both halves as hexadecimal, so "2.10" gives 2 and 16, which is
// comparable with the numbers ReadVersion takes from a header.
void SplitVersion(const std::string& version, int64_t& major, int64_t& minor) {
  const size_t dot = version.find('.');
  const std::string first = dot == std::string::npos ? version : version.substr(0, dot);
  const std::string second = dot == std::string::npos ? std::string() : version.substr(dot + 1);
  major = first.empty() ? 0 : ParseHexNumber(first);
  minor = second.empty() ? 0 : ParseHexNumber(second);
}

// Appends to the list without clearing it; a folder that does not exist leaves it as it was.
void TFirmwareFinder::ScanFirmwareFiles(const std::string& folder, std::vector<std::string>& list) const {
  if (!IsFolder(folder)) return;
  const std::string base = WithTrailingSlash(folder);
  std::vector<std::string> hex, archives;
  std::error_code ec;
  // Errors go into ec instead of being thrown. A failure during the walk ends it, and the names
  // collected so far are still used.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // Kept apart from ec so that one entry whose type can't be read is skipped without ending the
    // whole walk.
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    const std::string name = it->path().filename().string();
    const std::string lower = ToLowerAscii(name);
    if (lower.size() > 4 && lower.ends_with(".hex")) hex.push_back(name);
    if (lower.size() > 3 && lower.ends_with(".fw")) archives.push_back(name);
  }
  // Directory order is unspecified, and callers that keep the first of equal versions depend on a
  // stable order. The sort is by byte value, so upper-case names come before lower-case ones.
  std::sort(hex.begin(), hex.end());
  std::sort(archives.begin(), archives.end());
  for (const std::string& name : hex) list.push_back(base + name);
  for (const std::string& name : archives) {
    std::vector<std::string> members;
    archives_.ListMembers(base + name, members, true);
    for (const std::string& member : members) list.push_back(base + name + "|" + member);
  }
}

// The "TAV" prefix admits files with a type header and the legacy names. It drops the MPLAB file,
// whose description starts with "Microchip", and files that got no description.
void TFirmwareFinder::ListFirmwareFiles(std::vector<std::string>& list) {
  std::vector<std::string> all;
  ScanFirmwareFiles(compiler_dir_, all);
  for (const std::string& file : all)
    if (DescribeFirmwareFile(file).starts_with("TAV")) list.push_back(file);
}

// The header is tested before the name, so a file called tavicd.hex that carries FIRMWARE_TYPES
// counts as current firmware. When no branch matches, info keeps what the caller put in it.
void TFirmwareFinder::ReadFirmwareInfo(const std::string& file, TFirmwareInfo& info) {
  THexCommentInfo header;
  const std::string local = archives_.GetLocalFile(file);
  // An empty local path means the file could not be fetched; no header is loaded then, but the
  // name can still identify the file below.
  if (!local.empty()) header.LoadFromFile(local);
  const std::string name = BaseNameLower(file);
  const std::string types = header.HeaderValue("FIRMWARE_TYPES");
  // Keeps the digits as the header writes them, while the description uses padded numbers: major
  // "x2" and minor "xA" give the version "2.A" but the description "v02.0A".
  const std::string version = AfterX(header.HeaderValue("FIRMWARE_MAJOR")) + "." +
                              AfterX(header.HeaderValue("FIRMWARE_MINOR"));
  const std::string numbers = Hex2(HeaderNumber(header, "FIRMWARE_MAJOR")) + "." +
                              Hex2(HeaderNumber(header, "FIRMWARE_MINOR"));
  if (!types.empty()) {
    info.IsMakerFirmware = true;
    info.Version = version;
    info.TargetMask = TargetMaskOf(header.HeaderValue("TARGET_TYPES"));
    info.TypesText = types;
    info.IsLegacy = false;
    info.Description = "TAV " + IcdTypesText(types) + " for " + FirmwareTargetsText(info.TargetMask) + " targets v" +
                       numbers;
  } else if (const LegacyFile* legacy = LegacyByName(name)) {
    info.IsMakerFirmware = true;
    info.Version = version;
    // A legacy file is taken to serve both families whatever its header says, so its mask is 3 and
    // CompatibleFiles leaves it out when only one of the two is allowed.
    info.TargetMask = kFirmwareTargetPic16 | kFirmwareTargetPic18;
    info.TypesText = legacy->types;
    info.IsLegacy = true;
    info.Description = legacy->title + numbers;
  } else if (name == kMplabFile) {
    info.IsMakerFirmware = false;
    info.Version = "MPL";
    info.TargetMask = kFirmwareTargetPic16;
    info.TypesText = "00";
    info.IsLegacy = true;
    info.Description = "Microchip MPLAB Firmware";
  }
}

std::string TFirmwareFinder::DescribeFirmwareFile(const std::string& file) {
  TFirmwareInfo info;
  ReadFirmwareInfo(file, info);
  return info.Description;
}

void TFirmwareFinder::ReadVersion(const std::string& file, int64_t& major, int64_t& minor) {
  THexCommentInfo header;
  const std::string local = archives_.GetLocalFile(file);
  if (!local.empty()) header.LoadFromFile(local);
  major = HeaderNumber(header, "FIRMWARE_MAJOR");
  minor = HeaderNumber(header, "FIRMWARE_MINOR");
}

void TFirmwareFinder::CompatibleFiles(int code, uint16_t mask, std::vector<std::string>& list) {
  std::vector<std::string> all;
  ListFirmwareFiles(all);
  for (const std::string& file : all) {
    const TFirmwareInfo info = ReadFirmwareInfo(file);
    // The file's families must all lie within mask: a file with mask 3 fails against mask 1,
    // because 3 & ~1 leaves 2. A file with mask 0 passes this part of the test.
    if (info.IsMakerFirmware && (info.TargetMask & ~mask) == 0 && ListHolds(info.TypesText, code))
      list.push_back(file);
  }
}

std::string TFirmwareFinder::NewestCompatible(int code, uint16_t mask) {
  std::vector<std::string> files;
  CompatibleFiles(code, mask, files);
  std::string best;
  int64_t best_major = 0, best_minor = 0;
  for (const std::string& file : files) {
    int64_t major, minor;
    ReadVersion(file, major, minor);
    // The empty test admits the first file whatever its version, so a file at 0.0 or with an
    // unreadable number can still be the result when nothing newer follows.
    if (best.empty() || Newer(major, minor, best_major, best_minor)) {
      best = file;
      best_major = major;
      best_minor = minor;
    }
  }
  return best;
}

bool TFirmwareFinder::IsNewerAvailable(int code, uint16_t mask, const std::string& version) {
  const std::string newest = NewestCompatible(code, mask);
  if (newest.empty()) return false;
  int64_t major, minor, have_major, have_minor;
  ReadVersion(newest, major, minor);
  SplitVersion(version, have_major, have_minor);
  return Newer(major, minor, have_major, have_minor);
}

// Each bit of the 16-bit mask has a slot for the newest file seen. A file is offered to the slots
// of its own bits from the lowest up and stops at the first it wins, so it fills at most one. With
// a 3.00 file of mask 1 already in slot 0, a 2.00 file of mask 3 loses there and takes slot 1.
void TFirmwareFinder::LatestPerTarget(int code, std::vector<std::string>& list) {
  std::vector<std::string> files;
  CompatibleFiles(code, 0xFFFF, files);
  struct Slot {
    std::string file;
    int64_t major = 0, minor = 0;
  };
  Slot slots[16];
  for (const std::string& file : files) {
    int64_t major, minor;
    ReadVersion(file, major, minor);
    const uint16_t mask = ReadFirmwareInfo(file).TargetMask;
    for (int bit = 0; bit < 16; ++bit) {
      if (!(mask & (1u << bit))) continue;
      Slot& slot = slots[bit];
      if (slot.file.empty() || Newer(major, minor, slot.major, slot.minor)) {
        slot = {file, major, minor};
        break;
      }
    }
  }
  // Each file holds at most one slot, so the search guards against entries the caller's list
  // already had.
  for (const Slot& slot : slots)
    if (!slot.file.empty() && std::find(list.begin(), list.end(), slot.file) == list.end()) list.push_back(slot.file);
}

// Files with a header are judged by type list and mask. Others are judged by name alone, so mask
// plays no part for them and the MPLAB file is refused.
bool TFirmwareFinder::IsFileForUnit(const std::string& file, int code, bool keep_full_revision, uint16_t mask) {
  const TFirmwareInfo info = ReadFirmwareInfo(file);
  if (info.IsMakerFirmware && !info.IsLegacy) return ListHolds(info.TypesText, code) && (info.TargetMask & ~mask) == 0;
  return IsLegacyFileForRevision(code, file, keep_full_revision);
}

std::string LegacyFirmwareFileName(int revision, bool keep_full_revision) {
  if (revision == 255) return {};
  // Masking keeps the top three bits, so 0x61 becomes 0x60 (96) and names tavicd40.hex. With the
  // full revision kept, 0x61 matches no case and the result is empty.
  const int code = keep_full_revision ? revision : (revision & 0xE0);
  switch (code) {
    case 0:
    case 128: return "tavicd.hex";
    case 32:
    case 64: return "tavicd20.hex";
    case 96:
    case 160: return "tavicd40.hex";
    default: return {};
  }
}

bool IsLegacyFileForRevision(int revision, const std::string& file, bool keep_full_revision) {
  const std::string name = ToUpperAscii(BaseNameLower(file));
  // Both sides are upper-cased, so letter case does not matter. The check for an empty name stops
  // a path without a file name from matching a revision that has no legacy file.
  if (name == ToUpperAscii(LegacyFirmwareFileName(revision, keep_full_revision)) && !name.empty()) return true;
  return revision == 255 && (name == "TAVICD.HEX" || name == "TAVICD20.HEX" || name == "TAVICD40.HEX");
}

std::string GetMplabFirmwarePath(int revision, const std::string& ini_file) {
  if (!IsOldSerialUnit(revision)) return {};
  const std::string path = IniFile(ini_file).ReadString("ICD Paths", "MPLAB Firmware", "");
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec) ? path : std::string();
}

// The checks run in order of precedence: a unit on Microchip firmware first, then legacy names,
// then the header's type list. Both outputs are reset at the start, so callers need not initialise
// them.
void CheckFirmwareCompatibility(TFirmwareFinder& finder, int revision, const std::string& file,
                                bool keep_full_revision, bool connected_to_mc_firmware, std::string& message,
                                bool& ask_only) {
  message.clear();
  ask_only = false;
  // Done before any comparison, so 0x41 becomes 0x40 and matches a "40" type entry; with the full
  // revision kept, 0x41 does not match it.
  if (!keep_full_revision) revision &= 0xE0;
  const TFirmwareInfo info = finder.ReadFirmwareInfo(file);
  if (connected_to_mc_firmware && !info.IsMakerFirmware) {
    message = "The connected ICD has Microchip firmware. Please update to TAV firmware";
    return;
  }
  if (info.IsLegacy) {
    if (!IsLegacyFileForRevision(revision, file, keep_full_revision)) {
      const std::string use = LegacyFirmwareFileName(revision, keep_full_revision);
      message = use.empty() ? "The hex file chosen is wrong for the ICD revision."
                            : "The hex file chosen is wrong for the ICD revision, use: " + use;
    }
    // The MPLAB file has already failed the name test above, so its message is replaced here: a
    // question for units with masked revision 0, a refusal for the rest. With the full revision
    // kept, the earlier message stands.
    if (!keep_full_revision && BaseNameLower(file) == kMplabFile) {
      if ((revision & 0xE0) == 0) {
        message =
            "You are about to download MPLAB firmware. This firmware is for use with MPLAB and will not work with the "
            "TAV Debugger. *****NOTE: The MPLAB firmware can only connect at 19200 or 57600 baud rates.***** Are you "
            "sure you want to continue?";
        ask_only = true;
      } else {
        message = "MPLAB firmware is not supported on this ICD.";
      }
    }
    return;
  }
  // A file of no known kind also ends here: its type list is empty, holds no code, and so it is
  // rejected.
  if (!ListHolds(info.TypesText, revision)) message = "The hex file chosen is wrong for the ICD revision.";
}

std::string FirmwareVersionText(const std::string& firmware_text) {
  std::string version;
  if (firmware_text.size() > 4 && firmware_text[4] == 'K') {
    const size_t korvo = firmware_text.find("KORVO");
    // Without the word KORVO only the K is skipped, so "TAV Kx 3.1" gives "x 3.1". With it, 6
    // covers the five letters and the blank; "TAV KORVO" alone puts skip past the end, which the
    // next line turns into an empty version.
    const size_t skip = korvo == std::string::npos ? 5 : korvo + 6;
    version = skip < firmware_text.size() ? firmware_text.substr(skip) : std::string();
  } else {
    version = firmware_text.size() > 4 ? firmware_text.substr(4) : std::string();
  }
  const size_t first = version.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return version.substr(first, version.find_last_not_of(' ') - first + 1);
}

}  // namespace jx
