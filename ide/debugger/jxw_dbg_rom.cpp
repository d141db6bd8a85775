/*
 * Keeps a program image as 16-bit words beside one flag per word that says whether the last load
 * supplied it. Loading clears the flags but not the words, so a value counts only where its flag
 * is set, and RowText tests the row's flag before it formats or decodes. The family must be set
 * before rows are asked for, since it picks both the address unit and the decoder core.
 */
#include "ide/debugger/jxw_dbg_rom.h"

#include <algorithm>
#include <cstdio>

#include "common/hex/jx_hex_file.h"
#include "ide/debugger/disasm/jxw_dbg_disasm.h"

namespace jx::ide {

namespace {

constexpr uint32_t kImageEnd = 0x40000;

}  // namespace

RomModel::RomModel() : words_(kWords, 0), present_(kWords, false) {}

bool RomModel::LoadHexImage(const std::string& file, std::string& error, bool word_form) {
  std::fill(present_.begin(), present_.end(), false);
  rows_ = 0;
  uint32_t highest = 0;
  bool any = false;
  hex::THEXLoader loader;
  loader.ReadWordForm(word_form);
  std::string why;
  if (!loader.Open(file, &why)) {
    error = "The HEX file \"" + file + "\" cannot be read: " + why;
    return false;
  }
  try {
    hex::memdata block;
    while (loader.ReadRecord(false, block)) {
      uint32_t address = block.Address;
      for (uint8_t byte : block.Data) {
        if (address < kImageEnd) {
          // The low byte comes first: 0x12 at address 0 and 0xEF at 1 make word 0 0xEF12. An odd
          // byte keeps the low half only if this load set it, so 0xAB alone at 0x301 gives 0xAB00.
          const auto w = static_cast<size_t>(address / 2);
          if (address % 2 == 0) words_[w] = byte;
          else words_[w] = static_cast<uint16_t>((present_[w] ? words_[w] & 0xFF : 0) | (byte << 8));
          present_[w] = true;
          highest = std::max(highest, address);
          any = true;
        }
        ++address;
      }
    }
  } catch (const hex::THexError& e) {
    rows_ = any ? static_cast<int>(highest / 2 + 1) : 0;
    error = "The HEX file \"" + file + "\"" + (word_form ? " (16 Bit HEX)" : "") + " is damaged at line " +
            std::to_string(e.Line()) + ": " + e.what();
    return false;
  }
  rows_ = any ? static_cast<int>(highest / 2 + 1) : 0;
  return true;
}

int32_t RomModel::RowAddress(int row) const {
  if (family == 1) return row;
  if (family == 3) return row * 2;
  return -1;
}

int RomModel::RowOfAddress(int32_t address) const { return family == 3 ? address / 2 : address; }

std::string RomModel::RowText(int row) const {
  std::string text;
  if (family == 1 || family == 3) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%04X:  ", static_cast<unsigned>(RowAddress(row)));
    text = prefix;
  }
  if (!Present(row) || (family != 1 && family != 3)) return text;
  char value[8];
  std::snprintf(value, sizeof value, "%04X   ", Word(row));
  text += value;
  // One decoder a row: a first word of another row never completes this one.
  jxwdbgsup::DebugWindowDisassembler disassembler;
  std::string code;
  const uint8_t core = family == 1 ? 'M' : 'H';
  disassembler.DisassembleWordForCore(core, static_cast<uint32_t>(row), Word(row), code);
  // EF12 alone yields no text; the F000 behind it completes GOTO 0024, so the same decoder must
  // see both words.
  if (family == 3 && code.empty() && row + 1 < kWords)
    disassembler.DisassembleWordForCore(core, static_cast<uint32_t>(row + 1), Word(row + 1), code);
  if (family == 3 && code == "???") code.clear();
  return text + code;
}

int RomModel::TopRowFor(int pc_row, int top, int page) {
  // With TOP 0 and PAGE 20, row 18 stays, while row 19 gives 19 - 10 + 1 = 10.
  if (pc_row < top || pc_row - top >= page - 1) return std::max(pc_row - page / 2 + 1, 0);
  return top;
}

}  // namespace jx::ide
