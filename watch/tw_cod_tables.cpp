#include "watch/tw_cod_tables.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "watch/tw_interrupt_entry.h"

namespace jx::watch {

namespace {

// Keeps the last pair of each address of PAIRS (sorted stably by address first).
std::vector<std::pair<uint32_t, uint32_t>> LastPerAddress(std::vector<std::pair<uint32_t, uint32_t>> pairs) {
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const auto& p : pairs) {
    if (!out.empty() && out.back().first == p.first) {
      out.back().second = p.second;
    } else {
      out.push_back(p);
    }
  }
  return out;
}

// The value of the last pair at or below ADDRESS, 0 when none.
uint32_t AtOrBelow(const std::vector<std::pair<uint32_t, uint32_t>>& pairs, uint32_t address) {
  auto it = std::upper_bound(pairs.begin(), pairs.end(), address,
                             [](uint32_t a, const auto& p) { return a < p.first; });
  return it == pairs.begin() ? 0 : std::prev(it)->second;
}

}  // namespace

void CodTables::Reset() {
  file_names.clear();
  source_count = 0;
  scope_pairs.clear();
  functions.clear();
  rows.clear();
  no_line_code.clear();
  list_lines.clear();
  address_count = 0;
  file_start_.clear();
  row_at_.clear();
  list_at_.clear();
}

void CodTables::ResolveFunctions(const SymbolTable& symbols) {
  // The compiler numbers functions in these records by their name number; a number that
  // names no function there is taken as a symbol entry.
  std::unordered_map<uint16_t, uint16_t> by_file_name;
  for (uint32_t n = kFirstSymbol; n <= symbols.Count(); ++n) {
    const SymbolRecord* r = symbols.Get(n);
    if (r->Kind == kind::kFunction && r->Scope == 0) by_file_name.emplace(r->FileNameId, static_cast<uint16_t>(n));
  }
  auto is_function = [&symbols](uint16_t n) {
    const SymbolRecord* r = symbols.Get(n);
    return r && r->Kind == kind::kFunction;
  };
  auto by_name_first = [&](uint16_t id) -> uint16_t {
    auto it = by_file_name.find(id);
    if (it != by_file_name.end()) return it->second;
    return is_function(id) ? id : 0;
  };
  auto by_entry_first = [&](uint16_t id) -> uint16_t {
    if (is_function(id)) return id;
    auto it = by_file_name.find(id);
    return it != by_file_name.end() ? it->second : id;
  };
  for (TavFunctionEntry& f : functions) {
    f.SymbolId = by_name_first(f.RawId);
    f.ParentId = (f.Info & 0xC000) ? by_name_first(f.Info & 0x0FFF) : 0;
    f.CompilerRoutine = IsCompilerRoutineName(symbols.Name(f.SymbolId));
  }
  for (auto& pairs : scope_pairs)
    for (auto& p : pairs) p.first = p.first ? by_entry_first(p.first) : 0;
}

void CodTables::SortFunctions() {
  for (TavFunctionEntry& f : functions)
    if ((f.Info & 0x8000) && f.EndAddress < f.StartAddress) f.StartAddress = f.EndAddress = 0xFFFF;
  // Shell sort on the start address, as the table has always been ordered (rows with equal
  // starts keep the order this sort gives them).
  const size_t count = functions.size();
  for (size_t gap = count / 2; gap > 0; gap /= 2) {
    for (size_t i = gap; i < count; ++i)
      for (size_t j = i; j >= gap && functions[j - gap].StartAddress > functions[j].StartAddress; j -= gap)
        std::swap(functions[j - gap], functions[j]);
  }
}

void CodTables::IndexLines() {
  std::stable_sort(rows.begin(), rows.end(), [](const TavLineEntry& a, const TavLineEntry& b) {
    return a.FileIndex != b.FileIndex ? a.FileIndex < b.FileIndex : a.Line < b.Line;
  });
  file_start_.clear();
  for (size_t j = 0; j < rows.size(); ++j)
    if (j == 0 || rows[j].FileIndex != rows[j - 1].FileIndex) file_start_.push_back({rows[j].FileIndex, j});
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  pairs.reserve(rows.size());
  for (size_t j = 0; j < rows.size(); ++j) pairs.push_back({rows[j].Address, static_cast<uint32_t>(j + 1)});
  for (uint32_t address : no_line_code) pairs.push_back({address, kNoLineRow});
  row_at_ = LastPerAddress(std::move(pairs));
  pairs.clear();
  for (size_t k = 0; k < list_lines.size(); ++k)
    if (list_lines[k] != kNoCode) pairs.push_back({list_lines[k], static_cast<uint32_t>(k + 1)});
  list_at_ = LastPerAddress(std::move(pairs));
}

uint32_t CodTables::RowAt(uint32_t address) const { return AtOrBelow(row_at_, address); }

void CodTables::LineOfRow(uint32_t row, LineQuery& q) const {
  const bool named = row != 0 && row != kNoLineRow;
  q.file = named ? rows[row - 1].FileIndex : 0;
  q.line = named ? rows[row - 1].Line : row == kNoLineRow ? 0 : 1;
}
uint32_t CodTables::ListLineAt(uint32_t address) const { return AtOrBelow(list_at_, address); }

int CodTables::FindFunctionRow(uint32_t address) const {
  // The innermost range that holds the address: an inlined copy, or a function the placement
  // laid out inside its only caller's code, wins over the function around it. The user's
  // function wins over a routine of the compiler's that shares the address (main over the
  // start-up code at its first words).
  int best = 0;
  for (size_t i = 0; i < functions.size(); ++i) {
    const TavFunctionEntry& f = functions[i];
    if (f.StartAddress > address || address > f.EndAddress) continue;
    if (best == 0) {
      best = static_cast<int>(i + 1);
      continue;
    }
    const TavFunctionEntry& b = functions[static_cast<size_t>(best - 1)];
    if (f.CompilerRoutine != b.CompilerRoutine) {
      if (b.CompilerRoutine) best = static_cast<int>(i + 1);
      continue;
    }
    if (f.StartAddress > b.StartAddress || (f.StartAddress == b.StartAddress && f.EndAddress < b.EndAddress))
      best = static_cast<int>(i + 1);
  }
  return best;
}

void CodTables::FindFunctionAt(uint32_t address, const SymbolTable& symbols, uint32_t& end, std::string& name,
                               std::string& return_expression) const {
  const int row = FindFunctionRow(address);
  return_expression.clear();
  if (row == 0) {
    name = "@cinit";
    end = 0;
    return;
  }
  const TavFunctionEntry& f = functions[static_cast<size_t>(row - 1)];
  name = symbols.Name(f.SymbolId);
  end = f.EndAddress;
  const SymbolRecord* r = symbols.Get(f.SymbolId);
  const char* type = "int8";
  switch (r ? symbols.BaseType(r->TypeId) : 0) {
    case 9: type = "signed int8"; break;
    case 10: type = "int16"; break;
    case 11: type = "signed int16"; break;
    case 12: type = "int32"; break;
    case 13: type = "signed int32"; break;
    case 14: type = "float"; break;
    default: break;
  }
  return_expression = std::string("*((") + type + " *)_return_)";
}

bool CodTables::FindFunctionAddress(const SymbolTable& symbols, std::string_view name, uint32_t& address) const {
  for (const TavFunctionEntry& f : functions) {
    if (symbols.Name(f.SymbolId) == name) {
      address = f.StartAddress;
      return true;
    }
  }
  return false;
}

bool CodTables::AddressOfLine(uint16_t file, uint16_t line, uint32_t& address, bool& exact) const {
  if (file > source_count) return false;
  auto it = std::find_if(file_start_.begin(), file_start_.end(), [file](const auto& p) { return p.first == file; });
  if (it == file_start_.end()) return false;
  size_t end = it + 1 == file_start_.end() ? rows.size() : (it + 1)->second;
  if (line > rows[end - 1].Line) return false;
  // The file's rows are in line order: the first row at or after LINE.
  const auto first = std::lower_bound(rows.begin() + static_cast<long>(it->second), rows.begin() + static_cast<long>(end),
                                      line, [](const TavLineEntry& r, uint16_t l) { return r.Line < l; });
  address = first->Address;
  exact = first->Line == line;
  return true;
}

uint16_t CodTables::ScopeForLine(uint16_t file, uint16_t line) const {
  if (file > source_count) return 0;
  // A line with code belongs to the function that holds its code. The file's scope table names
  // a function at the line ends where the scope changed, which a function whose body opens and
  // closes on one line never shows (nor does it reach that line on time, the parser reading one
  // token ahead): it serves the lines without code.
  uint32_t address = 0;
  bool exact = false;
  const bool found = AddressOfLine(file, line, address, exact);
  if (found && exact) {
    if (const int row = FindFunctionRow(address)) return functions[static_cast<size_t>(row - 1)].SymbolId;
  }
  if (file < scope_pairs.size() && !scope_pairs[file].empty()) {
    const auto& pairs = scope_pairs[file];
    size_t k = 0;
    while (k + 1 < pairs.size() && pairs[k + 1].second != 0 && line > pairs[k + 1].second) ++k;
    return pairs[k].first;
  }
  // A file without a scope table: the function of the next line's code.
  if (!found) return 0;
  const int row = FindFunctionRow(address);
  return row ? functions[static_cast<size_t>(row - 1)].SymbolId : 0;
}

int CodTables::FindLine(int mode, LineQuery& q) const {
  switch (mode) {
    case 1: {
      uint32_t address = 0;
      bool exact = false;
      if (!AddressOfLine(q.file, q.line, address, exact)) {
        q.list_line = 0;
        q.address = 0;
        q.has_code = false;
        return TAVWATCH_NOT_FOUND;
      }
      q.address = address;
      q.has_code = exact;
      q.list_line = static_cast<uint16_t>(ListLineAt(address));
      return TAVWATCH_OK;
    }
    case 2: {
      auto not_found = [&q] {
        q.file = q.line = 0;
        q.address = 0;
        q.has_code = false;
        return TAVWATCH_NOT_FOUND;
      };
      const size_t k = q.list_line;
      if (k < 1 || k > list_lines.size()) return not_found();
      size_t at = k;
      while (at <= list_lines.size() && list_lines[at - 1] == kNoCode) ++at;
      if (at > list_lines.size()) return not_found();
      q.address = list_lines[at - 1];
      q.has_code = at == k;
      LineOfRow(RowAt(q.address), q);
      return TAVWATCH_OK;
    }
    case 3: {
      if (q.address >= address_count) {
        q.file = q.line = q.list_line = 0;
        q.has_code = false;
        return TAVWATCH_NOT_FOUND;
      }
      q.list_line = static_cast<uint16_t>(ListLineAt(q.address));
      const uint32_t row = RowAt(q.address);
      LineOfRow(row, q);
      q.has_code = row != 0 && row != kNoLineRow;
      return TAVWATCH_OK;
    }
    default:
      return TAVWATCH_NOTHING_LOADED;
  }
}

void CodTables::WriteStackFrame(uint32_t address, WatchContext& ctx, Evaluator& evaluator) const {
  const int row = FindFunctionRow(address);
  if (row == 0) {
    // The interrupt's entry code: the frame of the handler it enters.
    std::vector<int> handlers;
    uint32_t first = UINT32_MAX;
    for (size_t i = 0; i < functions.size(); ++i) {
      first = std::min(first, functions[i].StartAddress);
      if (functions[i].Info & 0x2000) handlers.push_back(static_cast<int>(i + 1));
    }
    if (InInterruptEntryCode(address, first, handlers.size())) {
      if (handlers.size() == 1) return WriteFrame(handlers.front(), ctx, evaluator, 0);
      std::vector<std::string> names;
      for (int h : handlers) names.push_back(ctx.symbols.Name(functions[static_cast<size_t>(h - 1)].SymbolId));
      ctx.sink.AppendText(SharedEntryCodeFrame(names));
      ctx.sink.EndItem();
      return;
    }
    ctx.sink.AppendText("Code outside all functions");
    ctx.sink.EndItem();
    return;
  }
  WriteFrame(row, ctx, evaluator, 0);
}

void CodTables::WriteFrame(int row, WatchContext& ctx, Evaluator& evaluator, int depth) const {
  const TavFunctionEntry& f = functions[static_cast<size_t>(row - 1)];
  SymbolTable& symbols = ctx.symbols;
  ctx.sink.AppendText(symbols.Name(f.SymbolId) + "(");
  evaluator.WriteParameters(f.SymbolId, ctx.sink);
  ctx.sink.AppendText(")");
  if (f.Info & 0x2000) ctx.sink.AppendText(" Interrupt");
  // Each frame is an item of its own, so the caller's frame starts a line of its own.
  ctx.sink.EndItem();
  if (!(f.Info & 0x2000) && (f.Info & 0xC000)) {
    if (depth >= kMaxParentDepth) return;
    for (size_t i = 0; i < functions.size(); ++i)
      if (functions[i].SymbolId == f.ParentId && f.ParentId != 0)
        return WriteFrame(static_cast<int>(i + 1), ctx, evaluator, depth + 1);
  }
}

}  // namespace jx::watch
