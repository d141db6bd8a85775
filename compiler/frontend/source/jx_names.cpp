/*
 * Gives each distinct spelling a 16-bit id and finds the id again through a hash index. Key brings
 * a text to the form in use, upper case until SwitchCaseOn, so that searching and interning agree.
 * Hide and SwitchCaseOn change stored texts but not ids, and must keep the index in step with
 * them.
 */
#include "compiler/frontend/source/jx_names.h"

#include <utility>

#include "common/paths/jx_paths.h"

namespace jx::fe {

std::string NameTable::Key(bool lower_case, std::string_view text) const {
  if (!case_on_) return ToUpperAscii(text);
  return lower_case ? ToLowerAscii(text) : std::string(text);
}

uint16_t NameTable::LookupName(bool lower_case, std::string_view text) const {
  auto it = index_.find(Key(lower_case, text));
  return it == index_.end() ? 0 : it->second;
}

uint16_t NameTable::InternName(std::string_view text) {
  std::string key = Key(false, text);
  auto it = index_.find(key);
  if (it != index_.end()) return it->second;
  // Tested after the search, so a known name is still found when the table is full; 0 means a new
  // one could not be added.
  if (Full()) return 0;
  texts_.push_back(key);
  flags_.push_back(kPlainName);
  uint16_t id = Count();
  if (key != kHiddenName) index_.emplace(std::move(key), id);
  return id;
}

std::string NameTable::NameText(uint16_t id) const {
  if (!Valid(id)) return "??" + std::to_string(id);
  return texts_[id - 1];
}

void NameTable::Hide(uint16_t id) {
  if (!Valid(id)) return;
  auto it = index_.find(texts_[id - 1]);
  // The index entry goes before the text is overwritten, because the old text is its key.
  if (it != index_.end() && it->second == id) index_.erase(it);
  texts_[id - 1] = std::string(kHiddenName);
}

void NameTable::SwitchCaseOn(uint16_t keep_upto, uint16_t getenv_id) {
  case_on_ = true;
  for (uint16_t id = 2; id <= Count(); ++id) {
    std::string& text = texts_[id - 1];
    if (text.empty() || text[0] == '_' || text == kHiddenName) continue;
    if (id <= keep_upto && id != getenv_id) continue;
    text = ToLowerAscii(text);
  }
  Rehash();
}

void NameTable::Rehash() {
  index_.clear();
  for (uint16_t id = 1; id <= Count(); ++id) {
    const std::string& text = texts_[id - 1];
    if (text == kHiddenName) continue;
    index_.emplace(text, id);  // the first of equal spellings wins
  }
}

}  // namespace jx::fe
