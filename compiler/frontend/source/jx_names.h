// The interned-name table: every identifier's name id is its index (from 1). Each name has a
// flag: 0 plain, 1 a macro first seen in its #DEFINE, 2 a macro over a name that existed
// before. With #CASE off names are kept and found in upper case; with #CASE on exactly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace jx::fe {

inline constexpr uint8_t kPlainName = 0;
inline constexpr uint8_t kMacroNewName = 1;
inline constexpr uint8_t kMacroOverName = 2;

// The text a hidden (undefined flag-1 macro) name is given; it is never found again.
inline constexpr std::string_view kHiddenName = "~~";

class NameTable {
 public:
  // The name id of TEXT, or 0. With #CASE off the text is compared in upper case; with #CASE
  // on and LOWER_CASE set it is first put in lower case.
  uint16_t LookupName(bool lower_case, std::string_view text) const;
  // LookupName, else appends TEXT (upper-cased with #CASE off) as a new plain name.
  uint16_t InternName(std::string_view text);

  uint16_t Count() const { return static_cast<uint16_t>(texts_.size()); }
  bool Valid(uint16_t id) const { return id >= 1 && id <= texts_.size(); }
  const std::string& Text(uint16_t id) const { return texts_[id - 1]; }
  // "??" + id for an id out of range.
  std::string NameText(uint16_t id) const;
  uint8_t Flag(uint16_t id) const { return Valid(id) ? flags_[id - 1] : 0; }
  void SetFlag(uint16_t id, uint8_t flag) {
    if (Valid(id)) flags_[id - 1] = flag;
  }
  bool IsMacro(uint16_t id) const { return Flag(id) == kMacroNewName || Flag(id) == kMacroOverName; }

  // Hides a name: its text becomes "~~" and it is no longer found.
  void Hide(uint16_t id);
  // #CASE: from now on names compare exactly; every name from id 2 on, except those in
  // [2, keep_upto] other than GETENV_ID, and those empty or starting with '_', is lower-cased.
  void SwitchCaseOn(uint16_t keep_upto, uint16_t getenv_id);
  bool CaseSensitive() const { return case_on_; }

  // Marks the names interned so far as the predefined ones.
  void MarkPredefinedNames() { predefined_count_ = Count(); }
  uint16_t PredefinedCount() const { return predefined_count_; }

  // Overflow guard: the ids are 16-bit.
  bool Full() const { return texts_.size() >= 0xFFFE; }

 private:
  std::string Key(bool lower_case, std::string_view text) const;
  void Rehash();

  std::vector<std::string> texts_;
  std::vector<uint8_t> flags_;
  std::unordered_map<std::string, uint16_t> index_;
  bool case_on_ = false;
  uint16_t predefined_count_ = 0;
};

}  // namespace jx::fe
