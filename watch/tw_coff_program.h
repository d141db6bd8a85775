// A loaded COFF debug file and the answers the exports give from it: source files, function
// bounds, line entries and the list-line records of the compiler's extension, the identifier
// table appended after the extension, the macros, and the call-stack text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/coff/jx_coff.h"
#include "watch/tw_addrmap.h"
#include "watch/tw_cod_tables.h"
#include "watch/tw_context.h"
#include "watch/tw_eval.h"

namespace jx::watch {

class CoffProgram {
 public:
  // Reads FILE_NAME and, once it is read, resets the symbol table and the spellings and fills
  // them from it. TAVWATCH_LOAD_COFF's result: 1, 0x9000 for a reader error, n << 8 for a
  // system error.
  uint16_t Load(const std::string& file_name, WatchContext& ctx);

  bool HasExtension() const { return has_extension_; }
  size_t FileCount() const { return files_.size(); }
  const std::string& FileName(size_t index) const { return files_[index].name; }

  uint16_t ScopeForLine(uint16_t file, uint16_t line, const Spellings& spellings) const;
  // Index in the function list of the first function whose bounds hold ADDRESS, -1 none.
  int FindFunction(uint32_t address) const;
  const std::string& FunctionName(int f) const { return functions_[static_cast<size_t>(f)].name; }
  uint32_t FunctionEnd(int f) const { return functions_[static_cast<size_t>(f)].end; }
  bool FindFunctionAddress(std::string_view name, const Spellings& spellings, uint32_t& address) const;
  // TAVWATCH_FIND_LINE's result (1 or 4); Q is changed only on 1.
  int FindLine(int mode, LineQuery& q) const;
  // Frame text of ADDRESS (the "outside" line when no function holds it).
  void WriteStackFrame(uint32_t address, WatchContext& ctx, Evaluator& evaluator) const;

 private:
  struct SourceFile {
    std::string name;
    uint32_t symbol = 0;  // its first ".file" symbol
  };
  struct Function {
    uint32_t symbol = 0;
    std::string name;
    bool has_bounds = false;
    uint32_t start = 0;
    uint32_t end = 0;
  };
  struct LineEntry {
    uint32_t source = 0;  // file symbol (the first of its name)
    uint16_t line = 0;
    uint32_t address = 0;
    uint16_t flags = 0;
    uint32_t function = 0;
  };

  void ReadSymbolPart(const std::string& file_name, uint64_t position, WatchContext& ctx);
  void ApplyOptions(WatchContext& ctx) const;
  void ReadProgram(ProgramImage& program) const;
  void BuildFiles();
  void BuildFunctions();
  void BuildLines();
  int FileIndexOfSource(uint32_t source) const;
  int FunctionOfSymbol(uint32_t symbol) const;
  uint16_t PartFunction(const std::string& name, const Spellings& spellings) const;
  // Line entry at or below ADDRESS (EXACT when at); false when none is below.
  bool SourceAt(uint32_t address, LineEntry& entry, bool& exact) const;
  bool ListLineAt(uint32_t address, uint32_t& list_line, bool& exact) const;
  // A listed code word that has no line entry: code the file gives no source line (the reset
  // vector, an interrupt's entry code, the compiler's routines), not the line before it.
  bool InNoLineCode(uint32_t address) const;
  void WriteFrame(int f, WatchContext& ctx, Evaluator& evaluator, int depth) const;

  std::unique_ptr<coff::TCoff> coff_;
  bool has_extension_ = false;
  std::vector<SourceFile> files_;
  std::vector<std::pair<uint32_t, uint32_t>> file_of_symbol_;  // ".file" symbol -> first one
  std::vector<Function> functions_;
  std::vector<LineEntry> lines_;      // one per (source, line), sorted
  std::vector<LineEntry> all_lines_;  // every line entry of every section
  TAddrMap section_map_;              // address -> index in all_lines_
  std::vector<coff::coff_lstlineno> list_lines_;  // sorted by list line
  TAddrMap list_map_;                 // address -> index in list_lines_
  std::vector<std::pair<uint16_t, std::string>> part_functions_;  // (symbol entry, name)
};

}  // namespace jx::watch
