// The numeric edit field of the device editor without a toolkit: a fixed-format number whose
// text keeps its shape under typing ("0.00" with two decimals), a caret and a selection, and a
// range that is checked when the field loses the focus.
#pragma once

#include <string>
#include <string_view>

namespace jx::devsmith {

class NumericEditModel {
 public:
  static constexpr const char* kVersion = "1.00.01";
  static constexpr char kBackspace = '\b';

  NumericEditModel();

  // Digits after the separator, held to 0-9; changing it reformats the text.
  void SetDecimals(int decimals);
  int Decimals() const { return decimals_; }
  void SetRange(double min, double max) { min_ = min, max_ = max; }
  double MinValue() const { return min_; }
  double MaxValue() const { return max_; }
  // No range check when the limits are equal.
  bool InRange() const;

  double Value() const;
  // Writes the number in the display format ("0" or "0." and Decimals zeros).
  void SetValue(double value);

  const std::string& Text() const { return text_; }
  int Caret() const { return caret_; }
  int SelectionStart() const { return sel_start_; }
  int SelectionLength() const { return sel_length_; }
  // Places the caret (and clears the selection); the caret never stands before a leading '-'.
  void SetCaret(int position);
  // Selects LENGTH characters from START; the caret goes to the selection's end.
  void Select(int start, int length);
  void SelectAll() { Select(0, static_cast<int>(text_.size())); }

  // A typed character: digits, '-', the separator '.', kBackspace; others are ignored.
  void KeyChar(char c);
  // The Delete key.
  void KeyDelete();
  // The selection's text, removed from the field (nothing while read-only).
  std::string Cut();
  // Deletes the selection, then types each character of TEXT.
  void Paste(std::string_view text);

  // The text for a value in the display format of DECIMALS.
  static std::string Format(double value, int decimals);

 private:
  int SeparatorPos() const;  // -1 without decimals
  int IntStart() const { return !text_.empty() && text_[0] == '-' ? 1 : 0; }
  int IntEnd() const;
  // Deletes the character at I as the format allows; returns where the caret goes.
  int DeleteAt(int i);
  void DeleteSelection();
  void FixCaret();

  std::string text_;
  int caret_ = 0;
  int sel_start_ = 0;
  int sel_length_ = 0;
  int decimals_ = 2;
  double min_ = 0, max_ = 0;
};

}  // namespace jx::devsmith
