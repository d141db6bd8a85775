// `TCoffGenerator`: builds the whole COFF debug file of one compile in memory (headers,
// sections, symbols, line numbers, strings and the TAV extension) and lays it out as bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/formats/coffdebug/jx_coff_debug_writer.h"
#include "compiler/formats/coffdebug/jx_coff_func_index.h"

namespace jx::formats {

using CoffEntry = std::array<uint8_t, 18>;

// `CStringTable`.
class CoffStringTable {
 public:
  // Offset of TEXT in the file's table (4 + the bytes used before it); "" is stored as " ".
  uint32_t Add(const std::string& text);
  // Fewer than 8 characters inline, zero-padded; else four zero bytes and the table offset.
  void SetName(uint8_t* name8, const std::string& text);
  // Appends TEXT and its zero byte at file offset OFFSET, zero-padding up to it (the strings
  // of a copied module keep their distances).
  void AddAt(uint32_t offset, const std::string& text);
  uint32_t Used() const { return static_cast<uint32_t>(bytes_.size()); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

struct CoffLineEntry {
  uint32_t l_srcndx = 0;
  uint16_t l_lnno = 0;
  uint32_t l_paddr = 0;
  uint16_t l_flags = 0;
  uint32_t l_fcnndx = 0;
};

struct CoffSectionItem {
  uint8_t s_name[8] = {};
  uint32_t s_paddr = 0;
  uint32_t s_size = 0;
  uint32_t s_scnptr = 0;
  uint32_t s_lnnoptr = 0;
  uint32_t s_flags = 0;
  std::vector<uint8_t> data;
  bool has_lines = false;
  std::vector<CoffLineEntry> lines;
  // Relocations are never written; a copied module section keeps its other fields.
  uint32_t s_relptr = 0;
  uint16_t s_nreloc = 0;
};

struct CoffFunctionInfo {
  uint32_t f_symndx = 0;
  uint8_t f_type = 0;
  uint32_t f_parentfn = 0;
};

class CoffGenerator {
 public:
  explicit CoffGenerator(const CoffDebugInput& input);

  // `Build`.
  void Build();
  // The file's bytes in the order `WriteFile` writes them.
  std::vector<uint8_t> Bytes() const;

 private:
  // A request of the open-block stack: 0 the auxiliary entry of a function symbol, 1 that of a
  // ".bf" or ".bb", 3 the function whose body is open.
  struct Request {
    uint8_t kind;
    uint32_t value;
  };
  struct TypeInfo {
    uint16_t type = 0;
    bool has_aux = false;
    bool array_aux = false;
    CoffEntry aux{};
    bool single_bit = false;
  };

  // Steps of Build.
  void Headers();
  void RomDataSections();
  void TextSections();
  void FunctionIndex();
  void Symbols();
  std::vector<LineAddressRecord> PreScan() const;
  void LineNumberFixUp();
  void ImportModules();
  // Function symbols of the imported routines the program's ranges name; OWN_SECTIONS: the
  // sections before the modules' ones.
  void ImportedRoutines(size_t own_sections);
  void FilePointers();
  void Extension();

  // Symbols.
  uint32_t AddEntry(const CoffEntry& entry);
  uint32_t AddSymbol(const std::string& name, uint32_t value, int16_t scnum, uint16_t type,
                     uint8_t sclass, uint8_t numaux);
  void AddFileSymbol(uint8_t file_index, uint32_t include_line);
  int64_t AddFunctionSymbol(uint16_t name_id, uint16_t line);
  void AddBlockBegin(uint16_t line, uint32_t word_address);
  void AddBlockEnd(uint16_t line, uint32_t word_address, bool last);
  uint32_t CopyFunctionSymbols(uint32_t first, uint32_t start, uint32_t end);
  void AddVariableSymbol(uint16_t identifier, bool inside_function, bool anonymous_allowed);
  uint16_t AddStructTag(uint16_t identifier, bool emit);
  void AddLabelSymbol(uint16_t marker_value);
  void WriteBitTags();
  // The compiler's routines ("@..."); with AT_USERS_STARTS false those whose code does not
  // start where a function of the program starts (the start-up code expanded at main's first
  // words), with it true those that do: they follow that function's symbols.
  void LibraryRoutines(bool at_users_starts);
  TypeInfo EncodeSymbolType(uint16_t identifier, bool function);
  static uint8_t StorageClassOf(const CoffIdentifier& record);
  uint32_t TagIndexOf(uint16_t identifier) const;
  void SetEndIndex(uint32_t aux_index, uint32_t value);

  // Sections.
  void AddSection(const std::string& name, uint32_t paddr, std::vector<uint8_t> data,
                  uint32_t flags);
  uint16_t FindSection(uint32_t address, uint32_t mask) const;
  // The address after a section's last one.
  uint64_t SectionEnd(const CoffSectionItem& s) const;
  void IndexCodeSections();

  bool Identifier(uint16_t id, CoffIdentifier& record) const;
  std::string NameOf(uint16_t name_id) const;
  // A parameter without a name of its own: its place among the parameters before it without
  // one, from 0; -1 for any other entry.
  int32_t NamelessParameterNumber(uint16_t id) const;
  uint32_t WordToFile(uint32_t word) const { return word * traits_.file_units_per_word; }
  uint32_t FileToWord(uint32_t address) const { return address / traits_.file_units_per_word; }

  const CoffDebugInput& in_;
  std::unordered_map<uint16_t, const CoffLabel*> labels_;  // the input's labels by identifier
  const CoffCoreTraits& traits_;

  // Headers.
  uint32_t timdat_ = 0;
  uint32_t symptr_ = 0;
  uint16_t vstamp_ = 0;

  std::vector<CoffSectionItem> sections_;
  size_t text_count_ = 0;
  // Code sections by start address, for FindSection with mask 0x20 (built once they exist).
  std::vector<std::pair<uint32_t, uint16_t>> code_index_;
  bool code_index_exact_ = false;

  CoffStringTable strings_;
  std::vector<CoffEntry> symbols_;
  std::vector<Request> requests_;
  std::vector<std::pair<uint16_t, uint32_t>> tag_map_;
  std::unordered_map<uint16_t, uint32_t> tag_lookup_;
  uint32_t fake_names_ = 0;
  std::vector<std::pair<uint8_t, uint32_t>> pending_bits_;
  std::vector<uint32_t> file_symbols_;  // by nesting depth (index 0 unused)

  CoffFunctionIndex functions_;

  // Extension.
  uint32_t lstfile_offset_ = 0;
  uint32_t ext_offset_ = 0;
  std::vector<std::pair<uint32_t, uint32_t>> list_lines_;
  std::vector<CoffFunctionInfo> function_infos_;
};

}  // namespace jx::formats
