// Macros: the macro table, #DEFINE and #UNDEF, expansion with parameters, stringizing and
// token pasting, the recursion guard, and the reading of directive text with expansion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace jx::fe {

struct CompileContext;

inline constexpr size_t kMaxExpansionText = 32767;

struct MacroEntry {
  uint16_t name_id = 0;
  std::string value;
};

struct MacroState {
  std::vector<MacroEntry> entries;  // entry k at index k - 1
  std::unordered_map<uint16_t, uint32_t> entry_of;  // name id -> entry number
  std::vector<uint16_t> expanding;  // macros whose expansion is being read
  // The expansion text of the source line being read (kMaxLineExpansion).
  uint32_t budget_line = 0;
  size_t line_expansion = 0;
  uint16_t file_id = 0, line_id = 0, getenv_id = 0, device_id = 0;
};

void DirectiveDefine(CompileContext& ctx);
void DirectiveUndef(CompileContext& ctx);

// Builds the expansion of a macro. With a non-empty REST_OF_LINE the arguments come from it
// (and are removed from it), otherwise from the reader. False when an error was reported.
bool ExpandMacroText(CompileContext& ctx, uint16_t name_id, std::string& text,
                     std::string& rest_of_line);
// Called by the lexer when it scans a macro name: the expansion goes in front of the input.
void ExpandMacroAtInput(CompileContext& ctx, uint16_t name_id);
// When TEXT names a macro, replaces it by its expansion and returns true.
bool ExpandIfMacro(CompileContext& ctx, std::string& text, std::string& rest_of_line);
// Reads the rest of a directive line up to one of STOPS (or the end of the source).
void ReadDirectiveText(CompileContext& ctx, std::string& text, std::string_view stops,
                       bool expand);

// Defines a macro from outside the source (predefined names, command-line defines); returns
// its name id.
uint16_t DefineMacro(CompileContext& ctx, std::string_view name, std::string_view value);
// Marks NAME as a macro that expands specially (no table entry); returns its name id.
uint16_t DefineSpecialMacro(CompileContext& ctx, std::string_view name);

void SetDeviceMacroValue(CompileContext& ctx, uint16_t value);
// Replacement + " " + name of entry INDEX (from 1); empty beyond the count.
void GetDefineText(const CompileContext& ctx, uint32_t index, std::string& s);
// One line per entry: id in 3 columns, "   ", name, " => ", replacement.
void DumpMacroTable(const CompileContext& ctx, std::string& out);
uint32_t MacroCount(const CompileContext& ctx);

// Removes the macros whose expansion end the reader has passed.
void RemoveEndedExpansions(CompileContext& ctx);

}  // namespace jx::fe
