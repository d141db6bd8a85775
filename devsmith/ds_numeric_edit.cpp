/*
 * Keeps a number as text in a fixed format and edits it key by key, so that it stays a valid
 * number with the set count of decimals. Typing, deleting and pasting all come down to KeyChar and
 * DeleteAt, which treat the part before the separator as growing and shrinking and the decimals as
 * fixed places. Value parses the text afresh on each call, so the text is the only copy of the
 * number.
 */
#include "devsmith/ds_numeric_edit.h"

#include <cstdio>
#include <cstdlib>

namespace jx::devsmith {

NumericEditModel::NumericEditModel() { text_ = Format(0, decimals_); }

std::string NumericEditModel::Format(double value, int decimals) {
  if (value == 0) value = 0;  // no "-0"
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

void NumericEditModel::SetDecimals(int decimals) {
  decimals_ = decimals < 0 ? 0 : decimals > 9 ? 9 : decimals;
  const double v = Value();
  // The number goes through the text, so dropped decimals are lost: "1.26" becomes "1.3" with one
  // decimal, and "1.30" when set back to two.
  text_ = Format(v, decimals_);
  SetCaret(caret_);
}

bool NumericEditModel::InRange() const {
  if (min_ == max_) return true;
  const double v = Value();
  return v >= min_ && v <= max_;
}

double NumericEditModel::Value() const { return std::strtod(text_.c_str(), nullptr); }

void NumericEditModel::SetValue(double value) {
  text_ = Format(value, decimals_);
  SetCaret(caret_);
}

int NumericEditModel::SeparatorPos() const {
  if (decimals_ == 0) return -1;
  const size_t p = text_.find('.');
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int NumericEditModel::IntEnd() const {
  const int sep = SeparatorPos();
  return sep >= 0 ? sep : static_cast<int>(text_.size());
}

void NumericEditModel::FixCaret() {
  const int size = static_cast<int>(text_.size());
  if (caret_ > size) caret_ = size;
  if (caret_ < IntStart()) caret_ = IntStart();
}

void NumericEditModel::SetCaret(int position) {
  caret_ = position < 0 ? 0 : position;
  sel_start_ = 0;
  sel_length_ = 0;
  FixCaret();
}

void NumericEditModel::Select(int start, int length) {
  const int size = static_cast<int>(text_.size());
  if (start < 0) start = 0;
  if (start > size) start = size;
  if (length < 0) length = 0;
  if (start + length > size) length = size - start;
  sel_start_ = start;
  sel_length_ = length;
  caret_ = start + length;
}

int NumericEditModel::DeleteAt(int i) {
  const int sep = SeparatorPos();
  if (i < 0 || i >= static_cast<int>(text_.size())) return caret_;
  // Returning the separator's own position lets Backspace step left over it.
  if (i == sep) return i;  // the separator is never deleted
  if (sep >= 0 && i > sep) {
    // Later decimals move left; the last place becomes 0.
    text_.erase(i, 1);
    // Deleting the 2 in "1.25" gives "1.50".
    text_.push_back('0');
    return i;
  }
  text_.erase(i, 1);
  // The integer part is never left empty: deleting the 5 of "5.00" gives "0.00", and that of
  // "-5.00" gives "-0.00".
  if (IntStart() == IntEnd()) text_.insert(IntStart(), 1, '0');
  return i;
}

void NumericEditModel::DeleteSelection() {
  if (sel_length_ == 0) return;
  const int start = sel_start_;
  // Going from the end keeps the positions still to be handled valid. With all of "12.34" selected
  // the text goes through "12.30", "12.00", "12.00" (separator kept) and "1.00" to "0.00".
  for (int i = sel_start_ + sel_length_ - 1; i >= start; --i) {
    // A deleted sign shifts the rest left, so later characters stay where they were relative to it.
    DeleteAt(i);
  }
  sel_length_ = 0;
  caret_ = start;
  FixCaret();
}

void NumericEditModel::KeyChar(char c) {
  const bool digit = c >= '0' && c <= '9';
  if (c == '.') {
    sel_length_ = 0;
    const int sep = SeparatorPos();
    // The separator is already in the text, so typing it only moves the caret to the first
    // decimal. Without decimals the caret stays put.
    if (sep >= 0) caret_ = sep + 1;
    FixCaret();
    return;
  }
  if (!digit && c != '-' && c != kBackspace) return;
  if (sel_length_ > 0) {
    DeleteSelection();
    // Backspace has done its work by removing the selection; a digit or sign goes on to be typed
    // in its place.
    if (c == kBackspace) return;
  }
  if (c == kBackspace) {
    if (caret_ > 0) caret_ = DeleteAt(caret_ - 1);
    FixCaret();
    return;
  }
  if (c == '-') {
    // The minus key toggles the sign wherever the caret stands, and the caret moves along with its
    // character.
    if (IntStart() == 1) {
      text_.erase(0, 1);
      caret_ = caret_ > 0 ? caret_ - 1 : 0;
    } else {
      text_.insert(0, 1, '-');
      ++caret_;
    }
    FixCaret();
    return;
  }
  // A digit.
  const int size = static_cast<int>(text_.size());
  // All decimal places are filled, so a digit typed after the last one is dropped.
  if (decimals_ > 0 && caret_ >= size) return;
  const int start = IntStart(), end = IntEnd();
  // A lone zero is replaced, a digit at the end of the integer part is inserted, and anywhere else
  // it overwrites. From "0.00" with the caret at 0, typing 5 and 7 gives "5.00" and "57.00"; after
  // a separator key, 4 gives "57.40".
  if (caret_ <= end && end - start == 1 && text_[start] == '0') {
    text_[start] = c;
    caret_ = start + 1;
  } else if (caret_ == end) {
    text_.insert(caret_, 1, c);
    ++caret_;
  } else if (caret_ < size) {
    text_[caret_] = c;
    ++caret_;
  }
  FixCaret();
}

void NumericEditModel::KeyDelete() {
  if (sel_length_ > 0) {
    DeleteSelection();
    return;
  }
  if (caret_ >= static_cast<int>(text_.size())) return;
  // The separator can't be deleted, so the Delete key steps over it and the next press reaches the
  // first decimal.
  if (caret_ == SeparatorPos()) {
    ++caret_;
    return;
  }
  caret_ = DeleteAt(caret_);
  FixCaret();
}

std::string NumericEditModel::Cut() {
  if (sel_length_ == 0) return "";
  // Copied before the deletion, so the cut text can contain a separator that stays in the field.
  std::string cut = text_.substr(sel_start_, sel_length_);
  DeleteSelection();
  return cut;
}

void NumericEditModel::Paste(std::string_view text) {
  DeleteSelection();
  // Pasting "12.5" into "0.00" at the start passes through "1.00" and "12.00", jumps the separator
  // and ends as "12.50". Characters that KeyChar ignores, such as spaces, drop out.
  for (char c : text) KeyChar(c);
}

}  // namespace jx::devsmith
