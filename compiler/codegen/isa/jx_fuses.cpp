/*
 * Turns the text of fuse lists and ID directives into the configuration words and the four ID
 * words of a FuseState. Device selection has to come first: it loads the words from the device's
 * masks, and later keyword lists change only the bits their fuses cover. Both directives cut their
 * text with one tokenizer that removes what it reads, so the caller can see what was left unused.
 * Failures go into the caller's IsaStatus, and changes made before a failure stay.
 */
#include "compiler/codegen/isa/jx_fuses.h"

#include <optional>
#include <string>
#include <utility>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"

namespace jx::codegen {

namespace {

// Fallback for parts whose fuse table has no "DEBUG" keyword: CONFIG4L bit 7.
constexpr uint16_t kDebugFallbackWord = 4;
constexpr uint16_t kDebugFallbackMask = 0x80;
constexpr uint16_t kDebugFallbackValue = 0x80;

// The number of an ID file stands at its start; this much of the file is read.
constexpr size_t kIdFileReadLimit = 4096;

// ConfigWords has kMaxConfigWords + 1 elements and index 0 names no word, so this test must guard
// every index taken from the fuse table.
bool ValidWord(uint16_t word) { return word >= 1 && word <= FuseState::kMaxConfigWords; }

// The cast keeps bytes from 0x80 up from turning negative, and so counting as blanks, where char
// is signed.
void TrimLeadingControls(std::string& text) {
  size_t skip = 0;
  while (skip < text.size() && static_cast<unsigned char>(text[skip]) < 0x21) ++skip;
  text.erase(0, skip);
}

}  // namespace

// Trimming comes before the empty test, so "A," gives one word, while "A,,B" gives an empty word
// in the middle because ",B" is still left.
bool NextListWord(std::string& word, std::string& text) {
  TrimLeadingControls(text);
  if (text.empty()) return false;
  word.clear();
  size_t i = 0;
  for (; i < text.size() && text[i] != ','; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x21 && c <= 0x7E) word.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
  }
  if (i < text.size()) ++i;  // the comma
  text.erase(0, i);
  return true;
}

// WORD itself is rewritten from "0x12" to "$12". A bare "0x" is too short for that: 0 is read as a
// decimal digit and x stops the loop, giving position 2.
void ParseIdNumber(std::string& word, int32_t& value, int32_t& error_position) {
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'X' || word[1] == 'x'))
    word = "$" + word.substr(2);
  value = 0;
  error_position = 0;
  size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '-' || word[i] == '+')) negative = word[i++] == '-';
  const bool hex = i < word.size() && word[i] == '$';
  if (hex) ++i;
  const size_t digits_start = i;
  int64_t n = 0;
  for (; i < word.size(); ++i) {
    char c = word[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) break;
    n = n * (hex ? 16 : 10) + digit;
    // Checking after each digit keeps n far from overflowing 64 bits. Leaving the loop here keeps
    // i on the digit that was too much, which the test below reports as an error.
    if (n > (hex ? int64_t{0xFFFFFFFF} : int64_t{0x7FFFFFFF} + (negative ? 1 : 0))) break;
  }
  // The first half catches words without digits: "$" gives position 2, just past its end.
  if (i == digits_start || i < word.size()) {
    error_position = static_cast<int32_t>(i < word.size() ? i + 1 : word.size() + 1);
    return;
  }
  // Hexadecimal words may give the full 32 bits, which wrap as a signed value.
  int64_t signed_value = negative ? -n : n;
  // $FFFFFFFF becomes -1.
  value = static_cast<int32_t>(static_cast<uint32_t>(signed_value));
}

void FuseState::InitFusesForDevice(const IsaDevice& device, RomByteRuns& runs) {
  runs.Clear();
  IdMode = kIdNone;
  for (uint16_t& word : ConfigWords) word = 0;
  // Words past the device's count stay 0, and a count above kMaxConfigWords is cut off.
  const uint8_t count = device.GetConfigWordCount();
  for (uint8_t i = 1; i <= count && i <= kMaxConfigWords; ++i)
    ConfigWords[i] = device.GetConfigWordMask(i);
  // A result above 0 means the part knows the keyword, so the call below cannot report it as
  // unknown and its status can be dropped.
  if (FuseIsSet("NOXINST", device) > 0) {
    std::string list = "NOXINST";
    IsaStatus ignored;
    ApplyFuses(list, device, ignored);
  }
  // These resets must follow the NOXINST list, because ApplyFuses sets FusesGiven.
  FusesGiven = false;
  SwapConfigBytes = false;
  RomTopWordFlag = false;
}

void FuseState::ApplyFuses(std::string& text, const IsaDevice& device, IsaStatus& status) {
  FusesGiven = true;
  std::string word;
  while (NextListWord(word, text)) {
    uint16_t mask = 0, value = 0, index = 0;
    // An empty word (",,") names no fuse, whatever the part's unnamed slots hold.
    if (!word.empty() && device.FindFuse(word, mask, value, index)) {
      // A fuse of a word outside 1..10 is accepted without an error but changes nothing. The two
      // parts of the sum share no bits, so no carry can reach other fuses.
      if (ValidWord(index))
        ConfigWords[index] = static_cast<uint16_t>((ConfigWords[index] & ~mask) + (value & mask));
    } else if (word == "SWAP") {
      // Reached only when the part has no fuse of this name, since the table is searched first.
      SwapConfigBytes = true;
    } else if (word == "PAR") {
      RomTopWordFlag = true;
    } else {
      // Each unknown word overwrites the one before, so the last is reported.
      status.code = kErrorUnknownFuse;
      status.tag = " \"" + word + "\"";
    }
  }
  if (!device.DeviceHasIcdSupport()) return;
  uint16_t mask = kDebugFallbackMask, value = kDebugFallbackValue, index = kDebugFallbackWord;
  // The fallback stays in force unless the part has DEBUG in a valid word. This step follows the
  // list, so in ICD mode it overrides a NODEBUG given there.
  if (FuseIsSet("DEBUG", device) >= 1) device.FindFuse("DEBUG", mask, value, index);
  if (!ValidWord(index)) return;
  // The debugger enable bit is active low.
  if (device.IsIcdMode())
    ConfigWords[index] &= static_cast<uint16_t>(~mask);
  else
    ConfigWords[index] |= value;
}

int32_t FuseState::FuseIsSet(std::string_view keyword, const IsaDevice& device) const {
  uint16_t mask = 0, value = 0, index = 0;
  if (keyword.empty() || !device.FindFuse(keyword, mask, value, index) || !ValidWord(index))
    return 0;
  return (ConfigWords[index] & mask) == (value & mask) ? 2 : 1;
}

// Keeps the low four hexadecimal digits: 0x1234 gives 1, 2, 3, 4 and 0x10000 gives four zeros.
void FuseState::SplitIdNumber(int32_t n) {
  IdWords[0] = static_cast<uint16_t>((n / 4096) % 16);
  IdWords[1] = static_cast<uint16_t>((n / 256) % 16);
  IdWords[2] = static_cast<uint16_t>((n / 16) % 16);
  IdWords[3] = static_cast<uint16_t>(n % 16);
}

void FuseState::ReadIdFile(const std::string& raw_name, const std::filesystem::path& base_folder,
                           IsaStatus& status) {
  // Mode and file name are set before the file is looked up, so they stay even when reading fails.
  IdMode = kIdFromFile;
  std::string name = raw_name;
  for (char& c : name)
    if (c == '\\') c = '/';
  IdFileName = name;
  std::filesystem::path path(name);
  if (path.is_relative() && !base_folder.empty()) path = base_folder / path;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    auto found = FindCaseInsensitive(path.parent_path(), path.filename().string());
    if (found) path = *found;
  }
  // Only a plain file is read, and only its start: a device or a pipe named here must not
  // stall the compile.
  std::optional<std::string> read = ReadNamedFileHead(path, kIdFileReadLimit);
  if (!read) {
    status.code = kErrorFileOpen;
    status.tag = name;
    return;
  }
  const std::string head = std::move(*read);
  const size_t begin = head.find_first_not_of(" \t\r\n\f\v");
  if (begin == std::string::npos) {
    status.code = kErrorNumberExpected;
    return;
  }
  const size_t end = head.find_first_of(" \t\r\n\f\v", begin);
  std::string token = head.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  int32_t n = 0, bad = 0;
  ParseIdNumber(token, n, bad);
  if (bad != 0) {
    status.code = kErrorNumberExpected;
    return;
  }
  // The ID words change only here, after each check has passed.
  SplitIdNumber(n);
}

void FuseState::ParseIdDirective(std::string& text, IsaStatus& status,
                                 const std::filesystem::path& base_folder) {
  // The file name is taken from the text as written: the list tokenizer would upper-case it
  // and drop its blanks, which names another file on a case-sensitive file system.
  std::string raw = text;
  TrimLeadingControls(raw);
  std::string word;
  // Blank text leaves the mode as it was.
  if (!NextListWord(word, text)) return;
  if (word == "CHECKSUM_PROGRAM") {
    IdMode = kIdChecksumProgram;
    return;
  }
  if (word == "CHECKSUM") {
    IdMode = kIdChecksum;
    return;
  }
  if (word.size() >= 2 && word.front() == '"' && word.back() == '"') {
    // The search starts past the opening quote, so close - 1 is the length of the name.
    size_t close = raw.find('"', 1);
    ReadIdFile(raw.substr(1, close == std::string::npos ? std::string::npos : close - 1),
               base_folder, status);
    return;
  }
  // A lone number is split into digits, but numbers in a list each fill a whole word: "0x1234"
  // gives 1, 2, 3, 4, while "0x1234,5" stores 0x1234 and 5.
  IdMode = kIdGiven;
  std::string rest = text;
  TrimLeadingControls(rest);
  int32_t n = 0, bad = 0;
  if (rest.empty()) {
    ParseIdNumber(word, n, bad);
    if (bad != 0)
      status.code = kErrorNumberExpected;
    else
      SplitIdNumber(n);
    return;
  }
  // The first word is already read. A bad number leaves its own ID word unchanged and the loop
  // goes on; a fifth number stays in TEXT.
  for (int k = 0; k < 4; ++k) {
    if (k > 0 && !NextListWord(word, text)) break;
    ParseIdNumber(word, n, bad);
    if (bad != 0)
      status.code = kErrorNumberExpected;
    else
      IdWords[k] = static_cast<uint16_t>(n);
  }
}

uint16_t FuseState::GetIdValue() const {
  return static_cast<uint16_t>(IdWords[0] * 4096u + IdWords[1] * 256u + IdWords[2] * 16u +
                               IdWords[3]);
}

}  // namespace jx::codegen
