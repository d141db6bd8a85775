// The symbol file <name>.sym: where every variable, scratch byte, label and user-memory variable
// went, the source files read and the compiler settings, in the normal form or the map form;
// the "Variable never used" warnings; and the identifier view the debug-file writers read.
// Lines end in CR LF.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compiler/frontend/alloc/jx_ram_alloc.h"
#include "compiler/frontend/context/jx_context.h"

namespace jx::fe {

// What the symbol file reads of the placed program and of the other units of the compile.
class SymbolFileView {
 public:
  virtual ~SymbolFileView() = default;
  // A function whose scratch-byte count and call count are both above 0, with its scratch
  // addresses.
  struct FunctionScratch {
    uint16_t name_id = 0;
    std::vector<uint16_t> addresses;
  };
  virtual std::vector<FunctionScratch> ScratchOfFunctions() const = 0;
  // The function-address block (CR LF lines) in the chosen form.
  virtual std::string FunctionAddresses(bool map_form) const = 0;
  // Program address of label entry ID, in the list file's unit (0 when it was not placed).
  virtual uint32_t LabelAddress(uint16_t id) const = 0;
  // The compiler settings block and the task schedule (empty without RTOS tasks), as text.
  virtual std::string CompilerSettings() const = 0;
  virtual std::string TaskSchedule() const = 0;
};

struct SymbolFileRules {
  uint32_t ram_addresses = 4096;  // 1024 on the 14-bit and 12-bit cores
};

// The file's text.
std::string BuildSymbolText(const CompileContext& ctx, IdsTable& ids,
                            const RamAllocator& alloc, const DeviceModel& model,
                            const SymbolFileView& view, bool map_form,
                            SymbolFileRules rules = {});

// Link stage M: registers FILE_NAME as "Symbols" and writes it; error 114 with the name when it
// cannot be written. Then reports the variables never used. True when the file was written.
bool WriteSymbolFile(CompileContext& ctx, IdsTable& ids, const RamAllocator& alloc,
                     const DeviceModel& model, const SymbolFileView& view,
                     std::string file_name, bool map_form, SymbolFileRules rules = {});

// Warning 134 for every variable that is never referenced (not located, not an alias, named,
// not starting with '@'), at its declaration.
void ReportUnusedVariables(CompileContext& ctx, const IdsTable& ids);

// What the debug view reads from the placed program.
struct DebugView {
  // Program word address and ROM page of a function by name id (of its first copy when it is
  // expanded in line); false when it has neither.
  std::function<bool(uint16_t name_id, uint32_t& address, uint8_t& page)> function_address;
  // The program word at an address, and whether it is a data word.
  std::function<bool(uint32_t word_address)> is_data_word;
  // Program word address of a label number; false when no placed code defines it.
  std::function<bool(uint16_t label, uint32_t& word_address)> label_address;
};

// A copy of entry ID for the debug-file writers: a function's Location is its program address
// (its Parent the ROM page; 0xFFFF for a function without code), a statement label's Location its program address (0xFFFF when
// its code was not placed); a const variable's Location is the word address of the first data
// word of its table "@const" + id (at most 60 words from the routine's start; 0xFFFF when the
// table was not placed). False when ID is beyond the table.
bool GetIdentifierForDebug(const CompileContext& ctx, const IdsTable& ids, const DebugView& view,
                           uint16_t id, IDENTIFIER_RECORD& record);

// Whether TYPE (a type reference, through typedefs) is a function's entry: a variable of that
// type is a function pointer, which holds a program address.
bool IsFunctionPointerType(const IdsTable& ids, uint16_t type);
// The base type the debug files give an entry: `GetBaseType` of its type, except that a
// function pointer is an unsigned number of a program address's size.
uint16_t DebugBaseType(const IdsTable& ids, const IDENTIFIER_RECORD& record);

// The name the symbol file and the debug files give entry ID: its scope prefix and name (a
// parameter's and a local's "FUNCTION."); a statement label's own name; "FUNCTION.Pn" for a
// parameter without a name of its own (n its place from 0, as the list file names it).
std::string DebugName(const CompileContext& ctx, const IdsTable& ids, uint16_t id);

// "NAME." when SCOPE_WORD is a valid entry, otherwise empty.
std::string GetScopePrefix(const CompileContext& ctx, const IdsTable& ids, uint16_t scope_word);

}  // namespace jx::fe
