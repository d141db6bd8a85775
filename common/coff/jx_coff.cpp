/*
 * Loads a COFF object file into memory, gives access to its parts and prints them as text. Loading
 * runs in a fixed order: the string table first, then the symbols whose names may lie in it, then
 * the sections, and last the extension, which exists just when certain dotted symbol names were
 * met on the way. Sizes and counts from the file are widened to 64 bits before they are
 * multiplied, and the big blocks are checked against the file before memory is taken for them. The
 * dump then walks the same lists, using the kind that loading gave each symbol entry.
 */
#include "common/coff/jx_coff.h"

#include <algorithm>
#include <cstring>

namespace jx::coff {

namespace {

// Sections without stored contents (s_scnptr 0) read as zeros. They describe data memory,
// which is at most some tens of kilobytes on these parts, so the zero-filled bytes of one file
// are limited to keep a hostile header from allocating without bound.
constexpr uint64_t kMaxZeroFilledBytes = 1u << 20;

// Picks each field out by its byte offset instead of copying the struct whole, so padding in
// CoffSectionHeader does not matter. The last field starts at 36, so p must point at 40 readable
// bytes. s_name may fill all 8 bytes and then has no closing zero.
CoffSectionHeader ParseSectionHeader(const uint8_t* p) {
  CoffSectionHeader h;
  std::memcpy(h.s_name, p, 8);
  h.s_paddr = GetU32(p + 8);
  h.s_vaddr = GetU32(p + 12);
  h.s_size = GetU32(p + 16);
  h.s_scnptr = GetU32(p + 20);
  h.s_relptr = GetU32(p + 24);
  h.s_lnnoptr = GetU32(p + 28);
  h.s_nreloc = GetU16(p + 32);
  h.s_nlnno = GetU16(p + 34);
  h.s_flags = GetU32(p + 36);
  return h;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TCoff

TCoff::TCoff(const CoffDeviceSource* devices) : TCoffBase(devices) {}

TCoff::~TCoff() { Clear(); }

// Drops everything taken from a file. Pointers handed out earlier by Symbol, Section or EnsureExt
// dangle after this.
void TCoff::Clear() {
  Sections.clear();
  Symbols.clear();
  Strings.clear();
  Ext.reset();
  Loaded = false;
}

// Clears first because the readers append to Strings and Sections and reuse an existing Ext;
// without it a second load would mix two files.
int TCoff::LoadFromFile(const std::string& file_name) {
  Clear();
  return TCoffBase::LoadFromFile(file_name);
}

// The order matters: the readers below need FileHeader, ReadSymbols looks names up in Strings, and
// Ext is created while the symbols are read. Ext->Load also resolves the list file's name through
// the string table. The result is the file position after the last read.
int TCoff::ReadHeaders() {
  CoffFile file(FileName);
  ReadBaseHeaders(file);
  ReadStringTable(file);
  ReadSymbols(file);
  ReadSections(file);
  if (Ext) Ext->Load(file);
  return static_cast<int>(file.Position());
}

// Fills Strings from the table that follows directly after the symbol table. Offsets count from
// the table's 4-byte length field, so the first string has offset 4. With "alpha" there, its 5
// letters and zero byte put the next string at 10. The entries end up in ascending offset order,
// which GetString relies on.
void TCoff::ReadStringTable(CoffFile& file) {
  const uint64_t start =
      uint64_t{FileHeader.f_symptr} + uint64_t{FileHeader.f_nsyms} * kSymbolSize;
  uint8_t length_field[4];
  if (!file.ReadAt(start, length_field, sizeof length_field))
    Fail(" could not read string table length.");
  const uint32_t length = GetU32(length_field);
  // The stored length includes its own 4 bytes; a value of 4 or less gives an empty table, and the
  // test keeps the subtraction from wrapping.
  const uint64_t size = length > 4 ? length - 4 : 0;
  if (!file.Holds(start + 4, size)) Fail(" could not read string table.");
  std::vector<char> table(static_cast<size_t>(size));
  if (!file.ReadAt(start + 4, table.data(), table.size())) Fail(" could not read string table.");

  size_t pos = 0;
  while (pos < table.size()) {
    const void* zero = std::memchr(table.data() + pos, 0, table.size() - pos);
    if (!zero) break;  // a last string without its zero byte is dropped
    const size_t end = static_cast<size_t>(static_cast<const char*>(zero) - table.data());
    if (end == pos) break;  // the first empty string ends the table
    Strings.push_back({static_cast<uint32_t>(pos + 4), std::string(table.data() + pos, end - pos)});
    pos = end + 1;
  }
  // Leaves room for half as many strings again, so that the first AddString calls need not move
  // the list.
  Strings.reserve(Strings.size() + Strings.size() / 2);
}

// Creates the extension at the first special symbol. A file without one keeps Ext null, and then
// neither its loading nor its dump takes place.
TCoffExt& TCoff::EnsureExt() {
  if (!Ext) Ext = std::make_unique<TCoffExt>(this);
  return *Ext;
}

// Collects settings that are stored as the values of specially named symbols. If a name occurs
// twice, the later value wins. A name whose string offset is wrong comes back from GetString as a
// message that starts with "W", so the test for the dot drops it.
void TCoff::NoteSpecialSymbol(const tSymbolEntry& entry) {
  const std::string name = SymbolName(entry.n_name());
  if (name.empty() || name[0] != '.') return;
  const uint32_t value = entry.n_value();
  if (name == ".tavptr") {
    EnsureExt().PointerSize = static_cast<int32_t>(value);
  } else if (name == ".tavext") {
    EnsureExt().HeaderOffset = static_cast<int32_t>(value);
  } else if (name == ".tavcase") {
    EnsureExt().CaseSensitive = value == 1;
  } else if (name == ".tav_short") {
    EnsureExt().ShortWidth = static_cast<int32_t>(value);
  } else if (name == ".tav_int") {
    EnsureExt().IntWidth = static_cast<int32_t>(value);
  } else if (name == ".tav_long") {
    EnsureExt().LongWidth = static_cast<int32_t>(value);
  }
}

// Decides how the first auxiliary entry after a symbol is to be read; the tests overlap, so their
// order decides. Storage classes 103, 102 and 18 come before the type. In the type, bits 0 to 3
// hold the basic type and each 2-bit group above them one derivation. Type 0x24 has 2 in its first
// group and gives a function; 0xE4 has 2 and then 3 and gives an array, because all six groups are
// searched for an array first.
uint8_t TCoff::FirstAuxKind(const tSymbolEntry& primary) const {
  const uint8_t sclass = primary.n_sclass();
  const uint16_t type = primary.n_type();
  if (sclass == 103) return kAuxFile;
  if (sclass == 102) return kAuxEndOfStruct;
  if (sclass == 18) return kAuxBitField;
  for (int d = 0; d < 6; ++d)
    if (((type >> (4 + 2 * d)) & 3) == 3) return kAuxArray;
  if (((type >> 4) & 3) == 2) return kAuxFunction;
  const std::string name = SymbolName(primary.n_name());
  if (name == ".bf" || name == ".bb") return kAuxBeginBlock;
  if (name == ".ef" || name == ".eb") return kAuxEndBlock;
  // Reached only when the type shows no array and no function in its first group, so a tag class
  // with such a type has already been answered above.
  if (sclass == 10 || sclass == 12 || sclass == 15) return kAuxTag;
  const int basic = type & 15;
  if (basic == 8 || basic == 9 || basic == 10) return kAuxVariable;
  if (sclass == 109) return kAuxSection;
  if (basic == 2 || basic == 3 || basic == 4) return kAuxFixedPoint;
  return kAuxUnknown;
}

void TCoff::ReadSymbols(CoffFile& file) {
  const uint64_t count = FileHeader.f_nsyms;
  const uint64_t bytes = count * kSymbolSize;
  if (!file.Holds(FileHeader.f_symptr, bytes)) Fail(" could not read symbol table.");
  std::vector<uint8_t> table(static_cast<size_t>(bytes));
  if (!file.ReadAt(FileHeader.f_symptr, table.data(), table.size()))
    Fail(" could not read symbol table.");

  // Primary and auxiliary entries share one list, so an index into Symbols equals the index used
  // inside the file.
  Symbols.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < Symbols.size(); ++i)
    std::memcpy(Symbols[i].Bytes, table.data() + i * kSymbolSize, kSymbolSize);
  size_t i = 0;
  // Steps from one primary entry to the next. A symbol at index 5 with n_numaux 2 gives entry 6
  // the kind from FirstAuxKind and entry 7 kAuxUnknown, and the walk goes on at 8. Auxiliary
  // entries must be skipped here, since their bytes would make no sense as a name or type. The
  // bound on i + k covers a count that runs past the end of the table.
  while (i < Symbols.size()) {
    tSymbolEntry& primary = Symbols[i];
    primary.AuxKind = kAuxNone;
    NoteSpecialSymbol(primary);
    const size_t numaux = primary.n_numaux();
    const uint8_t first = numaux ? FirstAuxKind(primary) : uint8_t{kAuxUnknown};
    size_t k = 1;
    for (; k <= numaux && i + k < Symbols.size(); ++k)
      Symbols[i + k].AuxKind = k == 1 ? first : uint8_t{kAuxUnknown};
    i += k;
  }
}

// Reads the section headers, which start after the file header and the f_opthdr bytes of optional
// header, and then each section's data, line numbers and relocations from the places its header
// names.
void TCoff::ReadSections(CoffFile& file) {
  const uint64_t start = kFileHeaderSize + uint64_t{FileHeader.f_opthdr};
  const uint64_t bytes = uint64_t{FileHeader.f_nscns} * kSectionHeaderSize;
  if (!file.Holds(start, bytes)) Fail(" could not read section headers.");
  std::vector<uint8_t> headers(static_cast<size_t>(bytes));
  if (!file.ReadAt(start, headers.data(), headers.size())) Fail(" could not read section headers.");

  uint64_t zero_filled = 0;
  Sections.reserve(FileHeader.f_nscns);
  for (size_t s = 0; s < FileHeader.f_nscns; ++s) {
    Sections.emplace_back();
    tSectionInfo& section = Sections.back();
    section.Header = ParseSectionHeader(headers.data() + s * kSectionHeaderSize);
    const CoffSectionHeader& h = section.Header;
    if (h.s_size > 0) {
      if (h.s_scnptr == 0) {
        // The total runs over all sections of the file, in 64 bits so that it cannot wrap. Two
        // sections of 600,000 bytes each pass singly, but the second brings the sum to 1,200,000,
        // above the limit of 1,048,576.
        zero_filled += h.s_size;
        if (zero_filled > kMaxZeroFilledBytes) Fail(" could not read raw data.");
        section.Data.assign(h.s_size, 0);
      } else {
        // Asked before the resize, so that a wrong s_size ends in an error and not in a huge
        // allocation.
        if (!file.Holds(h.s_scnptr, h.s_size)) Fail(" could not read raw data.");
        section.Data.resize(h.s_size);
        if (!file.ReadAt(h.s_scnptr, section.Data.data(), h.s_size)) Fail(" could not read raw data.");
      }
    }
    // The count is a 16-bit field, which by itself bounds the buffer to 65,535 records.
    if (h.s_nlnno > 0) {
      const uint64_t size = uint64_t{h.s_nlnno} * kLineNumberSize;
      std::vector<uint8_t> raw(static_cast<size_t>(size));
      if (!file.ReadAt(h.s_lnnoptr, raw.data(), raw.size())) Fail(" could not read line numbers.");
      section.LineNumbers.resize(h.s_nlnno);
      for (size_t i = 0; i < h.s_nlnno; ++i) {
        const uint8_t* p = raw.data() + i * kLineNumberSize;
        auto& l = section.LineNumbers[i];
        l.l_srcndx = GetU32(p);
        l.l_lnno = GetU16(p + 4);
        l.l_paddr = GetU32(p + 6);
        l.l_flags = GetU16(p + 10);
        l.l_fcnndx = GetU32(p + 12);
      }
    }
    if (h.s_nreloc > 0) {
      const uint64_t size = uint64_t{h.s_nreloc} * kRelocationSize;
      std::vector<uint8_t> raw(static_cast<size_t>(size));
      if (!file.ReadAt(h.s_relptr, raw.data(), raw.size()))
        Fail(" could not read relocation entries.");
      section.Relocations.resize(h.s_nreloc);
      for (size_t i = 0; i < h.s_nreloc; ++i) {
        const uint8_t* p = raw.data() + i * kRelocationSize;
        auto& r = section.Relocations[i];
        r.r_vaddr = GetU32(p);
        r.r_symndx = GetU32(p + 4);
        // The cast makes the stored 16 bits signed: 0xFFFE becomes -2.
        r.r_offset = static_cast<int16_t>(GetU16(p + 8));
        r.r_type = GetU16(p + 10);
      }
    }
  }
}

// Binary search for the first entry at or after the offset; it needs Strings sorted by Offset.
// Only the exact start of a string matches: with strings at 4 and 10, offset 6 finds nothing. A
// miss returns a message as the text instead of throwing, so a dump can carry on past a bad
// reference.
std::string TCoff::GetString(uint32_t offset) const {
  size_t lo = 0, hi = Strings.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (Strings[mid].Offset < offset) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo < Strings.size() && Strings[lo].Offset == offset) return Strings[lo].Str;
  return "Wrong reference to symbol table:" + std::to_string(offset);
}

std::string TCoff::GetStringByIndex(int index) const {
  if (index < 0 || index >= StringCount()) Fail(" found a wrong reference to the string table.");
  return Strings[static_cast<size_t>(index)].Str;
}

// Appends without looking for an equal string, so adding a name twice stores it twice. The new
// offset is the last one plus that string's length plus 1 for its zero byte: after "alpha" at 4
// comes 10. Offsets therefore keep rising, as GetString needs.
uint32_t TCoff::AddString(const std::string& s) {
  const uint32_t offset =
      Strings.empty()
          ? 4
          : Strings.back().Offset + static_cast<uint32_t>(Strings.back().Str.size()) + 1;
  // Grows by half, and by at least one entry: a full list of 10 gets room for 15, a full list of 1
  // for 2.
  if (Strings.size() == Strings.capacity())
    Strings.reserve(Strings.size() + std::max<size_t>(1, Strings.size() / 2));
  Strings.push_back({offset, s});
  return offset;
}

// A name field holds either the text itself or, when its first four bytes are all zero, a string
// table offset in the last four. An inline name of exactly 8 characters has no zero byte, hence
// the bound on n.
std::string TCoff::SymbolName(const uint8_t name_field[8]) const {
  if (name_field[0] | name_field[1] | name_field[2] | name_field[3]) {
    size_t n = 0;
    while (n < 8 && name_field[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(name_field), n);
  }
  return GetString(GetU32(name_field + 4));
}

// The counterpart of SymbolName. Up to 7 characters stay in the field and keep a closing zero;
// from 8 on, the text goes to the string table and the first four bytes stay zero to mark that. So
// "timer0" is stored inline and "mainloop" by offset.
void TCoff::SetSymbolName(uint8_t name_field[8], const std::string& s) {
  std::memset(name_field, 0, 8);
  if (s.size() >= 8) {
    PutU32(name_field + 4, AddString(s));
  } else {
    std::memcpy(name_field, s.data(), s.size());
  }
}

tSymbolEntry* TCoff::Symbol(int index) {
  return const_cast<tSymbolEntry*>(static_cast<const TCoff*>(this)->Symbol(index));
}

// The index counts auxiliary entries too, so callers that want symbols only must check AuxKind.
const tSymbolEntry* TCoff::Symbol(int index) const {
  if (index < 0 || index >= SymbolCount())
    throw TCoffError("Error: Symbol entry #" + std::to_string(index) + " is out of range");
  return &Symbols[static_cast<size_t>(index)];
}

tSectionInfo* TCoff::Section(int index) {
  return const_cast<tSectionInfo*>(static_cast<const TCoff*>(this)->Section(index));
}

const tSectionInfo* TCoff::Section(int index) const {
  if (index < 0 || index >= SectionCount())
    throw TCoffError("Error: Section #" + std::to_string(index) + " is out of range");
  return &Sections[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------------------------
// Dump

void TCoff::DumpSection(std::ostream& out, const tSectionInfo& section) {
  const CoffSectionHeader& h = section.Header;
  out << "Section Header:\n"
      << "s_name=" << SymbolName(h.s_name) << "\n"
      << "s_paddr=" << HexLongText(h.s_paddr) << "\n"
      << "s_vaddr=" << HexLongText(h.s_vaddr) << "\n"
      << "s_size=" << HexLongText(h.s_size) << "\n"
      << "s_scnptr=" << HexLongText(h.s_scnptr) << "\n"
      << "s_relptr=" << HexLongText(h.s_relptr) << "\n"
      << "s_lnnoptr=" << HexLongText(h.s_lnnoptr) << "\n"
      << "s_nreloc=" << h.s_nreloc << "\n"
      << "s_nlnno=" << h.s_nlnno << "\n"
      << "s_flags=" << HexLongText(h.s_flags) << "\n\n";
  for (const auto& l : section.LineNumbers)
    out << "Line Number: l_srcndx=" << l.l_srcndx << ", l_lnno=" << l.l_lnno
        << ", l_paddr=" << HexLongText(l.l_paddr) << ", l_flags=" << HexWordText(l.l_flags)
        << ", l_fcnndx=" << l.l_fcnndx << "\n";
  if (!section.LineNumbers.empty()) out << "\n";
  for (const auto& r : section.Relocations)
    out << "Relocation: r_vaddr=" << HexLongText(r.r_vaddr) << ", r_symndx=" << r.r_symndx
        << ", r_offset=" << r.r_offset << ", r_type=" << r.r_type << "\n";
  if (!section.Relocations.empty()) out << "\n";
  if (!section.Data.empty()) {
    static const char digits[] = "0123456789abcdef";
    std::string text = "Raw Data:\n";
    // Two digits per byte and one space per four bytes, plus some spare room.
    text.reserve(text.size() + section.Data.size() * 2 + section.Data.size() / 4 + 40);
    for (size_t i = 0; i < section.Data.size(); ++i) {
      text.push_back(digits[section.Data[i] >> 4]);
      text.push_back(digits[section.Data[i] & 15]);
      // Groups of 4 bytes, 8 groups to a line: after byte 32 the space comes first, then the line
      // break.
      if ((i + 1) % 4 == 0) text.push_back(' ');
      if ((i + 1) % 32 == 0) text.push_back('\n');
    }
    text += "\n\n";
    out << text;
  }
  // For a loaded file, Data is empty only when s_size is 0, so the null pointer goes together with
  // a size of 0.
  if (h.s_flags & kSectionCode)
    DumpExtra(out, h.s_paddr, h.s_size, section.Data.empty() ? nullptr : section.Data.data());
  out << "\n";
}

// Prints one entry in the layout that ReadSymbols chose for it. The layouts overlap, so AuxKind
// must be right: the size is 16 bits at offset 6 for a tag or array, but 32 bits at offset 4 for a
// function.
void TCoff::DumpSymbol(std::ostream& out, const tSymbolEntry& e) const {
  switch (e.AuxKind) {
    case kAuxNone:
      out << "Symbol: n_name=" << SymbolName(e.n_name()) << ", n_value=" << HexLongText(e.n_value())
          << ", n_scnum=" << e.n_scnum() << ", n_type=" << HexWordText(e.n_type())
          << ", n_sclass=" << unsigned{e.n_sclass()} << ", n_numaux=" << unsigned{e.n_numaux()};
      break;
    case kAuxFile:
      out << "Aux File: x_offset=" << e.U32(0) << ", x_incline=" << e.U32(4);
      break;
    case kAuxSection:
      out << "Aux Scn: x_scnlen=" << e.U32(0) << ", x_nreloc=" << e.U16(4)
          << ", x_nlineno=" << e.U16(6);
      break;
    case kAuxTag:
      out << "Aux Tag: x_size=" << e.U16(6) << ", x_endndx=" << e.U32(12);
      break;
    case kAuxEndOfStruct:
      out << "Aux Eos: x_tagndx=" << e.U32(0) << ", x_size=" << e.U16(6);
      break;
    case kAuxFunction:
      out << "Aux Fcn: x_tagndx=" << e.U32(0) << ", x_size=" << e.U32(4)
          << ", x_lnnoptr=" << e.U32(8) << ", x_endnds=" << e.U32(12);
      break;
    case kAuxArray:
      out << "Aux Arr: x_tagndx=" << e.U32(0) << ", x_lnno=" << e.U16(4) << ", x_size=" << e.U16(6);
      for (int d = 0; d < 5; ++d) out << ", x_dimen[" << d << "]=" << e.U16(8 + 2 * d);
      break;
    case kAuxEndBlock:
      out << "Aux Eobf: x_lnno=" << e.U16(4);
      break;
    case kAuxBeginBlock:
      out << "Aux Bobf: x_lnno=" << e.U16(4) << ", x_endndx=" << e.U32(12);
      break;
    case kAuxVariable:
      out << "Aux Var: x_tagndx=" << e.U32(0) << ", x_size=" << e.U16(6);
      break;
    case kAuxBitField:
      out << "Aux Field: x_size=" << e.U16(6);
      break;
    case kAuxFixedPoint:
      out << "Aux FixedPt: x_place=" << e.U16(0);
      break;
    // Also taken for kAuxUnknown, which includes every auxiliary entry after a symbol's first.
    default:
      out << "Error Aux Entry";
      break;
  }
}

// Writes nothing until Loaded is set.
void TCoff::Dump(std::ostream& out) {
  if (!Loaded) return;
  DumpHeaders(out);
  for (const auto& section : Sections) DumpSection(out, section);
  if (!Symbols.empty()) {
    out << "Symbol Table:\n";
    for (size_t i = 0; i < Symbols.size(); ++i) {
      // Auxiliary entries take an index as well, so the numbers agree with references such as
      // r_symndx in the relocations.
      out << "Index[" << i << "]= ";
      DumpSymbol(out, Symbols[i]);
      out << "\n";
    }
    out << "\n";
  }
  if (!Strings.empty()) {
    out << "String Table:\n";
    for (const auto& s : Strings) out << "Offset[" << s.Offset << "]= " << s.Str << "\n";
    out << "\n";
  }
  if (Ext) Ext->Dump(out);
  out << "Size=" << FileSize << "\n";
}

// ---------------------------------------------------------------------------------------------
// TCoffExt

TCoffExt::TCoffExt(TCoff* owner) : Owner(owner) {}

TCoffExt::~TCoffExt() { Owner = nullptr; }

// Reads the extension header at HeaderOffset and then the tables it points to. With HeaderOffset
// at -1 there is no header to read, and the object keeps just the values NoteSpecialSymbol gave
// it.
void TCoffExt::Load(CoffFile& file) {
  if (HeaderOffset == -1) return;
  auto fail = [this](const char* what) { throw TCoffError(Owner->ErrorPrefix() + what); };
  uint8_t raw[kExtHeaderSize];
  if (!file.ReadAt(static_cast<uint32_t>(HeaderOffset), raw, sizeof raw))
    fail(" couldn't read TAV Extended file header.");
  // The fields are packed: 2 bytes of magic, then 4-byte fields from offset 2 on, so they are not
  // aligned and are taken out one at a time.
  Header.f_magic = GetU16(raw);
  Header.f_offslstfile = GetU32(raw + 2);
  Header.f_lstlnnoptr = GetU32(raw + 6);
  Header.f_nlstlnno = GetU32(raw + 10);
  Header.f_fninfoptr = GetU32(raw + 14);
  Header.f_nfninfo = GetU32(raw + 18);
  Header.f_flags = GetU32(raw + 22);
  if (Header.f_magic != kExtMagic) fail(" doesn't appear to be a valid TAV Extended COFF.");

  // Set flag bits mean that a part is left out: bit 0 the list file's name and lines, bit 1 the
  // function records. With f_flags 2 the list lines are read and the functions are not.
  if (!(Header.f_flags & 1)) {
    ListFileName = Owner->GetString(Header.f_offslstfile);
    const uint64_t size = uint64_t{Header.f_nlstlnno} * kListLineSize;
    if (!file.Holds(Header.f_lstlnnoptr, size)) fail(" couldn't read TAV Extended list line information.");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!file.ReadAt(Header.f_lstlnnoptr, bytes.data(), bytes.size()))
      fail(" couldn't read TAV Extended list line information.");
    ListLines.resize(Header.f_nlstlnno);
    for (size_t i = 0; i < ListLines.size(); ++i) {
      ListLines[i].l_lstlnno = GetU32(bytes.data() + i * kListLineSize);
      ListLines[i].l_paddr = GetU32(bytes.data() + i * kListLineSize + 4);
    }
  }
  if (!(Header.f_flags & 2)) {
    const uint64_t size = uint64_t{Header.f_nfninfo} * kFunctionRecordSize;
    if (!file.Holds(Header.f_fninfoptr, size)) fail(" couldn't read TAV function information.");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!file.ReadAt(Header.f_fninfoptr, bytes.data(), bytes.size()))
      fail(" couldn't read TAV function information.");
    Functions.resize(Header.f_nfninfo);
    for (size_t i = 0; i < Functions.size(); ++i) {
      const uint8_t* p = bytes.data() + i * kFunctionRecordSize;
      Functions[i].f_symndx = GetU32(p);
      // The type takes a single byte, which is why the parent function follows at offset 5.
      Functions[i].f_type = p[4];
      Functions[i].f_parentfn = GetU32(p + 5);
    }
  }
}

void TCoffExt::Dump(std::ostream& out) const {
  out << "TAV Extended COFF Information:\n" << std::string(35, '=') << "\n\n";
  out << "Information extracted from the symbol table:\n"
      << "TAV header offset=" << HexLongText(static_cast<uint32_t>(HeaderOffset)) << "\n";
  if (PointerSize != -1) out << "Pointer Size=" << PointerSize << "\n";
  out << "Case State=" << (CaseSensitive ? "TRUE" : "FALSE") << "\n"
      << "short Width=" << ShortWidth << "\n"
      << "int Width=" << IntWidth << "\n"
      << "long Width=" << LongWidth << "\n\n";
  // The magic number doubles as the sign that Load has read a header; without one, only the values
  // from the symbol table are printed.
  if (Header.f_magic == kExtMagic) {
    out << "Header:\n"
        << "f_magic=" << HexWordText(Header.f_magic) << "\n"
        << "f_offslstfile=" << Header.f_offslstfile << " [" << ListFileName << "]\n"
        << "f_lstlnnoptr=" << HexLongText(Header.f_lstlnnoptr) << "\n"
        << "f_nlstlnno=" << Header.f_nlstlnno << "\n"
        << "f_fninfoptr=" << HexLongText(Header.f_fninfoptr) << "\n"
        << "f_nfninfo=" << Header.f_nfninfo << "\n"
        << "f_flags=" << HexLongText(Header.f_flags) << "\n\n";
    for (const auto& l : ListLines)
      out << "List Line Number: l_lstlnno=" << l.l_lstlnno << ", l_paddr=" << HexLongText(l.l_paddr)
          << "\n";
    if (!ListLines.empty()) out << "\n";
    for (size_t i = 0; i < Functions.size(); ++i) {
      const auto& f = Functions[i];
      const char* type_name = f.f_type == F_INLINEDIN ? "[F_INLINEDIN]"
                              : f.f_type == F_GOTOFROM ? "[F_GOTOFROM]"
                              : f.f_type == F_ISR      ? "[F_ISR]"
                                                       : "";
      out << "Function[" << i << "]: f_symndx=" << f.f_symndx << ", f_type=" << unsigned{f.f_type}
          << " " << type_name << ", f_parentfn=" << f.f_parentfn << "\n";
    }
    if (!Functions.empty()) out << "\n";
    out << "\n";
  }
}

}  // namespace jx::coff
