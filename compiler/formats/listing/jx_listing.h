// The list file: a header with the memory summary, every source line of the compile read back
// from the scratch listing, interleaved with the program words generated for it (address,
// opcode, instruction text), the configuration words with their fuse names and, in two
// styles, a symbol table taken from the symbol file. While listing, the writer notes which
// source line every program word belongs to; the line-address records are built from that.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/codegen/isa/jx_disasm.h"
#include "compiler/codegen/isa/jx_encode.h"
#include "compiler/codegen/isa/jx_rom_images.h"
#include "compiler/formats/outfiles/jx_outfiles.h"
#include "compiler/formats/reports/jx_reports.h"

namespace jx::formats {

// `ListCodeEntry`.
struct ListCodeEntry {
  uint32_t SourceLine = 0;  // 0: code that belongs to no source line
  uint32_t WordAddress = 0;
  uint16_t RecordLine = 0;
  uint8_t FileIndex = 0;
};

struct ConfigWordView {
  uint16_t value = 0;
  std::string fuse_names;  // `GetFuseNamesOfWord`
};

struct ListRequest {
  std::string list_file;
  // The symbol file this compile wrote (null: none; a symbol file of an earlier compile would
  // show stale symbols).
  const std::string* sym_text = nullptr;
  bool sym_map_form = false;  // the symbol file is in its map form (name, DATA or ADDR, value)
  uint8_t style = 0;         // 0 standard, 1 opcode, 2 old, 3 symbolic, other: "List/?"
  std::string version;
  std::string family;
  std::tm time{};            // the compile's date and time
  RomFigures rom;
  RamFigures ram;
  uint32_t stack_main = 0;
  uint32_t stack_interrupt = 0;
  uint32_t rom_start_word = 0;      // `GetExternalRomStart`
  uint32_t rom_words = 0;           // `GetRomSize`
  uint32_t disasm_base = 0;         // `GetExternalMemoryStart`, added to the disassembler's address
  std::string scratch_listing;      // the reader's scratch listing
  std::vector<ConfigWordView> config_words;
};

// "dd-MMM-yy hh:mm".
std::string FormatListDate(const std::tm& time);

// How a core's program words appear in the list file: the word of a placed record, its
// instruction text, the address column and the unit of program memory.
class ListingCoder {
 public:
  virtual ~ListingCoder() = default;
  // A new walk over program memory starts (words come in ascending order).
  virtual void Reset() = 0;
  virtual void SetSymbolic(bool on) = 0;
  virtual uint16_t Encode(const codegen::MACHINE_RECORD& record, uint32_t address) = 0;
  // The instruction text; empty for the first word of a two-word instruction.
  virtual std::string Text(uint16_t word, uint32_t address, const codegen::MACHINE_RECORD& record) = 0;
  virtual bool IsUnused(const codegen::MACHINE_RECORD& record) const = 0;
  virtual std::string AddressText(uint32_t word) const = 0;
  // The opcode column has room for a second instruction word.
  virtual bool TwoWordInstructions() const = 0;
  virtual const char* RomUnitText() const = 0;
};

// The 16-bit core's: byte addresses, two-word instructions.
class Pic18ListingCoder : public ListingCoder {
 public:
  Pic18ListingCoder(uint8_t access_split, codegen::Pic18Disassembler& disassembler)
      : encoder_(access_split), disasm_(disassembler) {}
  void Reset() override { encoder_.Reset(); }
  void SetSymbolic(bool on) override { disasm_.SetSymbolicListing(on); }
  uint16_t Encode(const codegen::MACHINE_RECORD& record, uint32_t address) override {
    return encoder_.EncodeMachineWord(record, address);
  }
  std::string Text(uint16_t word, uint32_t address, const codegen::MACHINE_RECORD& record) override {
    return disasm_.DisassembleWord(word, address, record);
  }
  bool IsUnused(const codegen::MACHINE_RECORD& record) const override { return record.InstrId == 113; }
  std::string AddressText(uint32_t word) const override;
  bool TwoWordInstructions() const override { return true; }
  const char* RomUnitText() const override { return codegen::RomImages::RomUnitText(); }

 private:
  codegen::Pic18Encoder encoder_;
  codegen::Pic18Disassembler& disasm_;
};

class ListFileWriter {
 public:
  ListFileWriter(const codegen::RomImages& images, uint8_t access_split,
                 codegen::Pic18Disassembler& disassembler)
      : images_(images),
        own_coder_(std::make_unique<Pic18ListingCoder>(access_split, disassembler)),
        coder_(*own_coder_) {}
  ListFileWriter(const codegen::RomImages& images, ListingCoder& coder)
      : images_(images), coder_(coder) {}

  // `WriteListFile`. Returns 169; 114 with DETAIL the list file's name when it cannot be
  // written; 13 with DETAIL the scratch listing's name when that cannot be read (nothing is
  // written then).
  uint8_t WriteListFile(const ListRequest& request, OutputFileList& outputs, std::string& detail);
  // The text alone (no registration); false when the scratch listing cannot be read.
  bool FormatListFile(const ListRequest& request, std::string& text);

  // What the line-address records read.
  const std::vector<ListCodeEntry>& Entries() const { return entries_; }
  uint16_t ListHeaderLines() const { return header_lines_; }
  uint16_t ListStyle() const { return style_; }
  const codegen::RomImages& Images() const { return images_; }
  const ListingCoder& Coder() const { return coder_; }
  const std::string& ScratchListing() const { return scratch_; }
  // Increments whenever a list file is written (a new stream must be built after it).
  uint32_t Generation() const { return generation_; }

 private:
  void CollectEntries(const ListRequest& request);
  void ListEntry(size_t& i, bool trailing, bool listed, uint32_t line, uint8_t file);
  void SymbolTable(const ListRequest& request);
  // Appends one line made of PARTS (strings or views) and its "\r\n".
  template <typename... Parts>
  void Put(const Parts&... parts) {
    (out_.append(std::string_view(parts)), ...);
    out_.append("\r\n");
  }

  const codegen::RomImages& images_;
  std::unique_ptr<ListingCoder> own_coder_;
  ListingCoder& coder_;
  std::vector<ListCodeEntry> entries_;
  uint16_t header_lines_ = 0;
  uint16_t style_ = 0;
  uint32_t list_line_count_ = 1;
  uint32_t last_listed_ = 0xFFFF;
  std::string out_;
  std::string scratch_;
  uint32_t generation_ = 0;
};

}  // namespace jx::formats
