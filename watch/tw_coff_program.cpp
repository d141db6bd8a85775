/*
 * Turns one COFF debug file into sorted tables and answers address, line and function queries from
 * them. Load parses the file, resets the shared context, and then fills first the context
 * (options, program words, identifiers, macros) and then its own lists of files, functions and
 * lines. The queries are const and search those lists by binary search or address map, so they
 * depend on the order the Build methods leave behind. Functions and sources are identified by
 * their COFF symbol index, which ties line entries, extension records and functions together. The
 * Build methods append without clearing, so Load expects a fresh object.
 */
#include "watch/tw_coff_program.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "common/paths/jx_paths.h"
#include "watch/tw_cod_tables.h"
#include "watch/tw_errors.h"
#include "watch/tw_interrupt_entry.h"

namespace jx::watch {

namespace {

// One length byte plus 41 name characters, so the symbol record starts at offset 42 of an entry.
constexpr size_t kPartNameField = 42;
constexpr size_t kPartEntry = kPartNameField + kRecordSize;
constexpr size_t kMaxPartName = 41;
constexpr uint8_t kMacroClass = 201;

// Maps a type width in bits to the integer token of that width. A width not listed, such as 0 or
// 24, falls back to the 8-bit token.
int TokenOfWidth(int32_t bits) {
  switch (bits) {
    case 1: return tok::kInt1;
    case 8: return tok::kInt8;
    case 16: return tok::kInt16;
    case 32: return tok::kInt32;
    default: return tok::kInt8;
  }
}

}  // namespace

uint16_t CoffProgram::Load(const std::string& file_name, WatchContext& ctx) {
  // The context is reset only after the read succeeds, so a failed load leaves the caller's
  // symbols and spellings as they were. The reader's return value is kept as the offset where the
  // identifier table would begin.
  coff_ = std::make_unique<coff::TCoff>();
  uint64_t position = 0;
  try {
    position = static_cast<uint64_t>(coff_->LoadFromFile(file_name));
  } catch (const coff::TCoffError&) {
    return TAVWATCH_COFF_ERROR;
  } catch (const std::system_error& e) {
    return SystemErrorResult(e.code().value());
  } catch (const std::exception&) {
    // Must stay the last handler: std::system_error is also a std::exception and would lose its
    // own error number here.
    return TAVWATCH_COFF_ERROR;
  }
  // An extension whose header offset is -1 counts as absent. The later steps test this flag before
  // they touch Ext.
  has_extension_ = coff_->HasExt() && coff_->Ext->HeaderOffset != -1;
  ctx.symbols.Reset();
  ctx.spellings.Reset();
  ApplyOptions(ctx);
  ReadProgram(ctx.program);
  // The identifier table follows the extension; a file without it has none (what lies after
  // its last read part is no table).
  if (has_extension_) ReadSymbolPart(file_name, position, ctx);
  // Files come before lines, because BuildLines translates source indexes through the table
  // BuildFiles makes.
  BuildFiles();
  BuildFunctions();
  if (has_extension_) {
    // A macro is a plain symbol of the macro class: its name is the macro's name and its value is
    // a string offset of the text. The two are joined by a space into one definition.
    for (const coff::tSymbolEntry& s : coff_->Symbols) {
      if (s.AuxKind != coff::kAuxNone || s.n_sclass() != kMacroClass) continue;
      ctx.spellings.DefineMacro(coff_->SymbolName(s.n_name()) + " " + coff_->GetString(s.n_value()));
    }
  }
  BuildLines();
  return TAVWATCH_OK;
}

void CoffProgram::ReadProgram(ProgramImage& program) const {
  // The code sections hold program words, low byte first; their addresses are byte addresses
  // on the PIC18 (8-bit ROM width in the optional header) and word addresses elsewhere.
  program.Reset();
  const bool bytes = coff_->OptionalHeader.rom_width_bits == 8;
  program.SetTwoBytesPerWord(bytes);
  for (const coff::tSectionInfo& section : coff_->Sections) {
    // Bit 0x20 is COFF's mark for a text section; sections without it, or without data, add
    // nothing to the image.
    if (!(section.Header.s_flags & 0x20) || section.Data.empty()) continue;
    // The image is addressed in bytes, so a word address is doubled: word 0x100 becomes byte
    // 0x200. The sum is done in 64 bits because word 0x80000000 would double to 0x100000000, which
    // the next line rejects instead of letting it wrap to 0.
    const uint64_t at = bytes ? uint64_t{section.Header.s_paddr} : 2 * uint64_t{section.Header.s_paddr};
    if (at > 0xFFFFFFFFu) continue;
    program.Add(static_cast<uint32_t>(at), section.Data.data(), section.Data.size());
  }
}

// Takes the type widths from the extension when there is one, otherwise uses fixed defaults: 8-bit
// short, int and pointer, 16-bit long, case-sensitive names.
void CoffProgram::ApplyOptions(WatchContext& ctx) const {
  TargetOptions o;
  if (has_extension_) {
    const coff::TCoffExt& ext = *coff_->Ext;
    // Names are case-insensitive unless a ".tavcase" symbol has a nonzero value. The loop doesn't
    // stop at a match, so the last such symbol decides.
    bool case_sensitive = false;
    for (const coff::tSymbolEntry& s : coff_->Symbols)
      if (s.AuxKind == coff::kAuxNone && s.n_sclass() == 0 && coff_->SymbolName(s.n_name()) == ".tavcase")
        case_sensitive = s.n_value() != 0;
    o.case_sensitive = case_sensitive;
    o.pointer_bits = ext.PointerSize > 0 ? static_cast<unsigned>(ext.PointerSize) : 8;
    o.short_token = TokenOfWidth(ext.ShortWidth);
    o.int_token = TokenOfWidth(ext.IntWidth);
    o.long_token = TokenOfWidth(ext.LongWidth);
  } else {
    o.case_sensitive = true;
    o.pointer_bits = 8;
    o.short_token = tok::kInt8;
    o.int_token = tok::kInt8;
    o.long_token = tok::kInt16;
  }
  ctx.SetTargetOptions(o);
}

// Reads a 4-byte count and then fixed-size entries, registering each name and adding its record to
// the context's symbol table. If the file can't be reopened, or the count can't be read, the table
// stays empty and Load still succeeds.
void CoffProgram::ReadSymbolPart(const std::string& file_name, uint64_t position, WatchContext& ctx) {
  std::unique_ptr<coff::CoffFile> f;
  try {
    f = std::make_unique<coff::CoffFile>(file_name);
  } catch (const std::system_error&) {
    return;
  }
  uint8_t count_field[4];
  if (f->ReadAt(position, count_field, 4)) {
    const uint32_t count = coff::GetU32(count_field);
    uint8_t entry[kPartEntry];
    // Each read continues where the previous one ended. A short read ends the loop, so a count
    // larger than the file holds does no harm beyond the entries already taken.
    for (uint32_t i = 0; i < count && f->ReadAt(f->Position(), entry, kPartEntry); ++i) {
      // The length byte is clipped to the field: a stored 60 still yields 41 characters, so the
      // name never runs into the record behind it.
      const size_t length = std::min<size_t>(entry[0], kMaxPartName);
      const std::string name(reinterpret_cast<const char*>(entry + 1), length);
      const uint16_t before = ctx.symbols.Count();
      ctx.symbols.RegisterName(ctx.spellings, name);
      ctx.symbols.AddSymbol(entry + kPartNameField);
      if (ctx.symbols.Count() == before) break;  // the table is full
      // Entries are numbered from 1, so the count after an add is the new entry's own index. That
      // leaves 0 free to mean "no entry" in PartFunction.
      if (ctx.symbols.Get(ctx.symbols.Count())->Kind == kind::kFunction)
        part_functions_.push_back({ctx.symbols.Count(), name});
    }
  }
}

// Collects the distinct source files and maps each file symbol to the first one of the same name,
// ignoring case. With "a.c" at symbol 0, "b.h" at 10 and "A.C" at 20, the pairs are (0,0), (10,10)
// and (20,0). The pairs come out in ascending symbol order, which BuildLines needs for its binary
// search.
void CoffProgram::BuildFiles() {
  const auto& symbols = coff_->Symbols;
  // Starts at 1 because the auxiliary entry follows the symbol it belongs to, and that symbol, i -
  // 1, identifies the source.
  for (size_t i = 1; i < symbols.size(); ++i) {
    if (symbols[i].AuxKind != coff::kAuxFile) continue;
    const std::string name = coff_->GetString(symbols[i].U32(0));
    const auto source = static_cast<uint32_t>(i - 1);
    auto it = std::find_if(files_.begin(), files_.end(),
                           [&name](const SourceFile& f) { return EqualsNoCase(f.name, name); });
    if (it == files_.end()) {
      files_.push_back({name, source});
      file_of_symbol_.push_back({source, source});
    } else {
      // The same file opened again (after an include) stands for the same source.
      file_of_symbol_.push_back({source, it->symbol});
    }
  }
}

// Lists functions in ascending symbol order, which FunctionOfSymbol's binary search relies on. The
// end address comes from a ".ef" symbol.
void CoffProgram::BuildFunctions() {
  const auto& symbols = coff_->Symbols;
  // Filled in ascending order, as upper_bound below requires. The loop bound i + 1 < size() also
  // keeps an empty symbol table from underflowing.
  std::vector<size_t> ends;
  for (size_t i = 0; i + 1 < symbols.size(); ++i)
    if (symbols[i].AuxKind == coff::kAuxNone && symbols[i + 1].AuxKind == coff::kAuxEndBlock &&
        coff_->SymbolName(symbols[i].n_name()) == ".ef")
      ends.push_back(i);
  for (size_t i = 0; i + 1 < symbols.size(); ++i) {
    if (symbols[i].AuxKind != coff::kAuxNone || symbols[i + 1].AuxKind != coff::kAuxFunction) continue;
    Function f;
    f.symbol = static_cast<uint32_t>(i);
    f.name = coff_->SymbolName(symbols[i].n_name());
    f.start = symbols[i].n_value();
    // The first ".ef" after the function symbol closes it: for a function at 5 with ends at 9 and
    // 30, that is 9. With none left, the function is kept without bounds; address lookups then
    // skip it, but it can still be found by name.
    auto end = std::upper_bound(ends.begin(), ends.end(), i);
    if (end != ends.end()) {
      f.has_bounds = true;
      f.end = symbols[*end].n_value();
    }
    functions_.push_back(std::move(f));
  }
}

// Builds two views of the line entries: lines_ for lookups by source and line, and section_map_
// for lookups by address. The list-line records get the same pair.
void CoffProgram::BuildLines() {
  std::map<std::pair<uint32_t, uint16_t>, size_t> first;
  std::vector<std::pair<uint32_t, int32_t>> by_address;
  for (const coff::tSectionInfo& section : coff_->Sections) {
    for (const coff::CoffLineNumber& l : section.LineNumbers) {
      auto it = std::lower_bound(file_of_symbol_.begin(), file_of_symbol_.end(), l.l_srcndx,
                                 [](const auto& p, uint32_t s) { return p.first < s; });
      // Folds a reopened file onto its first symbol, so all its lines sort together. An index that
      // matches no file symbol is kept unchanged.
      const uint32_t source = it != file_of_symbol_.end() && it->first == l.l_srcndx ? it->second : l.l_srcndx;
      const LineEntry entry{source, l.l_lnno, l.l_paddr, l.l_flags, l.l_fcnndx};
      // Taken before the push_back, so the current size is the index the entry is about to get.
      by_address.push_back({l.l_paddr, static_cast<int32_t>(all_lines_.size())});
      all_lines_.push_back(entry);
      auto [at, fresh] = first.emplace(std::make_pair(source, l.l_lnno), all_lines_.size() - 1);
      if (!fresh && all_lines_[at->second].address > entry.address) at->second = all_lines_.size() - 1;
    }
  }
  lines_.reserve(first.size());
  // The map iterates in (source, line) order, so lines_ comes out sorted as ScopeForLine and
  // FindLine need it.
  for (const auto& [key, index] : first) lines_.push_back(all_lines_[index]);
  section_map_.Assign(std::move(by_address));

  if (has_extension_) list_lines_ = coff_->Ext->ListLines;
  // Sort before building list_pairs: the address map stores positions in list_lines_, and a later
  // reorder would make them point at other records.
  std::stable_sort(list_lines_.begin(), list_lines_.end(),
                   [](const auto& a, const auto& b) { return a.l_lstlnno < b.l_lstlnno; });
  std::vector<std::pair<uint32_t, int32_t>> list_pairs;
  for (size_t k = 0; k < list_lines_.size(); ++k)
    list_pairs.push_back({list_lines_[k].l_paddr, static_cast<int32_t>(k)});
  list_map_.Assign(std::move(list_pairs));
}

int CoffProgram::FileIndexOfSource(uint32_t source) const {
  for (size_t i = 0; i < files_.size(); ++i)
    if (files_[i].symbol == source) return static_cast<int>(i);
  return -1;
}

int CoffProgram::FunctionOfSymbol(uint32_t symbol) const {
  auto it = std::lower_bound(functions_.begin(), functions_.end(), symbol,
                             [](const Function& f, uint32_t s) { return f.symbol < s; });
  return it != functions_.end() && it->symbol == symbol ? static_cast<int>(it - functions_.begin()) : -1;
}

// Finds a function's entry in the identifier table by name, or 0 if there is none. The name is cut
// first, since a 50-character name would otherwise never equal its stored 41.
uint16_t CoffProgram::PartFunction(const std::string& name, const Spellings& spellings) const {
  // The table holds at most 41 characters of a name.
  const std::string key = name.substr(0, kMaxPartName);
  for (const auto& [entry, part_name] : part_functions_)
    if (spellings.Equal(part_name, key)) return entry;
  return 0;
}

// Returns the identifier-table entry of the function that contains a source line, or 0 when any
// step of the chain from line to function to name finds nothing.
uint16_t CoffProgram::ScopeForLine(uint16_t file, uint16_t line, const Spellings& spellings) const {
  if (file >= files_.size()) return 0;
  const uint32_t source = files_[file].symbol;
  auto it = std::lower_bound(lines_.begin(), lines_.end(), std::make_pair(source, line),
                             [](const LineEntry& e, const std::pair<uint32_t, uint16_t>& k) {
                               return e.source != k.first ? e.source < k.first : e.line < k.second;
                             });
  if (it == lines_.end() || it->source != source || it->line != line) {
    if (it == lines_.begin()) return 0;
    --it;
  }
  // The entry's function index is used only when bit 0 of its flags is set.
  if (!(it->flags & 1)) return 0;
  const int f = FunctionOfSymbol(it->function);
  if (f < 0 || !functions_[static_cast<size_t>(f)].has_bounds) return 0;
  return PartFunction(functions_[static_cast<size_t>(f)].name, spellings);
}

int CoffProgram::FindFunction(uint32_t address) const {
  // The innermost range that holds the address (a function laid out inside its caller's
  // code); the user's function wins over a routine of the compiler's that shares the address.
  int best = -1;
  for (size_t i = 0; i < functions_.size(); ++i) {
    const Function& f = functions_[i];
    // The end address is inclusive, so an address equal to f.end still belongs to the function.
    if (!f.has_bounds || f.start > address || address > f.end) continue;
    if (best < 0) {
      best = static_cast<int>(i);
      continue;
    }
    const Function& b = functions_[static_cast<size_t>(best)];
    const bool f_compiler = IsCompilerRoutineName(f.name), b_compiler = IsCompilerRoutineName(b.name);
    if (f_compiler != b_compiler) {
      if (b_compiler) best = static_cast<int>(i);
      continue;
    }
    // The later start wins, and on equal starts the smaller end. For 0x125, a range 0x120-0x130
    // beats its enclosing 0x100-0x1FF. Identical ranges keep the earlier function.
    if (f.start > b.start || (f.start == b.start && f.end < b.end)) best = static_cast<int>(i);
  }
  return best;
}

// Takes the first function with a matching name, with or without bounds; address is left untouched
// when there is none.
bool CoffProgram::FindFunctionAddress(std::string_view name, const Spellings& spellings, uint32_t& address) const {
  for (const Function& f : functions_) {
    if (spellings.Equal(f.name, name)) {
      address = f.start;
      return true;
    }
  }
  return false;
}

bool CoffProgram::SourceAt(uint32_t address, LineEntry& entry, bool& exact) const {
  int index = 0;
  // Find yields a position in the map, negative if nothing lies at or below the address; Get then
  // turns that position into an index in all_lines_.
  exact = section_map_.Find(address, index);
  if (index < 0) return false;
  uint32_t at = 0;
  int32_t value = 0;
  section_map_.Get(index, at, value);
  entry = all_lines_[static_cast<size_t>(value)];
  return true;
}

// Rounds up where SourceAt rounds down. With records at 0x10 and 0x20, address 0x14 gives the list
// line of 0x20.
bool CoffProgram::ListLineAt(uint32_t address, uint32_t& list_line, bool& exact) const {
  int index = 0;
  exact = list_map_.Find(address, index);
  // Below the first record the index is -1, so the step makes it 0 and selects the first record.
  // Past the last record it reaches Count() and the lookup fails.
  if (!exact) ++index;  // the next record above the address
  if (index < 0 || index >= list_map_.Count()) return false;
  uint32_t at = 0;
  int32_t value = 0;
  list_map_.Get(index, at, value);
  list_line = list_lines_[static_cast<size_t>(value)].l_lstlnno;
  return true;
}

bool CoffProgram::InNoLineCode(uint32_t address) const {
  if (!has_extension_) return false;
  int index = 0;
  return list_map_.Find(address, index) && !section_map_.Find(address, index);
}

int CoffProgram::FindLine(int mode, LineQuery& q) const {
  // All work is done on a copy, so an early return leaves the caller's query unchanged.
  LineQuery r = q;
  switch (mode) {
    // From file and line to address and list line. The next line that has an entry is used: asking
    // for 15 with entries at 12 and 20 gives the address of 20, has_code false, and r.line still
    // 15.
    case 1: {
      if (r.file >= files_.size()) return TAVWATCH_NOT_FOUND;
      const uint32_t source = files_[r.file].symbol;
      auto it = std::lower_bound(lines_.begin(), lines_.end(), std::make_pair(source, r.line),
                                 [](const LineEntry& e, const std::pair<uint32_t, uint16_t>& k) {
                                   return e.source != k.first ? e.source < k.first : e.line < k.second;
                                 });
      if (it == lines_.end() || it->source != source) return TAVWATCH_NOT_FOUND;
      r.address = it->address;
      r.has_code = it->line == r.line;
      if (has_extension_) {
        uint32_t list_line = 0;
        bool exact = false;
        if (!ListLineAt(r.address, list_line, exact)) return TAVWATCH_NOT_FOUND;
        r.list_line = static_cast<uint16_t>(list_line);
      }
      break;
    }
    // From list line to address and source position, again moving on to the next recorded list
    // line if there is no exact one.
    case 2: {
      if (!has_extension_) return TAVWATCH_NOT_FOUND;
      auto it = std::lower_bound(list_lines_.begin(), list_lines_.end(), uint32_t{r.list_line},
                                 [](const coff::coff_lstlineno& l, uint32_t k) { return l.l_lstlnno < k; });
      if (it == list_lines_.end()) return TAVWATCH_NOT_FOUND;
      r.address = it->l_paddr;
      r.has_code = it->l_lstlnno == r.list_line;
      if (InNoLineCode(r.address)) {
        r.file = r.line = 0;
        break;
      }
      LineEntry entry;
      bool exact = false;
      if (!SourceAt(r.address, entry, exact)) return TAVWATCH_NOT_FOUND;
      const int file = FileIndexOfSource(entry.source);
      if (file < 0) return TAVWATCH_NOT_FOUND;
      r.line = entry.line;
      r.file = static_cast<uint16_t>(file);
      break;
    }
    // From address to source position and list line. exact_list starts true so that without an
    // extension has_code depends on the source match alone.
    case 3: {
      LineEntry entry;
      bool exact_source = false, exact_list = true;
      if (InNoLineCode(r.address)) {
        uint32_t list_line = 0;
        // The result needs no check: InNoLineCode has just found this address exactly in the same
        // map.
        ListLineAt(r.address, list_line, exact_list);
        r.list_line = static_cast<uint16_t>(list_line);
        r.file = r.line = 0;
        r.has_code = false;
        break;
      }
      if (!SourceAt(r.address, entry, exact_source)) return TAVWATCH_NOT_FOUND;
      const int file = FileIndexOfSource(entry.source);
      if (file < 0) return TAVWATCH_NOT_FOUND;
      r.line = entry.line;
      r.file = static_cast<uint16_t>(file);
      if (has_extension_) {
        uint32_t list_line = 0;
        if (!ListLineAt(r.address, list_line, exact_list)) return TAVWATCH_NOT_FOUND;
        r.list_line = static_cast<uint16_t>(list_line);
      }
      r.has_code = exact_source && exact_list;
      break;
    }
    default:
      return TAVWATCH_NOT_FOUND;
  }
  q = r;
  return TAVWATCH_OK;
}

void CoffProgram::WriteStackFrame(uint32_t address, WatchContext& ctx, Evaluator& evaluator) const {
  const int f = FindFunction(address);
  if (f < 0) {
    // The interrupt's entry code: the frame of the handler it enters.
    std::vector<int> handlers;
    // The lowest start of any bounded function, handed to the entry-code test along with the
    // number of handlers. It stays UINT32_MAX when no function has bounds.
    uint32_t first = UINT32_MAX;
    for (size_t i = 0; i < functions_.size(); ++i) {
      if (!functions_[i].has_bounds) continue;
      first = std::min(first, functions_[i].start);
      if (has_extension_)
        for (const coff::coff_fninfo& r : coff_->Ext->Functions)
          if (r.f_symndx == functions_[i].symbol && r.f_type == coff::F_ISR) handlers.push_back(static_cast<int>(i));
    }
    if (InInterruptEntryCode(address, first, handlers.size())) {
      // With a single handler its frame can be shown directly. With several, the address alone
      // doesn't tell which one is entered, so their names are listed together.
      if (handlers.size() == 1) return WriteFrame(handlers.front(), ctx, evaluator, 0);
      std::vector<std::string> names;
      for (int h : handlers) names.push_back(functions_[static_cast<size_t>(h)].name);
      ctx.sink.AppendText(SharedEntryCodeFrame(names));
      ctx.sink.EndItem();
      return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "Code 0x%X is outside all functions", address);
    ctx.sink.AppendText(text);
    ctx.sink.EndItem();
    return;
  }
  WriteFrame(f, ctx, evaluator, 0);
}

// Writes one function's frame and then, for inlined or jumped-to code, the frame of its parent, so
// the innermost comes first. A function without bounds or without an identifier-table entry writes
// nothing and ends the chain.
void CoffProgram::WriteFrame(int f, WatchContext& ctx, Evaluator& evaluator, int depth) const {
  const Function& function = functions_[static_cast<size_t>(f)];
  const uint16_t part = function.has_bounds ? PartFunction(function.name, ctx.spellings) : 0;
  if (part == 0) return;
  ctx.sink.AppendText(function.name + "(");
  evaluator.WriteParameters(part, ctx.sink);
  ctx.sink.AppendText(")");
  const coff::coff_fninfo* record = nullptr;
  if (has_extension_) {
    const auto& records = coff_->Ext->Functions;
    auto it = std::find_if(records.begin(), records.end(),
                           [&function](const coff::coff_fninfo& r) { return r.f_symndx == function.symbol; });
    if (it != records.end()) record = &*it;
  }
  if (record && record->f_type == coff::F_ISR) ctx.sink.AppendText(" Interrupt");
  // Each frame is an item of its own, so the caller's frame starts a line of its own.
  ctx.sink.EndItem();
  if (record && (record->f_type == coff::F_INLINEDIN || record->f_type == coff::F_GOTOFROM)) {
    const auto& records = coff_->Ext->Functions;
    // The depth limit ends the recursion even if parent records form a loop, and the index check
    // guards the lookup below.
    if (depth >= kMaxParentDepth || record->f_parentfn >= records.size()) return;
    // f_parentfn indexes the extension's records, not functions_, so the parent is reached through
    // its record's symbol index.
    const int parent = FunctionOfSymbol(records[record->f_parentfn].f_symndx);
    if (parent >= 0) WriteFrame(parent, ctx, evaluator, depth + 1);
  }
}

}  // namespace jx::watch
