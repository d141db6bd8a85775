/*
 * Numbers identifier names so that the rest of the watch code can compare small integers, and
 * hangs the macro replacements on those numbers. Add and DefineMacro append to the name and mark
 * vectors in step, and Find goes through a hash of normalised keys. A number stays valid until
 * Reset, because names are never removed or moved; switching the case rule rebuilds the hash and
 * leaves the numbers alone.
 */
#include "watch/tw_spellings.h"

#include <algorithm>
#include <cctype>

namespace jx::watch {

void TargetOptions::Apply(const uint8_t options[5]) {
  case_sensitive = options[0] == 1;
  pointer_bits = options[1];
  short_token = options[2];
  int_token = options[3];
  long_token = options[4];
}

void Spellings::Reset() {
  names_.assign(1, std::string());
  marks_.assign(1, 0);
  // B to Q are sixteen letters, so these names fill entries 1 to 16 and the first added name
  // becomes 17.
  for (char letter = 'B'; letter <= 'Q'; ++letter) {
    names_.push_back(std::string("@#$%") + letter);
    marks_.push_back(0);
  }
  macros_.clear();
  macro_index_.clear();
  Reindex();
}

std::string Spellings::Key(std::string_view name) const {
  std::string key(name.substr(0, kMaxNameLength));
  if (!case_sensitive_)
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

void Spellings::Reindex() {
  index_.clear();
  // A key already present is kept, so when two names differ only in case and case is ignored, the
  // lower number wins.
  for (size_t i = 1; i < names_.size(); ++i) index_.emplace(Key(names_[i]), static_cast<uint16_t>(i));
}

void Spellings::SetCaseSensitive(bool on) {
  if (on == case_sensitive_) return;
  case_sensitive_ = on;
  Reindex();
}

bool Spellings::Equal(std::string_view a, std::string_view b) const {
  // Compares full lengths, whereas Find looks at the first 32 characters.
  if (a.size() != b.size()) return false;
  if (case_sensitive_) return a == b;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

uint16_t Spellings::Find(std::string_view name) const {
  if (name == "??32767") return 0;
  auto it = index_.find(Key(name));
  return it == index_.end() ? 0 : it->second;
}

uint16_t Spellings::Add(std::string_view name) {
  const size_t dot = name.find('.');
  if (dot != std::string_view::npos) name = name.substr(dot + 1);
  name = name.substr(0, kMaxNameLength);
  if (uint16_t n = Find(name)) return n;
  // The limit of 17000 also keeps each index within 16 bits.
  if (Count() >= kMaxSpellings) return 0;
  names_.emplace_back(name);
  marks_.push_back(0);
  const auto n = static_cast<uint16_t>(names_.size() - 1);
  index_.emplace(Key(name), n);
  return n;
}

std::string Spellings::Name(uint32_t n) const {
  if (n >= 1 && n < names_.size()) return names_[n];
  return "??" + std::to_string(n);
}

void Spellings::DefineMacro(std::string_view text) {
  const size_t blank = text.find(' ');
  const std::string_view name = text.substr(0, blank);
  // Must be asked before Add, which would make the name exist in either case.
  const bool existed = Find(name) != 0;
  const uint16_t n = Add(name);
  if (n == 0) return;
  if (marks_[n] == 0) marks_[n] = existed ? 2 : 1;
  if (blank == std::string_view::npos) return;
  std::string replacement(text.substr(blank + 1));
  if (replacement.empty()) return;
  if (replacement[0] != '(') {
    replacement.erase(0, replacement.find_first_not_of(' '));
    if (replacement.empty()) return;
    // A parenthesis directly after the single separating blank opens a parameter list. With more
    // blanks it belongs to the replacement, so one blank is kept as the mark: "N  (1)" stores "
    // (1)", while "N (x) x" stores "(x) x".
    if (replacement[0] == '(') replacement.insert(replacement.begin(), ' ');
  }
  auto it = macro_index_.find(n);
  if (it != macro_index_.end()) {
    macros_[it->second].replacement = std::move(replacement);
  } else if (macros_.size() < kMaxMacros) {
    macro_index_[n] = macros_.size();
    macros_.push_back({n, std::move(replacement)});
  } else {
    // When the table is full the last slot is reused. Its old name must leave the index before the
    // slot is overwritten; that name keeps its mark, so IsMacro still holds while FindMacro gives
    // null.
    macro_index_.erase(macros_.back().name);
    macro_index_[n] = macros_.size() - 1;
    macros_.back() = {n, std::move(replacement)};
  }
}

// The pointer leads into the macro vector and may dangle after the next DefineMacro or Reset.
const Macro* Spellings::FindMacro(uint16_t n) const {
  auto it = macro_index_.find(n);
  return it == macro_index_.end() ? nullptr : &macros_[it->second];
}

void Spellings::ListDefines(TextOut& out) const {
  for (const Macro& m : macros_) {
    out.AppendText("#define " + Name(m.name) + "  " + m.replacement);
    out.EndItem();
  }
}

}  // namespace jx::watch
