// The inspector grid of the device editor's forms, without a toolkit: items in categories, each
// with a caption and a value of one kind, filled and read by caption. A typed value is checked
// before it is taken: a number outside the item's range is clamped to the range, so the item
// shows what will be saved; a text that is not a number and a text longer than the item allows
// are refused with a message, and the item keeps its value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jx::devsmith {

class DevsmithUi;

enum class GridItemKind { kCategory, kInteger, kText, kChoice, kBoolean };

struct GridItem {
  GridItemKind kind = GridItemKind::kCategory;
  std::string caption;
  int category = -1;             // index of the category item it belongs to, -1 at top level
  int64_t value = 0;             // integer; choice index; boolean 0/1
  int64_t min = 0, max = 0;      // integer range
  bool hex = false;              // integer shown and typed in hexadecimal
  std::string text;              // text item
  int max_length = 0;            // text item
  std::vector<std::string> choices;
};

class InspectorGrid {
 public:
  // UI shows "Internal error" for a caption no item has (may be null in tests of the grid).
  explicit InspectorGrid(DevsmithUi* ui = nullptr) : ui_(ui) {}

  void Clear();
  // Later items become children of this category until EndCategory.
  void AddCategory(std::string_view caption);
  void EndCategory();
  void AddInteger(std::string_view caption, int64_t value, int64_t min, int64_t max, bool hex);
  void AddString(std::string_view caption, std::string_view text, int max_length);
  // The selected entry is INDEX when it is below the number of entries, else entry 0.
  void AddChoice(std::string_view caption, int index, std::string_view list);
  void AddBoolean(std::string_view caption, bool value);

  // The value of the first item with exactly this caption. When there is none: "Internal
  // error" is shown and 0, an empty text or false is the result.
  int64_t GetInteger(std::string_view caption) const;
  std::string GetString(std::string_view caption) const;
  int GetChoice(std::string_view caption) const;
  bool GetBoolean(std::string_view caption) const;
  // Index of the first item with this caption, -1 when none.
  int Find(std::string_view caption) const;
  bool Has(std::string_view caption) const { return Find(caption) >= 0; }

  const std::vector<GridItem>& Items() const { return items_; }
  // The value as the grid shows it: decimal or upper-case hexadecimal digits, the text, the
  // choice's entry, "True"/"False".
  std::string ValueText(int index) const;

  // Takes a typed value for an integer or text item (integers: decimal digits, or hexadecimal
  // digits for a hexadecimal item, "0x" allowed). A number outside the range is taken as the
  // nearest end of the range, and CLAMPED (when given) says so. Refused (false, ERROR says why,
  // nothing changed) when it is no number or too long.
  bool SetValueText(int index, std::string_view text, std::string* error, std::string* clamped = nullptr);
  bool SetChoice(int index, int choice);
  bool SetBoolean(int index, bool value);

  // The range of an integer item as the grid writes it ("0 to 255", "0 to FF hexadecimal").
  std::string RangeText(int index) const;

 private:
  const GridItem* Lookup(std::string_view caption) const;
  int Add(GridItem item);

  DevsmithUi* ui_;
  std::vector<GridItem> items_;
  int category_ = -1;
};

// The '|'-separated parts of a list ("a||b" has an empty middle entry).
std::vector<std::string> SplitList(std::string_view list);

// The message for a name cut to what its field holds, as the grid says of a number taken as the
// end of its range: "<WHAT> has at most <MAX> characters: the <n> typed are taken as <KEPT>."
std::string CutNameText(std::string_view what, size_t max, size_t typed, std::string_view kept);

}  // namespace jx::devsmith
