// The tables a loaded COD file answers from: source-file names and per-file scope tables, the
// function table, the line rows, the list-line table and the address map; and the questions
// asked of them: which function holds an address, which line and list line belong to an
// address and back, which function a source line belongs to, and the call-stack text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "watch/tw_context.h"
#include "watch/tw_eval.h"

namespace jx::watch {

struct TavFunctionEntry {
  uint16_t SymbolId = 0;  // the function's symbol entry (resolved at the end of the load)
  uint16_t Info = 0;      // bit 15 inlined, bit 14 entered by goto, bit 13 interrupt
  uint32_t StartAddress = 0;
  uint32_t EndAddress = 0;
  uint16_t RawId = 0;      // the function number as the file gave it
  uint16_t ParentId = 0;   // symbol entry of the parent (Info bits 0-11, resolved)
  bool CompilerRoutine = false;  // a routine the compiler made ("@CINIT"), not the user's
};

struct TavLineEntry {
  uint8_t FileIndex = 0;
  uint16_t Line = 0;
  uint32_t Address = 0;
};

// In and out values of the line queries.
struct LineQuery {
  uint16_t file = 0;
  uint16_t line = 0;
  uint16_t list_line = 0;
  uint32_t address = 0;
  bool has_code = false;
};

inline constexpr uint32_t kNoCode = 0xFFFFFFFF;
inline constexpr size_t kMaxScopePairs = 128;
// Whether NAME is one the compiler gave a routine of its own ("@CINIT", "@MUL88").
inline bool IsCompilerRoutineName(const std::string& name) { return !name.empty() && name[0] == '@'; }

// Parent chains of inlined and goto-entered functions are followed at most this deep when a
// call-stack frame is written, so a file whose parents form a cycle cannot recurse for ever.
inline constexpr int kMaxParentDepth = 32;

class CodTables {
 public:
  // Empties every table.
  void Reset();

  // Filled by the loader.
  std::vector<std::string> file_names;  // by file number
  int source_count = 0;                 // the number the last file-name record gave
  std::vector<std::vector<std::pair<uint16_t, uint16_t>>> scope_pairs;  // (function, line)
  std::vector<TavFunctionEntry> functions;
  std::vector<TavLineEntry> rows;
  // Code words the file gives no source line (line 0: the reset vector, an interrupt's entry
  // code, the compiler's routines); a line's code never runs on into them.
  std::vector<uint32_t> no_line_code;
  std::vector<uint32_t> list_lines;  // list line k at [k - 1]: its address or kNoCode
  uint32_t address_count = 0;        // highest code address + 1

  // End of a load: resolves function numbers to symbols, sorts the function table; sorts and
  // indexes the line rows.
  void ResolveFunctions(const SymbolTable& symbols);
  void SortFunctions();
  void IndexLines();

  // Queries.
  int FindFunctionRow(uint32_t address) const;  // 1-based, 0 none
  void FindFunctionAt(uint32_t address, const SymbolTable& symbols, uint32_t& end, std::string& name,
                      std::string& return_expression) const;
  bool FindFunctionAddress(const SymbolTable& symbols, std::string_view name, uint32_t& address) const;
  uint16_t ScopeForLine(uint16_t file, uint16_t line) const;
  // Modes 1 to 3; TAVWATCH result 1 or 4.
  int FindLine(int mode, LineQuery& q) const;
  // The call-stack text of one address.
  void WriteStackFrame(uint32_t address, WatchContext& ctx, Evaluator& evaluator) const;

 private:
  // 1-based row index of the line row in force at ADDRESS (forward fill), 0 none, kNoLineRow in
  // code of no source line.
  static constexpr uint32_t kNoLineRow = 0xFFFFFFFF;
  uint32_t RowAt(uint32_t address) const;
  // File and line of ROW as the line queries give them: no row is file 0 line 1 (below the
  // first line), code of no source line is file 0 line 0.
  void LineOfRow(uint32_t row, LineQuery& q) const;
  uint32_t ListLineAt(uint32_t address) const;
  void WriteFrame(int row, WatchContext& ctx, Evaluator& evaluator, int depth) const;
  // Line-to-address (mode 1) on the sorted rows; false when not found.
  bool AddressOfLine(uint16_t file, uint16_t line, uint32_t& address, bool& exact) const;

  std::vector<std::pair<uint8_t, size_t>> file_start_;  // (file, first row)
  std::vector<std::pair<uint32_t, uint32_t>> row_at_;   // (address, row) ascending
  std::vector<std::pair<uint32_t, uint32_t>> list_at_;  // (address, list line) ascending
};

}  // namespace jx::watch
