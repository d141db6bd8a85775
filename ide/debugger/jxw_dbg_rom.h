// The ROM window's data (`TDebugFormROM` without its widgets): the program memory image read
// from the project's HEX file, one program word a row with its address, value and disassembly;
// which row the program counter is on and which rows hold a breakpoint. Rows are made when
// asked for, so the largest parts' program memory costs nothing until it is shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jx::ide {

class RomModel {
 public:
  // Program words the image holds (256 KB of program memory).
  static constexpr int kWords = 131072;

  RomModel();

  // Reads FILE (an Intel HEX file; with WORD_FORM one in the word-addressed form, 16 Bit HEX)
  // into the image; bytes at 0x40000 and above (configuration, ID and data EEPROM records) are
  // left out. False with ERROR for a file that cannot be read or a damaged record; the image
  // then holds what was read before it.
  bool LoadHexImage(const std::string& file, std::string& error, bool word_form = false);
  // Rows: the highest byte address loaded / 2 + 1 (none before a load).
  int RowCount() const { return rows_; }
  bool Present(int word) const { return word >= 0 && word < kWords && present_[static_cast<size_t>(word)]; }
  uint16_t Word(int word) const { return words_[static_cast<size_t>(word)]; }

  // The device family (1: 14-bit core, word addresses; 3: PIC18, byte addresses).
  int family = 0;
  // The row's text: "0010:  3007   MOVLW  07" (PIC18 addresses are ROW * 2).
  std::string RowText(int row) const;
  // The address a row stands for, in the PC's unit; -1 for a family without one.
  int32_t RowAddress(int row) const;
  // The row of a PC or breakpoint address.
  int RowOfAddress(int32_t address) const;
  // Where the view's top row goes so that the PC's row shows: TOP unless the row is above it
  // or on or past the page's last row (PAGE rows), then the row near the middle of the page.
  static int TopRowFor(int pc_row, int top, int page);

 private:
  std::vector<uint16_t> words_;
  std::vector<bool> present_;
  int rows_ = 0;
};

}  // namespace jx::ide
