/*
 * Builds a COFF debug file in memory from the compile's data. Build fills shared tables of
 * sections, strings, symbols and function ranges in a set order, and Bytes then writes them out
 * without changing them. Sections come before symbols, because a symbol names its section by
 * number, and the record stream then drives the symbols in source order. End indices are not known
 * when an entry is written, so a stack of requests remembers the auxiliary entries to complete.
 * Imported modules are appended with their indices shifted, and file offsets are computed last.
 */
#include "compiler/formats/coffdebug/jx_coff_generator.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <unordered_set>

#include "common/coff/jx_coff.h"
#include "common/paths/jx_paths.h"

namespace jx::formats {

namespace {

using coff::GetU16;
using coff::GetU32;
using coff::PutU16;
using coff::PutU32;

constexpr uint32_t kCodeFlags = 0x1020;
constexpr uint32_t kDataFlags = 0x1080;
constexpr uint32_t kNoTag = 0xFFFFFFFF;

// Symbol storage classes.
constexpr uint8_t kClassSpecial = 0;
constexpr uint8_t kClassExternal = 2;
constexpr uint8_t kClassStatic = 3;
constexpr uint8_t kClassLabel = 6;
constexpr uint8_t kClassStructMember = 8;
constexpr uint8_t kClassStructTag = 10;
constexpr uint8_t kClassUnionMember = 11;
constexpr uint8_t kClassUnionTag = 12;
constexpr uint8_t kClassEnumTag = 15;
constexpr uint8_t kClassEnumMember = 16;
constexpr uint8_t kClassBitField = 18;
constexpr uint8_t kClassBlock = 100;
constexpr uint8_t kClassFunctionBlock = 101;
constexpr uint8_t kClassEndOfStruct = 102;
constexpr uint8_t kClassFile = 103;
constexpr uint8_t kClassEndOfFile = 107;
constexpr uint8_t kClassList = 108;
constexpr uint8_t kClassDefine = 201;
constexpr int16_t kDebugSection = -2;

// Identifier kinds and attribute bits of the identifier table.
constexpr uint8_t kKindConstant = 3;
constexpr uint8_t kKindFunction = 4;
constexpr uint8_t kKindMember = 5;
constexpr uint8_t kKindParameter = 6;
constexpr uint8_t kKindSubscript = 7;
constexpr uint8_t kKindStructure = 8;
constexpr uint8_t kKindUnion = 9;
constexpr uint32_t kAttrPointer = 1u << 3;
constexpr uint32_t kAttrConst = 1u << 4;
constexpr uint32_t kAttrArray = 1u << 6;
constexpr uint32_t kAttrEnum = 1u << 7;

CoffEntry AuxEntry() { return CoffEntry{}; }

// Option-signature type codes as widths in bits.
uint32_t TypeCodeBits(uint8_t code) {
  switch (code) {
    case 9: return 8;
    case 10: return 16;
    case 11: return 1;
    case 15: return 32;
    default: return 0;
  }
}

}  // namespace

// ---- Strings.

uint32_t CoffStringTable::Add(const std::string& text) {
  // Offsets count from the table's 4-byte length field, so the first string is at 4; after "3"
  // with its terminator the next is at 6.
  const uint32_t offset = 4 + Used();
  const std::string stored = text.empty() ? std::string(" ") : text;
  bytes_.insert(bytes_.end(), stored.begin(), stored.end());
  bytes_.push_back(0);
  return offset;
}

// Places a string at a given offset by padding with zeros up to it. Text is appended at the end,
// so strings have to come in ascending offsets; one at or below the used size gets no padding and
// lands behind what is there.
void CoffStringTable::AddAt(uint32_t offset, const std::string& text) {
  if (offset >= 4 && offset - 4 > Used()) bytes_.resize(offset - 4, 0);
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  bytes_.push_back(0);
}

// Seven characters or fewer stand in the field itself. Longer names leave the first four bytes
// zero and put a string table offset in the last four, so an eight-character name already goes to
// the table.
void CoffStringTable::SetName(uint8_t* name8, const std::string& text) {
  std::memset(name8, 0, 8);
  if (text.size() < 8) {
    std::memcpy(name8, text.data(), text.size());
  } else {
    PutU32(name8 + 4, Add(text));
  }
}

// ---- The generator.

CoffGenerator::CoffGenerator(const CoffDebugInput& input)
    : in_(input), traits_(CoffTraitsOf(input.core)) {
  // The map points into the input's label list, which must not change afterwards. When two labels
  // share an id the first is kept.
  for (const CoffLabel& label : in_.labels) labels_.emplace(label.id, &label);
}

bool CoffGenerator::Identifier(uint16_t id, CoffIdentifier& record) const {
  return in_.identifier_for_debug && in_.identifier_for_debug(id, record);
}

// Walks back over the parameters directly before ID that share its name id. For identifiers 20 and
// 21, both nameless parameters of routine 19, id 21 gives 1 and id 20 gives 0. Anything but a
// parameter gives -1. Named parameters get a number too, so callers check the name as well.
int32_t CoffGenerator::NamelessParameterNumber(uint16_t id) const {
  // The parameters of the same name entry (none) before it, counted from 0.
  CoffIdentifier record, before;
  if (!Identifier(id, record) || record.Kind != kKindParameter) return -1;
  int32_t n = 0;
  for (uint16_t p = static_cast<uint16_t>(id - 1); p >= kCoffFirstIdentifier && Identifier(p, before); --p) {
    if (before.Kind != kKindParameter || before.NameId != record.NameId) break;
    ++n;
  }
  return n;
}

std::string CoffGenerator::NameOf(uint16_t name_id) const {
  return in_.name_text ? in_.name_text(name_id) : "??" + std::to_string(name_id);
}

// The order of the steps matters. Sections and ranges must exist before Symbols looks them up.
// Line numbers are tied to functions after Symbols, when the symbol indices are known, and before
// the modules arrive, so that the modules' own line entries keep their links. The code index is
// rebuilt once module sections are appended. FilePointers precedes Extension, which needs the
// symbol table's offset.
void CoffGenerator::Build() {
  Headers();
  sections_.clear();
  CoffSectionItem udata;
  strings_.SetName(udata.s_name, ".udata");
  udata.s_size = traits_.udata_size;
  udata.s_flags = kDataFlags;
  sections_.push_back(std::move(udata));
  RomDataSections();
  TextSections();
  IndexCodeSections();
  FunctionIndex();
  Symbols();
  LineNumberFixUp();
  // Section numbers above this count belong to imported modules.
  const size_t own_sections = sections_.size();
  ImportModules();
  IndexCodeSections();
  ImportedRoutines(own_sections);
  FilePointers();
  Extension();
}

void CoffGenerator::Headers() {
  timdat_ = in_.timestamp;
  vstamp_ = CoffVersionStamp(in_.version_text);
}

void CoffGenerator::AddSection(const std::string& name, uint32_t paddr, std::vector<uint8_t> data,
                               uint32_t flags) {
  CoffSectionItem s;
  strings_.SetName(s.s_name, name);
  s.s_paddr = paddr;
  // The size is taken before the data is moved away on the next line.
  s.s_size = static_cast<uint32_t>(data.size());
  s.data = std::move(data);
  s.s_flags = flags;
  sections_.push_back(std::move(s));
}

void CoffGenerator::RomDataSections() {
  uint32_t n = 0;
  for (const CoffRomRun& run : in_.rom_runs) {
    ++n;
    AddSection(".romdata" + std::to_string(n), run.address / traits_.romdata_divisor, run.bytes,
               kCodeFlags);
  }
}

// Splits program memory into one section for each unbroken run of used words. A run ends at an
// unused word, at a word owned by an imported module, or at the end of memory. Used words 0 to 1
// and 4 give .text at word 0 and .text1 at word 4.
void CoffGenerator::TextSections() {
  std::vector<uint8_t> buffer;
  buffer.reserve(512);
  uint32_t range_start = 0;
  auto flush = [&] {
    if (!buffer.empty()) {
      const std::string name = text_count_ == 0 ? ".text" : ".text" + std::to_string(text_count_);
      ++text_count_;
      AddSection(name, WordToFile(range_start), std::move(buffer), kCodeFlags);
    }
    buffer.clear();
  };
  if (!in_.read_word || in_.rom_words == 0) return;
  const uint32_t last = in_.rom_words - 1;
  const bool force_last = in_.c_device_id != 508 && in_.c_device_id != 509;
  // While a run of unused words is skipped, the words are judged as the image holds them; the
  // last word of program memory counts as used only when the walk takes it directly.
  bool skipping = false;
  for (uint32_t w = 0; w <= last; ++w) {
    const CoffProgramWord word = in_.read_word(w);
    if (word.imported_data) {
      flush();
      skipping = false;
      continue;
    }
    uint16_t value = word.value;
    bool used = word.instr_id != traits_.unused_instr_id;
    if (w == last && force_last) {
      // The last word takes this value whatever the program holds. After skipped words it is
      // written only if the program uses it; otherwise it is written in any case.
      value = 0x0A00;
      if (!skipping) used = true;
    }
    if (!used) {
      flush();
      skipping = true;
      continue;
    }
    skipping = false;
    if (buffer.empty()) range_start = w;
    buffer.push_back(static_cast<uint8_t>(value));
    buffer.push_back(static_cast<uint8_t>(value >> 8));
  }
  flush();
}

uint64_t CoffGenerator::SectionEnd(const CoffSectionItem& s) const {
  // A code section's size is in bytes and its address in the file's unit: words on the 14-bit
  // and 12-bit cores, where its last address is s_paddr + s_size / 2 - 1.
  uint64_t size = s.s_size;
  // The result is one past the last address. With one unit per word, 5 bytes at address 0x10 end
  // at 0x13; the 64-bit sum keeps a section at the top of the range from wrapping.
  if ((s.s_flags & 0x20) && traits_.file_units_per_word == 1) size = (size + 1) / 2;
  return uint64_t{s.s_paddr} + size;
}

// Must run again after sections are added, since the index holds section numbers and addresses as
// they were.
void CoffGenerator::IndexCodeSections() {
  code_index_.clear();
  for (size_t i = 0; i < sections_.size(); ++i)
    if ((sections_[i].s_flags & 0x20) == 0x20)
      code_index_.push_back({sections_[i].s_paddr, static_cast<uint16_t>(i + 1)});
  std::stable_sort(code_index_.begin(), code_index_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // The quick lookup holds only when no two code sections share an address.
  code_index_exact_ = true;
  // Comparing neighbours is enough: in start order, an overlap shows up between some pair of
  // neighbours. A section ending at 4 and one starting at 4 do not overlap.
  for (size_t i = 1; i < code_index_.size(); ++i) {
    const CoffSectionItem& before = sections_[code_index_[i - 1].second - 1];
    if (SectionEnd(before) > code_index_[i].first) code_index_exact_ = false;
  }
}

// Returns the section number counted from 1, or 0 when no section with all bits of MASK holds
// ADDRESS. Code lookups use a binary search while no code sections overlap; otherwise the first
// match in file order wins, which a search by start could not promise.
uint16_t CoffGenerator::FindSection(uint32_t address, uint32_t mask) const {
  if (mask == 0x20 && code_index_exact_) {
    auto it = std::upper_bound(code_index_.begin(), code_index_.end(), address,
                               [](uint32_t a, const auto& e) { return a < e.first; });
    if (it == code_index_.begin()) return 0;
    --it;
    const CoffSectionItem& s = sections_[it->second - 1];
    return uint64_t{address} < SectionEnd(s) ? it->second : 0;
  }
  for (size_t i = 0; i < sections_.size(); ++i) {
    const CoffSectionItem& s = sections_[i];
    if ((s.s_flags & mask) == mask && s.s_paddr <= address && uint64_t{address} < SectionEnd(s))
      return static_cast<uint16_t>(i + 1);
  }
  return 0;
}

void CoffGenerator::FunctionIndex() {
  for (const CoffFunctionRange& r : in_.functions) {
    CoffRangeRecord record;
    record.Identifier = r.Identifier;
    record.Flags = r.Flags;
    record.Owner = r.Owner;
    record.Start = r.Start;
    record.End = r.End;
    functions_.Add(record);
  }
}

// ---- Symbols.

uint32_t CoffGenerator::AddEntry(const CoffEntry& entry) {
  symbols_.push_back(entry);
  return static_cast<uint32_t>(symbols_.size() - 1);
}

// Writes the 18-byte entry: name at 0, value at 8, section at 12, type at 14, class at 16 and
// auxiliary count at 17. The caller must append exactly NUMAUX auxiliary entries next, because
// readers and CopyFunctionSymbols step by that count.
uint32_t CoffGenerator::AddSymbol(const std::string& name, uint32_t value, int16_t scnum,
                                  uint16_t type, uint8_t sclass, uint8_t numaux) {
  CoffEntry e{};
  strings_.SetName(e.data(), name);
  PutU32(e.data() + 8, value);
  PutU16(e.data() + 12, static_cast<uint16_t>(scnum));
  PutU16(e.data() + 14, type);
  e[16] = sclass;
  e[17] = numaux;
  return AddEntry(e);
}

void CoffGenerator::SetEndIndex(uint32_t aux_index, uint32_t value) {
  if (aux_index < symbols_.size()) PutU32(symbols_[aux_index].data() + 12, value);
}

void CoffGenerator::AddFileSymbol(uint8_t file_index, uint32_t include_line) {
  const std::string name = file_index < in_.source_files.size() ? in_.source_files[file_index] : "";
  const uint32_t symbol = AddSymbol(".file", 0, kDebugSection, 0, kClassFile, 1);
  CoffEntry aux = AuxEntry();
  PutU32(aux.data(), strings_.Add(name));
  PutU32(aux.data() + 4, include_line);
  AddEntry(aux);
  // Slot 0 is a filler, so that the list is indexed by include depth with the main source at 1.
  if (file_symbols_.empty()) file_symbols_.push_back(0);
  file_symbols_.push_back(symbol);
}

// Copies the record stream with 'E' marks moved behind records that still belong to the ended
// file. An include's end is held pending until a record of another file appears, and the record
// before that one takes the mark. For records x, E, y of file 1 followed by z of file 0, y becomes
// the end and the original mark goes blank.
std::vector<LineAddressRecord> CoffGenerator::PreScan() const {
  std::vector<LineAddressRecord> list;
  list.reserve(in_.line_records.size());
  int depth = 1;
  std::vector<uint8_t> stack(2, 0);
  bool first_include = true;
  bool end_pending = false;
  uint32_t nesting = 0;
  uint8_t ended_file = 0;
  size_t next = 0;
  for (const LineAddressRecord& record : in_.line_records) {
    ++next;
    list.push_back(record);
    bool kept = true;
    switch (record.MarkerKind) {
      case 'E':
        --depth;
        if (nesting > 0) {
          --nesting;
        } else {
          if (end_pending) {
            // A second end while one is pending closes the earlier one on the record before it, so
            // two files ending together keep two marks.
            if (list.size() >= 2) list[list.size() - 2].MarkerKind = 'E';
          } else {
            end_pending = true;
          }
          ended_file = record.FileIndex;
          list.back().MarkerKind = ' ';
        }
        break;
      case 'I':
        if (first_include && record.MarkerValue != 1) {
          // Includes before the first one with value 1 are dropped, so they neither raise the
          // depth nor produce a file symbol.
          list.pop_back();
          kept = false;
          break;
        }
        first_include = false;
        ++depth;
        if (stack.size() <= static_cast<size_t>(depth)) stack.resize(depth + 1, 0);
        stack[depth] = record.FileIndex;
        // An include with the same file index as the level above shows no change of index at its
        // end, so comparison cannot find that end. NESTING counts such levels, and their 'E' stays
        // in place.
        if (depth > 1 && stack[depth - 1] == record.FileIndex) ++nesting;
        break;
      case 'P': {
        // The dropped function's records go, back to and with its 'f'.
        size_t k = list.size() - 1;
        while (k > 0 && list[k - 1].MarkerKind != 'f') --k;
        list.resize(k > 0 ? k - 1 : list.size() - 1);
        kept = false;
        break;
      }
      default:
        break;
    }
    if (kept && end_pending) {
      if (depth < 1) {
        list.back().MarkerKind = 'E';
        end_pending = false;
      } else if (record.FileIndex != ended_file && list.size() >= 2) {
        list[list.size() - 2].MarkerKind = 'E';
        end_pending = false;
      }
    }
    if (depth < 1) break;
  }
  // The code of the main source's last line trails its end: it belongs to that line, so the
  // main source ends after it.
  if (depth < 1 && !list.empty() && list.back().MarkerKind == 'E') {
    const size_t end = list.size() - 1;
    for (; next < in_.line_records.size(); ++next) {
      if (in_.line_records[next].IsCode) list.push_back(in_.line_records[next]);
    }
    if (list.size() - 1 != end) {
      list[end].MarkerKind = ' ';
      list.back().MarkerKind = 'E';
    }
  }
  return list;
}

// Walks the prepared records once and writes file, function, block, variable, tag and label
// symbols as they come. Line entries go to the section holding their code. DEPTH is the include
// level, with 1 for the main source and 0 after its end; BLOCK_DEPTH counts open braces, so that
// the last one closes the function.
void CoffGenerator::Symbols() {
  const std::vector<LineAddressRecord> records = PreScan();
  AddFileSymbol(0, 0);
  LibraryRoutines(false);
  bool routines_at_users_written = false;
  size_t depth = 1;
  int block_depth = 0;
  bool in_function = false;
  for (const LineAddressRecord& r : records) {
    // Code of no source line (line 0) gets no line-number entry; its list line still names it.
    if (r.IsCode && r.SourceLine != 0) {
      const uint32_t address = WordToFile(r.Address);
      const uint16_t s = FindSection(address, 0x20);
      if (s != 0) {
        CoffSectionItem& section = sections_[s - 1];
        section.has_lines = true;
        CoffLineEntry line;
        line.l_srcndx = depth < file_symbols_.size() ? file_symbols_[depth] : 0;
        line.l_lnno = r.SourceLine;
        line.l_paddr = address;
        section.lines.push_back(line);
      }
    }
    if (r.CountsLine) list_lines_.push_back({r.ListLine, WordToFile(r.Address)});
    switch (r.MarkerKind) {
      case 'I':
        if (depth >= 1) AddSymbol(".eof", 0, kDebugSection, 0, kClassEndOfFile, 0);
        // Trims deeper levels left from an earlier include, so the new file's symbol lands at
        // index DEPTH + 1 as counted before the increment. At depth 1 the list is cut to two slots
        // and the include gets slot 2.
        file_symbols_.resize(depth + 1);
        ++depth;
        AddFileSymbol(static_cast<uint8_t>(r.MarkerValue), r.SourceLine);
        break;
      case 'E':
        if (depth == 0) break;
        --depth;
        if (depth == 0) {
          LibraryRoutines(true);
          routines_at_users_written = true;
          WriteBitTags();
        }
        AddSymbol(".eof", 0, kDebugSection, 0, kClassEndOfFile, 0);
        if (depth >= 1 && depth < file_symbols_.size()) {
          const uint32_t file = file_symbols_[depth];
          // Going back to the including file repeats its .file entry. Both entries are copied
          // first, since AddEntry can reallocate the table. Line entries still name the first
          // .file symbol, as file_symbols_ is not changed here.
          const CoffEntry symbol = symbols_[file];
          const CoffEntry aux = symbols_[file + 1];
          AddEntry(symbol);
          AddEntry(aux);
        }
        break;
      case 'f':
        // A function that gets no symbol leaves IN_FUNCTION false, so its braces write nothing and
        // its variables are treated as outside a function.
        in_function = AddFunctionSymbol(r.MarkerValue, r.SourceLine) >= 0;
        block_depth = 0;
        break;
      case '{':
        if (in_function) {
          AddBlockBegin(r.SourceLine, r.MarkerValue);
          ++block_depth;
        }
        break;
      case '}':
        if (in_function) {
          --block_depth;
          AddBlockEnd(r.SourceLine, r.MarkerValue, block_depth <= 0);
          if (block_depth <= 0) in_function = false;
        }
        break;
      case 'V':
        AddVariableSymbol(r.MarkerValue, in_function, false);
        break;
      case 'T':
        AddStructTag(r.MarkerValue, true);
        break;
      case 'L':
        AddLabelSymbol(r.MarkerValue);
        break;
      case 'X':
        AddSymbol(r.MarkerValue == 0 ? ".nolist" : ".list", r.SourceLine, kDebugSection, 0,
                  kClassList, 0);
        break;
      default:
        break;
    }
  }
  // A stream without the main source's end still gets the routines and the tags its bit
  // variables name.
  if (!routines_at_users_written) LibraryRoutines(true);
  if (!pending_bits_.empty()) WriteBitTags();
}

// Writes function symbols for routines whose name begins with '@'. They are split over two calls
// by whether a routine starts where another function does: those with a start of their own come
// ahead of the source's symbols, the others at its end. With starts 8 for a user's function and 16
// for the routine, the first call writes it.
void CoffGenerator::LibraryRoutines(bool at_users_starts) {
  auto compiler_routine = [this](uint16_t identifier) {
    CoffIdentifier routine;
    if (!Identifier(identifier, routine)) return false;
    const std::string name = NameOf(routine.NameId);
    return !name.empty() && name[0] == '@';
  };
  std::unordered_set<uint32_t> users_starts;
  for (const CoffFunctionRange& range : in_.functions)
    if (!compiler_routine(range.Identifier)) users_starts.insert(range.Start);
  std::unordered_set<uint16_t> done;
  for (const CoffFunctionRange& range : in_.functions) {
    CoffIdentifier routine;
    if (!Identifier(range.Identifier, routine) || !compiler_routine(range.Identifier)) continue;
    const std::vector<size_t> ranges = functions_.FindById(range.Identifier);
    const uint32_t start = ranges.empty() ? range.Start : functions_.Record(ranges.front()).Start;
    if ((users_starts.count(start) != 0) != at_users_starts) continue;
    // A routine with several ranges is written once; AddBlockEnd adds its other ranges as copies.
    if (!done.insert(range.Identifier).second) continue;
    if (AddFunctionSymbol(routine.NameId, 0) < 0) continue;
    CoffIdentifier param;
    // The parameters follow the routine's identifier and have it as parent, so the first other
    // identifier ends the list. The 32-bit counter keeps the loop from wrapping at 0xFFFF.
    for (uint32_t id = uint32_t{range.Identifier} + 1; id <= 0xFFFF; ++id) {
      if (!Identifier(static_cast<uint16_t>(id), param) || param.Parent != range.Identifier) break;
      AddVariableSymbol(static_cast<uint16_t>(id), true, true);
    }
    AddBlockBegin(0, FileToWord(range.Start));
    AddBlockEnd(0, FileToWord(range.End), true);
  }
}

void CoffGenerator::ImportedRoutines(size_t own_sections) {
  // A routine of an imported module that the program calls has a range of its own: its
  // function symbol and blocks stand beside the module's symbols, in the module's section.
  for (const CoffFunctionRange& range : in_.functions) {
    CoffIdentifier routine;
    if (!Identifier(range.Identifier, routine)) continue;
    const std::vector<size_t> ranges = functions_.FindById(range.Identifier);
    // A nonzero symbol index means the function already has its symbol. Index 0 is the main
    // source's .file entry, so it cannot be a function's.
    if (ranges.empty() || functions_.Record(ranges.front()).SymbolIndex != 0) continue;
    if (FindSection(range.Start, 0x20) <= own_sections) continue;
    if (AddFunctionSymbol(routine.NameId, 0) < 0) continue;
    AddBlockBegin(0, FileToWord(range.Start));
    AddBlockEnd(0, FileToWord(range.End), true);
  }
}

// Writes the function's symbol, its .bf and their auxiliary entries for its range with the lowest
// start, and returns the symbol's index. A name with no global identifier or range gives -1 and
// leaves the tables alone. The requests pushed are, from the bottom, the function's entry (0), the
// .bf (1) and a marker with the identifier (3); open blocks then stack above the marker until
// AddBlockEnd unwinds them.
int64_t CoffGenerator::AddFunctionSymbol(uint16_t name_id, uint16_t line) {
  const uint16_t identifier = in_.find_global_identifier ? in_.find_global_identifier(name_id) : 0;
  const std::vector<size_t> ranges = functions_.FindById(identifier);
  if (identifier == 0 || ranges.empty()) return -1;
  const TypeInfo type = EncodeSymbolType(identifier, true);
  CoffRangeRecord& first = functions_.Record(ranges.front());
  const int16_t s = static_cast<int16_t>(FindSection(first.Start, 0x20));
  // An array type writes no auxiliary entry here, so the count and the entries appended below must
  // use the same test.
  const bool tag_aux = type.has_aux && !type.array_aux;
  const uint32_t symbol = AddSymbol(NameOf(name_id), first.Start, s, type.type, kClassExternal,
                                    tag_aux ? 2 : 1);
  first.SymbolIndex = symbol;
  requests_.push_back({0, static_cast<uint32_t>(symbols_.size())});
  AddEntry(AuxEntry());
  if (tag_aux) AddEntry(type.aux);
  AddSymbol(".bf", first.Start, s, 0, kClassFunctionBlock, 1);
  requests_.push_back({1, static_cast<uint32_t>(symbols_.size())});
  CoffEntry aux = AuxEntry();
  PutU16(aux.data() + 4, line);
  AddEntry(aux);
  requests_.push_back({3, identifier});
  return symbol;
}

void CoffGenerator::AddBlockBegin(uint16_t line, uint32_t word_address) {
  const uint32_t v = WordToFile(word_address) & 0xFFFF;
  AddSymbol(".bb", v, static_cast<int16_t>(FindSection(v, 0x20)), 0, kClassBlock, 1);
  requests_.push_back({1, static_cast<uint32_t>(symbols_.size())});
  CoffEntry aux = AuxEntry();
  PutU16(aux.data() + 4, line);
  AddEntry(aux);
}

// Ends the innermost open block and, when LAST, the function too: it writes .ef, completes the
// waiting end indices and then adds the function's other ranges as copies of the finished entries.
void CoffGenerator::AddBlockEnd(uint16_t line, uint32_t word_address, bool last) {
  uint32_t v = WordToFile(word_address) & 0xFFFF;
  if (last) {
    // The closing brace of a function expanded in line has no word of its own (the word after
    // the body is the caller's): the function's block ends with its code, at its ".ef".
    for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
      if (it->kind != 3) continue;
      const std::vector<size_t> ranges = functions_.FindById(static_cast<uint16_t>(it->value));
      if (!ranges.empty()) v = std::min(v, functions_.Record(ranges.front()).End);
      break;
    }
  }
  const int16_t s = static_cast<int16_t>(FindSection(v, 0x20));
  AddSymbol(".eb", v, s, 0, kClassBlock, 1);
  CoffEntry aux = AuxEntry();
  PutU16(aux.data() + 4, line);
  const uint32_t eb_aux = AddEntry(aux);
  // The function's marker separates its blocks from its .bf, so a surplus block end finds kind 3
  // and changes no end index.
  if (!requests_.empty() && requests_.back().kind == 1) {
    // A block's end index is that of its .eb auxiliary entry, whereas functions and tags name the
    // entry after their last one.
    SetEndIndex(requests_.back().value, eb_aux);
    requests_.pop_back();
  }
  if (!last) return;
  // Close the function: its ".ef", then the ends of ".bf" and of the function's entry.
  while (!requests_.empty() && requests_.back().kind != 3) requests_.pop_back();
  if (requests_.empty()) return;
  const uint16_t identifier = static_cast<uint16_t>(requests_.back().value);
  requests_.pop_back();
  const std::vector<size_t> ranges = functions_.FindById(identifier);
  const uint32_t end = ranges.empty() ? 0 : functions_.Record(ranges.front()).End;
  AddSymbol(".ef", end, s, 0, kClassFunctionBlock, 1);
  AddEntry(aux);
  // The two requests left are those of .bf and of the function itself; both receive the index of
  // the entry after .ef and its auxiliary.
  for (int k = 0; k < 2 && !requests_.empty(); ++k) {
    SetEndIndex(requests_.back().value, static_cast<uint32_t>(symbols_.size()));
    requests_.pop_back();
  }
  if (ranges.empty()) return;
  const uint32_t first_symbol = functions_.Record(ranges.front()).SymbolIndex;
  // Copies come last, so that they repeat end indices that are already filled in.
  for (size_t k = 1; k < ranges.size(); ++k) {
    CoffRangeRecord& copy = functions_.Record(ranges[k]);
    copy.SymbolIndex = CopyFunctionSymbols(first_symbol, copy.Start, copy.End);
  }
}

// Repeats the entries from FIRST through the .ef with its auxiliary entries. The function symbol
// and .bf get START, .ef gets END and the rest is copied as it stands. Returns the index of the
// copied function symbol.
uint32_t CoffGenerator::CopyFunctionSymbols(uint32_t first, uint32_t start, uint32_t end) {
  const size_t stop = symbols_.size();
  const uint32_t copy_index = static_cast<uint32_t>(symbols_.size());
  size_t i = first;
  bool function_symbol = true;
  while (i < stop) {
    CoffEntry primary = symbols_[i];
    const uint8_t numaux = primary[17];
    const bool is_ef = std::memcmp(primary.data(), ".ef\0\0\0\0\0", 8) == 0;
    if (function_symbol || std::memcmp(primary.data(), ".bf\0\0\0\0\0", 8) == 0)
      PutU32(primary.data() + 8, start);
    if (is_ef) PutU32(primary.data() + 8, end);
    function_symbol = false;
    AddEntry(primary);
    for (size_t a = 1; a <= numaux && i + a < stop; ++a) AddEntry(symbols_[i + a]);
    i += 1 + numaux;
    if (is_ef) break;
  }
  return copy_index;
}

uint8_t CoffGenerator::StorageClassOf(const CoffIdentifier& record) {
  if (record.Kind == 2 || record.Kind == 6) return kClassStatic;
  if (record.Kind == kKindStructure) return kClassStructTag;
  if (record.Kind == kKindUnion) return kClassUnionTag;
  if (record.Attributes & kAttrEnum) return kClassEnumTag;
  return 0;
}

uint32_t CoffGenerator::TagIndexOf(uint16_t identifier) const {
  auto it = tag_lookup_.find(identifier);
  return it == tag_lookup_.end() ? kNoTag : it->second;
}

// Follows the chain of type ids and builds a COFF type word: the base type in the low four bits
// and above it two bits for each derivation, outermost first (1 pointer, 2 function, 3 array). An
// array of pointers to type 8 gives 12 | 3 << 4 | 1 << 6, which is 0x7C. HAS_AUX and ARRAY_AUX
// tell callers whether AUX is needed and whether it holds dimensions.
CoffGenerator::TypeInfo CoffGenerator::EncodeSymbolType(uint16_t identifier, bool function) {
  TypeInfo info;
  CoffIdentifier current;
  if (!Identifier(identifier, current)) return info;
  uint32_t slot = 0;
  uint32_t dimension = 1;
  auto derive = [&](uint16_t derived) {
    // Six derivations fill the 16-bit word; further ones are dropped.
    if (slot >= 12) return;
    info.type = static_cast<uint16_t>(info.type | derived << (4 + slot));
    slot += 2;
  };
  auto store_dimension = [&](uint16_t entries) {
    if (dimension > 5) return;
    PutU16(info.aux.data() + 8 + 2 * (dimension - 1), entries);
    ++dimension;
  };
  if (function) derive(2);
  uint16_t id = identifier;
  // The bound stops a chain of type ids that leads back to itself.
  for (int guard = 0; guard < 256; ++guard) {
    // A type that is a function's entry: the variable is a pointer to that function, which
    // returns the entry's type.
    if (current.Kind == kKindFunction && id != identifier) {
      derive(1);
      derive(2);
    }
    if (current.Attributes & kAttrArray) {
      if (!info.array_aux) {
        info.array_aux = true;
        info.has_aux = true;
        PutU16(info.aux.data() + 6, static_cast<uint16_t>(current.Bits / 8));
      }
      derive(3);
      store_dimension(current.Entries);
      CoffIdentifier sub;
      // Further dimensions are subscript records directly behind the array that name it as parent,
      // and each adds a derivation and a dimension.
      for (uint32_t next = uint32_t{id} + 1; next <= 0xFFFF; ++next) {
        if (!Identifier(static_cast<uint16_t>(next), sub) || sub.Kind != kKindSubscript ||
            sub.Parent != id)
          break;
        derive(3);
        store_dimension(sub.Entries);
      }
    }
    if (current.Attributes & kAttrPointer) derive(1);
    if (current.TypeId <= 15) break;
    // A type reference with bit 15 stands for a pointer to that type.
    if (current.TypeId & 0x8000) derive(1);
    id = current.TypeId & 0x7FFF;
    if (!Identifier(id, current)) return info;
  }
  // The base type of the final record.
  bool tagged = false;
  uint16_t base = 0;
  if ((current.Attributes & kAttrEnum) && current.Kind == 1) {
    base = 9;
    tagged = true;
  } else if (current.Kind == kKindStructure) {
    base = 8;
    tagged = true;
  } else if (current.Kind == kKindUnion) {
    base = 9;
    tagged = true;
  } else {
    static const uint8_t kBase[16] = {0, 12, 12, 12, 12, 12, 12, 12, 12, 2, 14, 4, 15, 5, 6, 0};
    base = current.TypeId < 16 ? kBase[current.TypeId] : 0;
  }
  info.type = static_cast<uint16_t>(info.type | base);
  // The dimensions of an array already use the auxiliary entry, so an array of structures gets no
  // tag index.
  if (!info.array_aux && tagged) {
    info.has_aux = true;
    PutU32(info.aux.data(), TagIndexOf(id));
    PutU16(info.aux.data() + 6, static_cast<uint16_t>(current.Bits / 8));
  }
  info.single_bit = current.TypeId == 1;
  return info;
}

// Writes the symbol of a variable or parameter with its auxiliary entries. Identifiers that are
// unknown, not placed (location 0xFFFF) or nameless write nothing, except that a nameless
// parameter gets a name by its place when ANONYMOUS_ALLOWED is set.
void CoffGenerator::AddVariableSymbol(uint16_t identifier, bool inside_function,
                                      bool anonymous_allowed) {
  CoffIdentifier record;
  if (!Identifier(identifier, record)) return;
  std::string name = NameOf(record.NameId);
  if (name == "??65535") {
    // A library routine's parameter without a name is named by its place, as the symbol file
    // and the list file name it ("P0" in the routine's block for "@MUL88.P0").
    const int32_t place = NamelessParameterNumber(identifier);
    if (!anonymous_allowed || place < 0) return;
    name = "P" + std::to_string(place);
  }
  if (record.Location == 0xFFFF) return;
  uint32_t value = record.Location;
  int16_t section = 0;
  // A constant lives in program memory, so its location is a word address there; other variables
  // belong to the data section.
  if (record.Attributes & kAttrConst) {
    value = WordToFile(record.Location);
    section = static_cast<int16_t>(FindSection(value, 0x20));
  } else {
    section = static_cast<int16_t>(FindSection(0, 0x80));
  }
  TypeInfo type = EncodeSymbolType(identifier, false);
  uint8_t sclass = StorageClassOf(record);
  if (sclass == kClassStatic && !inside_function) sclass = kClassExternal;
  std::vector<CoffEntry> aux;
  bool bit = false;
  // A bit's location counts bits: 83 is byte 10, bit 3. Its type becomes a structure whose tag is
  // written later, so the auxiliary entry is noted in pending_bits_ for WriteBitTags to fill in.
  if (type.single_bit) {
    bit = true;
    value = record.Location / 8;
    type.type = 8;
    CoffEntry tag = AuxEntry();
    PutU16(tag.data() + 6, 1);
    aux.push_back(tag);
    if (type.array_aux) aux.push_back(type.aux);
  } else if (type.has_aux) {
    aux.push_back(type.aux);
  }
  AddSymbol(name, value, section, type.type, sclass, static_cast<uint8_t>(aux.size()));
  for (size_t k = 0; k < aux.size(); ++k) {
    const uint32_t index = AddEntry(aux[k]);
    if (bit && k == 0) pending_bits_.push_back({static_cast<uint8_t>(record.Location % 8), index});
  }
}

// Writes a structure, union or enum tag with its members and returns the identifier after the
// whole type. Nested types are written first by recursion, so that TagIndexOf finds their tags
// when the members are encoded. With EMIT false the call only measures how many identifiers a
// nested type spans.
uint16_t CoffGenerator::AddStructTag(uint16_t identifier, bool emit) {
  CoffIdentifier tag;
  if (!Identifier(identifier, tag)) return static_cast<uint16_t>(identifier + 1);
  // The identifiers of the type follow it with Parent = the type.
  auto member_of_tag = [&](uint32_t id, CoffIdentifier& r) {
    return id <= 0xFFFF && Identifier(static_cast<uint16_t>(id), r) && r.Parent == identifier &&
           r.Kind != kKindFunction && id != identifier;
  };
  CoffIdentifier r;
  uint32_t next = uint32_t{identifier} + 1;
  while (member_of_tag(next, r)) {
    if (r.Kind != kKindMember && r.Kind != kKindConstant)
      next = AddStructTag(static_cast<uint16_t>(next), emit);
    else
      ++next;
  }
  const uint32_t after = next;
  if (!emit) return static_cast<uint16_t>(after);

  const uint32_t tag_index = static_cast<uint32_t>(symbols_.size());
  tag_map_.push_back({identifier, tag_index});
  tag_lookup_[identifier] = tag_index;
  std::string name = NameOf(tag.NameId);
  if (name == "??65535") name = "." + std::to_string(++fake_names_) + "fake";
  const uint8_t tag_class = StorageClassOf(tag);
  const uint16_t size = static_cast<uint16_t>(tag.Bits / 8);
  AddSymbol(name, 0, kDebugSection, 0, tag_class, 1);
  CoffEntry tag_aux = AuxEntry();
  PutU16(tag_aux.data() + 6, size);
  const uint32_t tag_aux_index = AddEntry(tag_aux);

  next = uint32_t{identifier} + 1;
  while (member_of_tag(next, r)) {
    if (r.Kind != kKindMember && r.Kind != kKindConstant) {
      next = AddStructTag(static_cast<uint16_t>(next), false);
      continue;
    }
    const TypeInfo type = EncodeSymbolType(static_cast<uint16_t>(next), false);
    const std::string member = NameOf(r.NameId);
    // Type ids 1 to 7 are bit fields: the value is the position in bits and the auxiliary entry
    // holds the width.
    if (r.TypeId >= 1 && r.TypeId <= 7) {
      AddSymbol(member, r.Location, kDebugSection, type.type, kClassBitField, 1);
      CoffEntry field = AuxEntry();
      PutU16(field.data() + 6, r.Bits);
      AddEntry(field);
    } else {
      uint8_t sclass = 0;
      uint32_t value = 0;
      // A structure member's value is its byte offset, so a location of 16 bits gives 2. Union
      // members stay at 0 and enum members carry their value.
      if (tag_class == kClassStructTag) {
        sclass = kClassStructMember;
        value = r.Location / 8u;
      } else if (tag_class == kClassUnionTag) {
        sclass = kClassUnionMember;
      } else {
        sclass = kClassEnumMember;
        value = r.Location;
      }
      AddSymbol(member, value, kDebugSection, type.type, sclass, type.has_aux ? 1 : 0);
      if (type.has_aux) AddEntry(type.aux);
    }
    ++next;
  }
  AddSymbol(".eos", size, 0, 0, kClassEndOfStruct, 1);
  CoffEntry eos = AuxEntry();
  PutU32(eos.data(), tag_index);
  PutU16(eos.data() + 6, size);
  AddEntry(eos);
  SetEndIndex(tag_aux_index, static_cast<uint32_t>(symbols_.size()));
  return static_cast<uint16_t>(after);
}

void CoffGenerator::AddLabelSymbol(uint16_t marker_value) {
  const auto found = labels_.find(marker_value);
  if (found == labels_.end()) return;
  const CoffLabel& label = *found->second;
  if (label.word_address == CoffLabel::kNotPlaced) return;
  const uint32_t value = WordToFile(label.word_address);
  AddSymbol(label.name, value, static_cast<int16_t>(FindSection(value, 0x20)), 0, kClassLabel, 0);
}

// Writes one tag for each bit number in use, and variables on the same bit number share it. Bit 2
// gives .tbit2 with the fields bit0, bit1 and bit2, where just the last has an auxiliary entry.
// The tag's index is then stored in the waiting entries of the variables.
void CoffGenerator::WriteBitTags() {
  uint32_t tags[8];
  bool have[8] = {};
  for (auto& [bit, aux_index] : pending_bits_) {
    const uint8_t n = bit & 7;
    if (!have[n]) {
      have[n] = true;
      tags[n] = AddSymbol(".tbit" + std::to_string(n), 0, kDebugSection, 8, kClassStructTag, 1);
      CoffEntry aux = AuxEntry();
      PutU16(aux.data() + 6, 1);
      const uint32_t tag_aux = AddEntry(aux);
      for (uint32_t k = 0; k <= n; ++k) {
        AddSymbol("bit" + std::to_string(k), k, kDebugSection, 12, kClassBitField, k == n ? 1 : 0);
        if (k == n) {
          CoffEntry field = AuxEntry();
          PutU16(field.data() + 6, 1);
          AddEntry(field);
        }
      }
      AddSymbol(".eos", 1, kDebugSection, 0, kClassEndOfStruct, 1);
      CoffEntry eos = AuxEntry();
      PutU32(eos.data(), tags[n]);
      PutU16(eos.data() + 6, 1);
      AddEntry(eos);
      SetEndIndex(tag_aux, static_cast<uint32_t>(symbols_.size()));
    }
    if (aux_index < symbols_.size()) PutU32(symbols_[aux_index].data(), tags[n]);
  }
  pending_bits_.clear();
}

// Links line entries to their functions, which needs the symbol indices that Symbols assigned. The
// innermost range wins, so code expanded in line belongs to the copy and not to its caller. Lines
// in no range stay unlinked.
void CoffGenerator::LineNumberFixUp() {
  for (CoffSectionItem& section : sections_) {
    for (CoffLineEntry& line : section.lines) {
      const int64_t found = functions_.FindByAddress(line.l_paddr);
      if (found < 0) continue;
      line.l_flags = 1;
      line.l_fcnndx = functions_.Record(static_cast<size_t>(found)).SymbolIndex;
    }
  }
}

// ---- Imported modules.

void CoffGenerator::ImportModules() {
  // Without #CASE the compiler spells every name of the program in capitals.
  const bool case_sensitive = !in_.option_signature.empty() && in_.option_signature[0] == 1;
  for (const coff::TCoff* linked : in_.imported_modules) {
    if (linked == nullptr) continue;
    const coff::TCoff& module = *linked;
    // Both tables count offsets from their length field, so adding the used size is enough: with
    // 10 bytes used, module offset 4 becomes 14.
    const uint32_t str_base = strings_.Used();
    for (const coff::tStringEntry& s : module.Strings) strings_.AddAt(s.Offset + str_base, s.Str);
    auto moved_name = [&](const uint8_t* name) {
      std::array<uint8_t, 8> out;
      std::memcpy(out.data(), name, 8);
      if (GetU32(name) == 0) PutU32(out.data() + 4, GetU32(name + 4) + str_base);
      return out;
    };
    const uint32_t sec_base = static_cast<uint32_t>(sections_.size());
    const uint32_t sym_base = static_cast<uint32_t>(symbols_.size());
    // A routine the program calls gets its function symbol with its blocks beside the module's
    // symbols (ImportedRoutines): the module's plain entry of that name is left out, so the
    // name stands once, and the module's entries after it move up.
    std::vector<uint32_t> moved_index(module.Symbols.size());
    uint32_t left_out = 0;
    for (size_t i = 0; i < module.Symbols.size(); ++i) {
      // With 100 symbols before and one entry left out, entry 2 of the module becomes 101.
      moved_index[i] = static_cast<uint32_t>(sym_base + i - left_out);
      const coff::tSymbolEntry& from = module.Symbols[i];
      if (from.AuxKind != coff::kAuxNone || from.n_numaux() != 0 || from.n_sclass() != kClassExternal ||
          from.n_scnum() <= 0 || static_cast<size_t>(from.n_scnum()) > module.Sections.size() ||
          !(module.Sections[static_cast<size_t>(from.n_scnum()) - 1].Header.s_flags & 0x20))
        continue;
      const std::string spelled = case_sensitive ? module.SymbolName(from.n_name())
                                                 : ToUpperAscii(module.SymbolName(from.n_name()));
      for (const CoffFunctionRange& range : in_.functions) {
        CoffIdentifier routine;
        if (range.Start != from.n_value() || !Identifier(range.Identifier, routine) ||
            NameOf(routine.NameId) != spelled)
          continue;
        moved_index[i] = UINT32_MAX;
        ++left_out;
        break;
      }
    }
    // An index into the module's table, as it stands in this file (an entry left out: the next).
    auto moved = [&moved_index, &module, sym_base, left_out](uint32_t index) -> uint32_t {
      while (index < module.Symbols.size() && moved_index[index] == UINT32_MAX) ++index;
      if (index < module.Symbols.size()) return moved_index[index];
      return index + sym_base - left_out;
    };
    for (const coff::tSectionInfo& from : module.Sections) {
      CoffSectionItem s;
      const auto name = moved_name(from.Header.s_name);
      std::memcpy(s.s_name, name.data(), 8);
      s.s_paddr = from.Header.s_paddr;
      s.s_flags = from.Header.s_flags;
      s.data = from.Data;
      s.s_size = from.Header.s_size;
      // Padded or cut to the header's size, because the section header states that size while
      // FilePointers lays out by the data.
      if (s.data.size() != s.s_size) s.data.resize(s.s_size, 0);
      s.has_lines = !from.LineNumbers.empty();
      for (const coff::CoffLineNumber& l : from.LineNumbers) {
        CoffLineEntry line;
        line.l_srcndx = moved(l.l_srcndx);
        line.l_lnno = l.l_lnno;
        line.l_paddr = l.l_paddr;
        line.l_flags = l.l_flags;
        // Bit 0 of the flags tells that this field is a function's symbol index, so it is moved in
        // that case alone.
        line.l_fcnndx = (l.l_flags & 1) ? moved(l.l_fcnndx) : l.l_fcnndx;
        s.lines.push_back(line);
      }
      sections_.push_back(std::move(s));
    }
    for (size_t i = 0; i < module.Symbols.size(); ++i) {
      if (moved_index[i] == UINT32_MAX) continue;
      const coff::tSymbolEntry& from = module.Symbols[i];
      CoffEntry e;
      std::memcpy(e.data(), from.Bytes, 18);
      auto add32 = [&e](int offset, uint32_t base) { PutU32(e.data() + offset, GetU32(e.data() + offset) + base); };
      auto move32 = [&e, &moved](int offset) { PutU32(e.data() + offset, moved(GetU32(e.data() + offset))); };
      switch (from.AuxKind) {
        case coff::kAuxNone: {
          const int16_t scnum = static_cast<int16_t>(GetU16(e.data() + 12));
          if (scnum > 0) PutU16(e.data() + 12, static_cast<uint16_t>(scnum + sec_base));
          if (scnum > 0 && e[16] == kClassExternal && !case_sensitive) {
            // A routine or variable the module gives the program is one of the program's
            // names: the file spells it as every other output does.
            strings_.SetName(e.data(), ToUpperAscii(module.SymbolName(from.n_name())));
          } else {
            const auto name = moved_name(e.data());
            std::memcpy(e.data(), name.data(), 8);
          }
          break;
        }
        // The auxiliary kind decides which field holds a reference: a string offset for a file
        // name, an end index at 12 or a tag index at 0.
        case coff::kAuxFile: add32(0, str_base); break;
        case coff::kAuxTag:
        case coff::kAuxFunction:
        case coff::kAuxBeginBlock: move32(12); break;
        case coff::kAuxEndOfStruct:
        case coff::kAuxVariable:
        case coff::kAuxBitField: move32(0); break;
        default: break;
      }
      AddEntry(e);
    }
  }
}

// ---- Layout.

void CoffGenerator::FilePointers() {
  // 36 bytes of file and optional header and 40 for each section header come first, so five
  // sections put the first contents at 236. The advance must agree with what Bytes writes: a
  // section's data, then its lines at 16 bytes each.
  uint32_t p = 36 + 40 * static_cast<uint32_t>(sections_.size());
  for (CoffSectionItem& s : sections_) {
    s.s_scnptr = 0;
    s.s_lnnoptr = 0;
    if (!s.data.empty()) {
      s.s_scnptr = p;
      p += static_cast<uint32_t>(s.data.size());
    }
    if (s.has_lines) {
      s.s_lnnoptr = p;
      p += 16 * static_cast<uint32_t>(s.lines.size());
    }
  }
  symptr_ = p;
}

// Adds the last strings and symbols, builds the function records and then computes where the
// extension starts. Nothing may be added to the symbols or strings after that, since the offset is
// derived from their sizes.
void CoffGenerator::Extension() {
  lstfile_offset_ = strings_.Add(in_.base_name + ".lst");
  const uint32_t tavext = AddSymbol(".tavext", 0, kDebugSection, 0, kClassSpecial, 0);
  auto sig = [this](size_t i) -> uint8_t {
    return i < in_.option_signature.size() ? static_cast<uint8_t>(in_.option_signature[i]) : 0;
  };
  AddSymbol(".tavcase", sig(0) == 1 ? 1 : 0, kDebugSection, 0, kClassSpecial, 0);
  AddSymbol(".tavptr", 8u * in_.pointer_bytes, kDebugSection, 0, kClassSpecial, 0);
  AddSymbol(".tav_short", TypeCodeBits(sig(2)), kDebugSection, 0, kClassSpecial, 0);
  AddSymbol(".tav_int", TypeCodeBits(sig(3)), kDebugSection, 0, kClassSpecial, 0);
  AddSymbol(".tav_long", TypeCodeBits(sig(4)), kDebugSection, 0, kClassSpecial, 0);
  for (const std::string& text : in_.defines) {
    if (text.empty()) break;
    const size_t blank = text.find(' ');
    const std::string name = text.substr(0, blank);
    const std::string replacement = blank == std::string::npos ? "" : text.substr(blank + 1);
    AddSymbol(name, strings_.Add(replacement), kDebugSection, 0, kClassDefine, 0);
  }

  function_infos_.clear();
  for (const CoffFunctionRange& range : in_.functions) {
    // The range's own record: an inlined copy may start at the same address (start-up code
    // copied into main), and the innermost range there is the copy, not this function.
    int64_t found = -1;
    for (size_t k : functions_.FindById(range.Identifier)) {
      if (functions_.Record(k).Start == range.Start) {
        found = static_cast<int64_t>(k);
        break;
      }
    }
    if (found < 0) found = functions_.FindByAddress(range.Start);
    if (found < 0) continue;
    const CoffRangeRecord& r = functions_.Record(static_cast<size_t>(found));
    CoffFunctionInfo info;
    info.f_symndx = r.SymbolIndex;
    if (r.Flags & 0xC000) {
      const std::vector<size_t> owner = functions_.FindById(r.Owner);
      if (!owner.empty()) {
        // Flags with 0x8000 give type 1, and 0x4000 alone gives 2. The parent is held as a symbol
        // index until the loop below turns it into a record position.
        info.f_type = (r.Flags & 0x8000) ? 1 : 2;
        info.f_parentfn = functions_.Record(owner.front()).SymbolIndex;
      }
    } else if (r.Flags & 0x2000) {
      info.f_type = 3;
    }
    function_infos_.push_back(info);
  }
  // A copy's parent becomes the position of the first record of the parent's symbol.
  std::unordered_map<uint32_t, uint32_t> first_record;
  for (size_t k = 0; k < function_infos_.size(); ++k)
    first_record.emplace(function_infos_[k].f_symndx, static_cast<uint32_t>(k));
  for (CoffFunctionInfo& info : function_infos_) {
    if (info.f_type != 1 && info.f_type != 2) continue;
    auto parent = first_record.find(info.f_parentfn);
    // A copy whose parent has no record is written as a plain function.
    if (parent == first_record.end()) {
      info.f_type = 0;
      info.f_parentfn = 0;
    } else {
      info.f_parentfn = parent->second;
    }
  }
  ext_offset_ = symptr_ + 18 * static_cast<uint32_t>(symbols_.size()) + 4 + strings_.Used();
  PutU32(symbols_[tavext].data() + 8, ext_offset_);
}

// Writes the file front to back with low bytes first. The order and the sizes have to match
// FilePointers and Extension, whose offsets are already stored in the tables.
std::vector<uint8_t> CoffGenerator::Bytes() const {
  std::vector<uint8_t> out;
  auto u8 = [&out](uint8_t v) { out.push_back(v); };
  auto u16 = [&out](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // File header and optional header.
  u16(coff::kCoffMagic);
  u16(static_cast<uint16_t>(sections_.size()));
  u32(timdat_);
  u32(symptr_);
  u32(static_cast<uint32_t>(symbols_.size()));
  u16(16);
  u16(3);
  u16(0x1B78);
  u16(vstamp_);
  u32(in_.mplab_device_id);
  u32(traits_.rom_width_bits);
  u32(traits_.ram_width_bits);
  // Section headers; on the 14-bit core the first one at 0x2000 goes last.
  std::vector<size_t> order;
  int64_t held_back = -1;
  for (size_t i = 0; i < sections_.size(); ++i) {
    // Just the header order changes; the contents below stay in table order, which s_scnptr
    // follows.
    if (in_.device_family == 1 && held_back < 0 && sections_[i].s_paddr == 0x2000) {
      held_back = static_cast<int64_t>(i);
      continue;
    }
    order.push_back(i);
  }
  if (held_back >= 0) order.push_back(static_cast<size_t>(held_back));
  for (size_t i : order) {
    const CoffSectionItem& s = sections_[i];
    out.insert(out.end(), s.s_name, s.s_name + 8);
    u32(s.s_paddr);
    u32(s.s_paddr);
    u32(s.s_size);
    u32(s.s_scnptr);
    u32(0);
    u32(s.s_lnnoptr);
    u16(0);
    u16(static_cast<uint16_t>(s.lines.size()));
    u32(s.s_flags);
  }
  // Section contents.
  for (const CoffSectionItem& s : sections_) {
    out.insert(out.end(), s.data.begin(), s.data.end());
    for (const CoffLineEntry& l : s.lines) {
      u32(l.l_srcndx);
      u16(l.l_lnno);
      u32(l.l_paddr);
      u16(l.l_flags);
      u32(l.l_fcnndx);
    }
  }
  // Symbols and strings.
  for (const CoffEntry& e : symbols_) out.insert(out.end(), e.begin(), e.end());
  u32(strings_.Used() + 4);
  out.insert(out.end(), strings_.Bytes().begin(), strings_.Bytes().end());
  // Extension header, list lines, function records.
  const uint32_t list_ptr = ext_offset_ + 26;
  const uint32_t fn_ptr = list_ptr + 8 * static_cast<uint32_t>(list_lines_.size());
  u16(coff::kExtMagic);
  u32(lstfile_offset_);
  u32(list_ptr);
  u32(static_cast<uint32_t>(list_lines_.size()));
  u32(fn_ptr);
  u32(static_cast<uint32_t>(function_infos_.size()));
  u32(0);
  for (const auto& [line, address] : list_lines_) {
    u32(line);
    u32(address);
  }
  for (const CoffFunctionInfo& f : function_infos_) {
    u32(f.f_symndx);
    u8(f.f_type);
    u32(f.f_parentfn);
  }
  // Identifier table.
  const size_t count_at = out.size();
  u32(0);
  uint32_t count = 0;
  CoffIdentifier r;
  // The table ends at the first identifier without a record, so the ids must run without gaps.
  for (uint32_t id = kCoffFirstIdentifier; id <= 0xFFFF && Identifier(static_cast<uint16_t>(id), r); ++id) {
    // A name takes 42 bytes: its length, up to 40 characters and zeros behind them.
    uint8_t name[42] = {};
    std::string text = NameOf(r.NameId);
    // A parameter without a name has the name of its place, as its symbol has.
    if (const int32_t place = NamelessParameterNumber(static_cast<uint16_t>(id)); place >= 0 && text == "??65535")
      text = "P" + std::to_string(place);
    const size_t length = std::min<size_t>(text.size(), 40);
    name[0] = static_cast<uint8_t>(length);
    std::memcpy(name + 1, text.data(), length);
    out.insert(out.end(), name, name + 42);
    u16(r.NameId);
    u16(r.Scope);
    u16(r.Parent);
    u16(r.TypeId);
    u16(r.Entries);
    u16(r.Location);
    u16(r.Bits);
    u8(r.Kind);
    u32(r.Attributes);
    ++count;
  }
  PutU32(out.data() + count_at, count);
  return out;
}

}  // namespace jx::formats
