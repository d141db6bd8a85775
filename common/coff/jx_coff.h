// The full COFF reader: one whole COFF file of the suite's format in memory (headers, string
// table, every symbol and auxiliary entry, every section with its raw data, line numbers and
// relocations) and the suite's extension (TCoffExt), with a readable text dump of all of it.
//
// Every count and offset read from the file is checked against the file's size before it is
// used, so a truncated or hostile file raises TCoffError instead of over-reading or allocating
// without bound.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/coff/jx_coff_base.h"

namespace jx::coff {

class TCoff;

// How an entry of the symbol table is read and dumped.
enum AuxKind : uint8_t {
  kAuxNone = 0,  // a primary symbol
  kAuxFile = 1,
  kAuxSection = 2,
  kAuxTag = 3,
  kAuxEndOfStruct = 4,
  kAuxFunction = 5,
  kAuxArray = 6,
  kAuxEndBlock = 7,
  kAuxBeginBlock = 8,
  kAuxVariable = 9,
  kAuxBitField = 10,
  kAuxFixedPoint = 11,
  kAuxUnknown = 255,
};

constexpr uint32_t kSymbolSize = 18;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kLineNumberSize = 16;
constexpr uint32_t kRelocationSize = 12;
constexpr uint32_t kExtHeaderSize = 26;
constexpr uint32_t kListLineSize = 8;
constexpr uint32_t kFunctionRecordSize = 9;
constexpr uint16_t kExtMagic = 37241;  // 0x9179

struct tStringEntry {
  uint32_t Offset = 0;  // from the start of the table's 4-byte length field
  std::string Str;
};

// One 18-byte record of the symbol table as stored, with the kind that says how to read it.
struct tSymbolEntry {
  uint8_t AuxKind = kAuxNone;
  uint8_t Bytes[kSymbolSize] = {};

  uint16_t U16(int offset) const { return GetU16(Bytes + offset); }
  uint32_t U32(int offset) const { return GetU32(Bytes + offset); }
  void SetU16(int offset, uint16_t v) { PutU16(Bytes + offset, v); }
  void SetU32(int offset, uint32_t v) { PutU32(Bytes + offset, v); }

  // Fields of a primary symbol.
  uint8_t* n_name() { return Bytes; }
  const uint8_t* n_name() const { return Bytes; }
  uint32_t n_value() const { return U32(8); }
  int16_t n_scnum() const { return static_cast<int16_t>(U16(12)); }
  uint16_t n_type() const { return U16(14); }
  uint8_t n_sclass() const { return Bytes[16]; }
  uint8_t n_numaux() const { return Bytes[17]; }
  void set_n_value(uint32_t v) { SetU32(8, v); }
  void set_n_scnum(int16_t v) { SetU16(12, static_cast<uint16_t>(v)); }
};

struct CoffSectionHeader {
  uint8_t s_name[8] = {};
  uint32_t s_paddr = 0;
  uint32_t s_vaddr = 0;
  uint32_t s_size = 0;
  uint32_t s_scnptr = 0;
  uint32_t s_relptr = 0;
  uint32_t s_lnnoptr = 0;
  uint16_t s_nreloc = 0;
  uint16_t s_nlnno = 0;
  uint32_t s_flags = 0;
};

constexpr uint32_t kSectionCode = 0x20;

struct CoffLineNumber {
  uint32_t l_srcndx = 0;
  uint16_t l_lnno = 0;
  uint32_t l_paddr = 0;
  uint16_t l_flags = 0;
  uint32_t l_fcnndx = 0;
};

struct CoffRelocation {
  uint32_t r_vaddr = 0;
  uint32_t r_symndx = 0;
  int16_t r_offset = 0;
  uint16_t r_type = 0;
};

struct tSectionInfo {
  CoffSectionHeader Header;
  std::vector<uint8_t> Data;  // s_size bytes; empty when s_size is 0
  std::vector<CoffLineNumber> LineNumbers;
  std::vector<CoffRelocation> Relocations;
};

struct TavExtHeader {
  uint16_t f_magic = 0;
  uint32_t f_offslstfile = 0;
  uint32_t f_lstlnnoptr = 0;
  uint32_t f_nlstlnno = 0;
  uint32_t f_fninfoptr = 0;
  uint32_t f_nfninfo = 0;
  uint32_t f_flags = 0;  // bit 0: no list-line table; bit 1: no function records
};

struct coff_lstlineno {
  uint32_t l_lstlnno = 0;  // list-file line
  uint32_t l_paddr = 0;    // program address
};
using coff_lstlinenoArray = std::vector<coff_lstlineno>;

enum FunctionType : uint8_t { F_INLINEDIN = 1, F_GOTOFROM = 2, F_ISR = 3 };

struct coff_fninfo {
  uint32_t f_symndx = 0;    // symbol index of the function
  uint8_t f_type = 0;       // FunctionType, or 0
  uint32_t f_parentfn = 0;  // function-record index of the parent
};

// The suite's extension: the facts the special symbols carry and the extension block.
class TCoffExt {
 public:
  explicit TCoffExt(TCoff* owner);
  ~TCoffExt();

  // Reads the extension block from FILE (nothing when no ".tavext" symbol gave its offset).
  void Load(CoffFile& file);
  void Dump(std::ostream& out) const;

  TCoff* Owner;
  int32_t PointerSize = -1;
  bool CaseSensitive = false;
  int32_t ShortWidth = 1;
  int32_t IntWidth = 8;
  int32_t LongWidth = 16;
  int32_t HeaderOffset = -1;
  TavExtHeader Header;
  std::string ListFileName;
  coff_lstlinenoArray ListLines;
  std::vector<coff_fninfo> Functions;
};

class TCoff : public TCoffBase {
 public:
  explicit TCoff(const CoffDeviceSource* devices = nullptr);
  ~TCoff() override;

  // Clears the object, then reads FILE_NAME whole.
  int LoadFromFile(const std::string& file_name) override;
  // Header dump, sections, symbol table, string table, extension and file size.
  void Dump(std::ostream& out) override;
  // Reads the whole file; returns the file position reached.
  int ReadHeaders() override;

  // Frees everything read and marks the object not loaded.
  void Clear();
  bool HasExt() const { return Ext != nullptr; }

  // The string that starts exactly at OFFSET, else "Wrong reference to symbol table:" and the
  // offset in decimal.
  std::string GetString(uint32_t offset) const;
  void GetString(uint32_t offset, std::string& s) const { s = GetString(offset); }
  // The string of entry INDEX; TCoffError when there is none.
  std::string GetStringByIndex(int index) const;
  void GetStringByIndex(int index, std::string& s) const { s = GetStringByIndex(index); }
  int StringCount() const { return static_cast<int>(Strings.size()); }
  // Appends S to the in-memory string table and returns its offset (the file is not touched).
  uint32_t AddString(const std::string& s);

  // The name held in the 8-byte name field of a symbol or section header: inline up to the
  // first zero byte, or through the string table when the first four bytes are zero.
  std::string SymbolName(const uint8_t name_field[8]) const;
  void SymbolName(const uint8_t name_field[8], std::string& s) const { s = SymbolName(name_field); }
  // Stores S in NAME_FIELD: inline when shorter than 8 characters, else through AddString.
  void SetSymbolName(uint8_t name_field[8], const std::string& s);

  tSymbolEntry* Symbol(int index);
  const tSymbolEntry* Symbol(int index) const;
  int SymbolCount() const { return static_cast<int>(Symbols.size()); }
  tSectionInfo* Section(int index);
  const tSectionInfo* Section(int index) const;
  int SectionCount() const { return static_cast<int>(Sections.size()); }

  std::vector<tStringEntry> Strings;
  std::vector<tSymbolEntry> Symbols;
  std::vector<tSectionInfo> Sections;
  std::unique_ptr<TCoffExt> Ext;

 private:
  void ReadStringTable(CoffFile& file);
  void ReadSymbols(CoffFile& file);
  void ReadSections(CoffFile& file);
  void NoteSpecialSymbol(const tSymbolEntry& entry);
  uint8_t FirstAuxKind(const tSymbolEntry& primary) const;
  void DumpSection(std::ostream& out, const tSectionInfo& section);
  void DumpSymbol(std::ostream& out, const tSymbolEntry& entry) const;
  TCoffExt& EnsureExt();
};

}  // namespace jx::coff
