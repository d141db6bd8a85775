/*
 * Keeps the values of a form as one flat list of items and checks what the user types before it
 * goes in. A form is filled with Clear and the Add calls in display order, and an item's position
 * in the list is the index the setters take. Numbers, choice indexes and booleans share one
 * numeric field, while texts have their own. Typed input goes through SetValueText and comes back
 * out through ValueText, so the display follows the stored value, clamped or not.
 */
#include "devsmith/ds_grid.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "devicedb/jx_devdb_report.h"
#include "devsmith/ds_ui.h"

namespace jx::devsmith {

namespace {

// Upper-case digits without a prefix. The longest result is 16 digits, which the buffer holds with
// room to spare.
std::string HexText(int64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
  return buf;
}

// Digits of BASE only, false for anything else; a value past 2^40 is held there (it lies
// outside every item's range all the same).
bool ParseDigits(std::string_view text, int base, int64_t& out) {
  // An item left blank ends up here as an empty text and is refused, not read as 0.
  if (text.empty()) return false;
  constexpr int64_t kCeiling = int64_t{1} << 40;
  int64_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    if (d >= base) return false;
    // Holding v at 2^40 in each round keeps the next multiplication, at most 2^40 * 16 + 15, far
    // from overflowing, however many digits were typed.
    v = std::min(kCeiling, v * base + d);
  }
  out = v;
  return true;
}

// The result points into the caller's text and lives no longer than that.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

// There is always at least one part: an empty list gives one empty entry, and "a|" gives "a" and
// an empty one. AddChoice relies on this for its fallback to entry 0.
std::vector<std::string> SplitList(std::string_view list) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t bar = list.find('|', start);
    out.emplace_back(list.substr(start, bar == std::string_view::npos ? list.npos : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return out;
}

void InspectorGrid::Clear() {
  items_.clear();
  category_ = -1;
}

int InspectorGrid::Add(GridItem item) {
  // The parent is fixed at the moment of adding, so the order of the AddCategory, Add and
  // EndCategory calls decides the tree.
  item.category = category_;
  items_.push_back(std::move(item));
  return static_cast<int>(items_.size()) - 1;
}

void InspectorGrid::AddCategory(std::string_view caption) {
  GridItem item;
  item.kind = GridItemKind::kCategory;
  item.caption = caption;
  // Reset first, so that the new category lands at the top level and not inside the one before it;
  // categories do not nest.
  category_ = -1;
  category_ = Add(std::move(item));
}

void InspectorGrid::EndCategory() { category_ = -1; }

// The starting value is stored as given, even outside MIN to MAX; the range is applied when a
// number is typed.
void InspectorGrid::AddInteger(std::string_view caption, int64_t value, int64_t min, int64_t max, bool hex) {
  GridItem item;
  item.kind = GridItemKind::kInteger;
  item.caption = caption;
  item.value = value;
  item.min = min;
  item.max = max;
  item.hex = hex;
  Add(std::move(item));
}

void InspectorGrid::AddString(std::string_view caption, std::string_view text, int max_length) {
  GridItem item;
  item.kind = GridItemKind::kText;
  item.caption = caption;
  item.text = text;
  item.max_length = max_length;
  Add(std::move(item));
}

void InspectorGrid::AddChoice(std::string_view caption, int index, std::string_view list) {
  GridItem item;
  item.kind = GridItemKind::kChoice;
  item.caption = caption;
  item.choices = SplitList(list);
  item.value = index >= 0 && index < static_cast<int>(item.choices.size()) ? index : 0;
  Add(std::move(item));
}

void InspectorGrid::AddBoolean(std::string_view caption, bool value) {
  GridItem item;
  item.kind = GridItemKind::kBoolean;
  item.caption = caption;
  item.value = value ? 1 : 0;
  Add(std::move(item));
}

int InspectorGrid::Find(std::string_view caption) const {
  // Categories are skipped, so one may carry the same caption as an item. Among items with equal
  // captions the first wins, and a later one can be reached by index alone.
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].kind != GridItemKind::kCategory && items_[i].caption == caption) return static_cast<int>(i);
  return -1;
}

// The pointer leads into items_ and is good only until the list is next changed.
const GridItem* InspectorGrid::Lookup(std::string_view caption) const {
  const int i = Find(caption);
  if (i >= 0) return &items_[i];
  if (ui_) ui_->Show("Internal error", BoxIcon::kError);
  return nullptr;
}

// The kind is not checked: for a choice this gives the index, and for a boolean 0 or 1.
int64_t InspectorGrid::GetInteger(std::string_view caption) const {
  const GridItem* item = Lookup(caption);
  return item ? item->value : 0;
}

std::string InspectorGrid::GetString(std::string_view caption) const {
  const GridItem* item = Lookup(caption);
  return item ? item->text : std::string();
}

int InspectorGrid::GetChoice(std::string_view caption) const {
  const GridItem* item = Lookup(caption);
  return item ? static_cast<int>(item->value) : 0;
}

bool InspectorGrid::GetBoolean(std::string_view caption) const {
  const GridItem* item = Lookup(caption);
  return item && item->value != 0;
}

std::string InspectorGrid::ValueText(int index) const {
  if (index < 0 || index >= static_cast<int>(items_.size())) return "";
  const GridItem& item = items_[index];
  switch (item.kind) {
    case GridItemKind::kCategory: return "";
    case GridItemKind::kInteger: return item.hex ? HexText(item.value) : std::to_string(item.value);
    case GridItemKind::kText: return item.text;
    case GridItemKind::kChoice:
      return item.value >= 0 && item.value < static_cast<int64_t>(item.choices.size()) ? item.choices[item.value] : "";
    case GridItemKind::kBoolean: return item.value ? "True" : "False";
  }
  return "";
}

std::string InspectorGrid::RangeText(int index) const {
  // A bad index throws here, unlike in ValueText, which returns an empty text.
  const GridItem& item = items_.at(index);
  if (item.hex) return HexText(item.min) + " to " + HexText(item.max) + " (hexadecimal)";
  return std::to_string(item.min) + " to " + std::to_string(item.max);
}

bool InspectorGrid::SetValueText(int index, std::string_view typed, std::string* error, std::string* clamped) {
  // Emptied on every call, so a caller can tell by an empty string that nothing was clamped.
  if (clamped) clamped->clear();
  if (index < 0 || index >= static_cast<int>(items_.size())) return Fail(error, "Internal error");
  GridItem& item = items_[index];
  if (item.kind == GridItemKind::kText) {
    // Texts are measured as typed, in bytes and with their blanks; trimming is for numbers.
    if (static_cast<int>(typed.size()) > item.max_length)
      return Fail(error, item.caption + " takes at most " + std::to_string(item.max_length) + " characters.");
    // The unsigned type matters: bytes from 0x80 up, such as Latin-1 letters, would be negative as
    // a signed char and be refused as control characters.
    for (unsigned char c : typed)
      if (c < 0x20 || c == 0x7F) return Fail(error, item.caption + " cannot hold control characters.");
    item.text = typed;
    return true;
  }
  if (item.kind != GridItemKind::kInteger) return Fail(error, item.caption + " is not typed in.");
  std::string_view text = Trim(typed);
  int base = 10;
  if (item.hex) {
    base = 16;
    // More than two characters are required, so "0x1F" becomes "1F" while a bare "0x" keeps its x
    // and is refused as no number.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  }
  // A decimal number may be negative (below every range: it is taken as the least value).
  const bool negative = !item.hex && text.size() > 1 && text[0] == '-';
  // A lone "-" keeps its sign and fails as a digit, and so does any minus in a hexadecimal item.
  if (negative) text.remove_prefix(1);
  int64_t v = 0;
  if (!ParseDigits(text, base, v))
    return Fail(error, "\"" + std::string(typed) + "\" is not a " + (item.hex ? "hexadecimal " : "") + "number: " +
                           item.caption + " must be " + RangeText(index) + ".");
  if (negative) v = -v;
  // With a range of 0 to 99, -5 is taken as 0 and 150 as 99. The result is still true, and CLAMPED
  // alone tells the caller.
  if (v < item.min || v > item.max) {
    const int64_t taken = v < item.min ? item.min : item.max;
    if (clamped)
      *clamped = item.caption + " must be " + RangeText(index) + ": " + std::string(Trim(typed)) + " is taken as " +
                 (item.hex ? HexText(taken) : std::to_string(taken)) + ".";
    v = taken;
  }
  item.value = v;
  return true;
}

// An index outside the list is refused here and the old choice stays, whereas AddChoice falls back
// to entry 0.
bool InspectorGrid::SetChoice(int index, int choice) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return false;
  GridItem& item = items_[index];
  if (item.kind != GridItemKind::kChoice || choice < 0 || choice >= static_cast<int>(item.choices.size()))
    return false;
  item.value = choice;
  return true;
}

bool InspectorGrid::SetBoolean(int index, bool value) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return false;
  GridItem& item = items_[index];
  if (item.kind != GridItemKind::kBoolean) return false;
  item.value = value ? 1 : 0;
  return true;
}

std::string CutNameText(std::string_view what, size_t max, size_t typed, std::string_view kept) {
  return std::string(what) + " has at most " + std::to_string(max) + " characters: the " + std::to_string(typed) +
         " typed are taken as " + std::string(kept) + ".";
}

}  // namespace jx::devsmith
