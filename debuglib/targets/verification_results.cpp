/*
 * Keeps verification differences in four lists, one for each kind, and formats them as text when
 * the host asks. Add fills the lists during a verification, and GetText reads them without
 * emptying them, so Clear has to separate one run from the next. The fuse names in the report come
 * from the device record and name table set beforehand.
 */
#include "debuglib/targets/verification_results.h"

#include <cstdio>
#include <utility>

#include "debuglib/targets/fuse_info.h"

namespace jx::dbg {
namespace {

constexpr const char* kLineEnd = "\r\n";

// The width is a minimum: 0x12345 at width 4 prints all five digits.
std::string HexField(int value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", width, static_cast<unsigned>(value));
  return text;
}

// Kind indexes both width tables. A program word at 0x10 that read 0 instead of 0x3FFF gives the
// fields 0010, 0000 and 3FFF, the read value before the expected one.
std::string ProblemLine(const TRecordedProblem& p) {
  // Minimum widths of the address and of the values, by kind.
  static constexpr int kAddressWidth[4] = {4, 8, 4, 8};
  static constexpr int kValueWidth[4] = {2, 2, 4, 2};
  return HexField(p.Address, kAddressWidth[p.Kind]) + "\t" + HexField(p.Actual, kValueWidth[p.Kind]) + "\t" +
         HexField(p.Expected, kValueWidth[p.Kind]) + "\t" + kLineEnd;
}

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string BlanksToTabs(std::string s) {
  for (char& c : s) {
    if (c == ' ') c = '\t';
  }
  return s;
}

}  // namespace

void TVerificationResults::Add(int address, int expected, uint8_t kind, int actual) {
  // Keeps the index within the four lists here and within the width tables of ProblemLine.
  if (kind > 3) return;
  lists_[kind].push_back({address, expected, actual, kind});
}

void TVerificationResults::SetDeviceRecord(const TDeviceRecord& rec, std::string name_table) {
  record_ = rec;
  name_table_ = std::move(name_table);
}

void TVerificationResults::Clear() {
  for (auto& list : lists_) list.clear();
}

std::string TVerificationResults::GetText() const {
  if (lists_[0].empty() && lists_[1].empty() && lists_[2].empty() && lists_[3].empty()) return {};
  std::string text;
  for (const auto* list : {&lists_[1], &lists_[2]}) {
    for (const TRecordedProblem& p : *list) text += ProblemLine(p);
  }
  text += kLineEnd;
  for (const TRecordedProblem& p : lists_[0]) text += ProblemLine(p);
  text += kLineEnd;
  const auto& config = lists_[3];
  size_t i = 0;
  // The word number comes from the position in the list, not from the address, so bytes must have
  // been added low then high, starting with the first word.
  for (uint8_t word = 1; i + 1 < config.size(); i += 2, ++word) {
    const TRecordedProblem& low = config[i];
    const TRecordedProblem& high = config[i + 1];
    text += ProblemLine(low);
    text += ProblemLine(high);
    // A low byte of 0x3F and a high byte of 0x20 make the word 0x203F.
    const auto read = static_cast<uint16_t>((high.Actual & 0xFF) << 8 | (low.Actual & 0xFF));
    const auto expected = static_cast<uint16_t>((high.Expected & 0xFF) << 8 | (low.Expected & 0xFF));
    // Trimming goes first, so that blanks at the ends do not turn into empty tab columns.
    text += BlanksToTabs(Trim(DecodeFuseNames(record_, name_table_, word, read))) + kLineEnd;
    text += BlanksToTabs(Trim(DecodeFuseNames(record_, name_table_, word, expected))) + kLineEnd;
  }
  // A byte without a partner (three-byte configuration words) still shows, without names.
  if (i < config.size()) text += ProblemLine(config[i]);
  return text;
}

}  // namespace jx::dbg
