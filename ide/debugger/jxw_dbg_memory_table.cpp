/*
 * Maps the cells of a byte table to target addresses and maintains the current and previous values
 * behind them. Headings, row addresses and cell addresses all derive from one bytes-per-row
 * setting, which FitWidth switches between 8 and 16, while Resize sets how many bytes exist.
 * ParseHexByte stands apart and touches no table.
 */
#include "ide/debugger/jxw_dbg_memory_table.h"

#include <algorithm>
#include <cstdio>

namespace jx::ide {

std::string MemoryTable::Heading(int column) const {
  static const char kDigits[] = "0123456789ABCDEF";
  if (column < 1 || column > bytes_per_row_) return {};
  const int low = column - 1;
  if (bytes_per_row_ == 16) return std::string(1, kDigits[low]);
  // Rows start at multiples of 8, so column 3 holds addresses ending in 2 or A: "2/A".
  return std::string(1, kDigits[low]) + "/" + kDigits[low + 8];
}

std::string MemoryTable::RowAddress(int row) const {
  if (row < 1) return {};
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", address_digits_, static_cast<unsigned>((row - 1) * bytes_per_row_));
  return text;
}

int MemoryTable::AddressAt(int row, int column) const {
  if (row < 1 || column < 1 || column > bytes_per_row_) return -1;
  const int address = (row - 1) * bytes_per_row_ + (column - 1);
  // The last row may be partial: with 20 bytes at 8 a row, row 3 column 5 gives 20, hence -1.
  return address < Size() ? address : -1;
}

bool MemoryTable::FitWidth(int width) {
  const int want = width >= kWideWidth ? 16 : 8;
  if (want == bytes_per_row_) return false;
  bytes_per_row_ = want;
  // Called after the new width is stored, so a handler reading RowCount() sees the new layout.
  if (on_layout_changed) on_layout_changed();
  return true;
}

void MemoryTable::Resize(int size) {
  const size_t n = size > 0 ? static_cast<size_t>(size) : 0;
  values_.assign(n, 0);
  previous_.assign(n, 0);
  if (on_layout_changed) on_layout_changed();
}

void MemoryTable::Failed(MemoryTarget& target, const std::string& message) {
  // Set before the repaint, so a handler reading ErrorText() gets this message.
  error_text_ = message;
  ValuesChanged();
  target.ReportError(message);
}

void MemoryTable::Zero() {
  std::fill(values_.begin(), values_.end(), 0);
  std::fill(previous_.begin(), previous_.end(), 0);
}

bool ParseHexByte(const std::string& text, uint8_t& value) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  const size_t last = text.find_last_not_of(' ');
  const std::string digits = text.substr(first, last - first + 1);
  // Two digits at most keep the result within a byte; VALUE stays untouched on failure.
  if (digits.empty() || digits.size() > 2) return false;
  unsigned v = 0;
  for (char c : digits) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return false;
    v = v * 16 + static_cast<unsigned>(d);
  }
  value = static_cast<uint8_t>(v);
  return true;
}

}  // namespace jx::ide
