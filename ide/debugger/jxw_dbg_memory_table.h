// The byte tables of the RAM and Data EE windows without a toolkit: the values shown and the
// ones shown before the last update (a changed byte is drawn red, an unchanged one blue), the
// rows of 8 or 16 bytes with their headings and row addresses, and the cell edit that writes one
// byte to the target.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ide/debugger/jxw_dbg_library.h"
#include "ide/debugger/jxw_dbg_state.h"

namespace jx::ide {

// The debugger as the memory windows use it (the Debug session answers; tests answer for it).
class MemoryTarget {
 public:
  virtual ~MemoryTarget() = default;
  // The loaded library; null when none is.
  virtual DbgLibrary* Library() = 0;
  virtual TDebuggerState TargetState() const = 0;
  virtual void ShowTargetState(TDebuggerState state) = 0;
  // The Debug form's error report (a message box and a line in the error log).
  virtual void ReportError(const std::string& message) = 0;
  virtual void SetWaitCursor(bool on) = 0;
  // The part's device record (empty until connected).
  virtual const std::vector<uint8_t>& DeviceRecord() const = 0;
};

class MemoryTable {
 public:
  // A window this wide or wider shows 16 bytes a row, a narrower one 8.
  static constexpr int kWideWidth = 435;

  virtual ~MemoryTable() = default;

  int Size() const { return static_cast<int>(values_.size()); }
  int BytesPerRow() const { return bytes_per_row_; }
  // The number of rows with the heading row: ceil(size / bytes per row) + 1.
  int RowCount() const { return (Size() + bytes_per_row_ - 1) / bytes_per_row_ + 1; }
  // Columns: the row address and one per byte.
  int ColumnCount() const { return bytes_per_row_ + 1; }
  // The heading of byte column COLUMN (1-based): "0/8" .. "7/F" with 8 columns, "0" .. "F" with 16.
  std::string Heading(int column) const;
  // The address text of ROW (1-based): its first address in hexadecimal, at least DIGITS digits.
  std::string RowAddress(int row) const;
  // The address of the byte at ROW and COLUMN (both 1-based); -1 past the last byte.
  int AddressAt(int row, int column) const;
  // Follows the window's width; true when the number of columns changed.
  bool FitWidth(int width);

  uint8_t Value(int address) const { return values_[static_cast<size_t>(address)]; }
  uint8_t PreviousValue(int address) const { return previous_[static_cast<size_t>(address)]; }
  bool Changed(int address) const { return Value(address) != PreviousValue(address); }
  const std::vector<uint8_t>& Values() const { return values_; }
  const std::vector<uint8_t>& PreviousValues() const { return previous_; }
  // Whether the byte exists on the target (an unimplemented RAM address is a blank cell).
  virtual bool Implemented(int address) const { return address >= 0 && address < Size(); }
  // Whether a cell may be edited now.
  virtual bool CanEdit() const = 0;
  // The user typed VALUE into the cell of ADDRESS: shown and written to the target at once;
  // false (with the target's message reported) when the write failed or editing is refused.
  virtual bool Edit(int address, uint8_t value) = 0;

  // What the target's last failed read or write said; empty after a good full read. The window
  // shows it above the table, so a unit that stopped answering is seen where its values are.
  const std::string& ErrorText() const { return error_text_; }

  // "Auto Read": a refresh reads the target; without it a refresh only repaints.
  bool auto_read = true;
  // Called when values changed, so the table repaints; and when its rows or columns changed.
  std::function<void()> on_values_changed;
  std::function<void()> on_layout_changed;

 protected:
  explicit MemoryTable(int address_digits) : address_digits_(address_digits) {}
  void Resize(int size);
  void Zero();
  void ValuesChanged() const {
    if (on_values_changed) on_values_changed();
  }

  // Keeps MESSAGE as the error text and reports it through TARGET's error report.
  void Failed(MemoryTarget& target, const std::string& message);

  std::vector<uint8_t> values_;
  std::vector<uint8_t> previous_;
  std::string error_text_;

 private:
  int bytes_per_row_ = 8;
  int address_digits_;
};

// Parses the two hexadecimal digits a cell takes ("3F", "a", " 7 "); nothing for anything else.
bool ParseHexByte(const std::string& text, uint8_t& value);

}  // namespace jx::ide
