// The units the compile driver calls but does not own: the declaration handlers of the top-level
// loop, the link-and-write stages, the reports and the #CDEBUG dumps. Each is a named hook that
// the unit's own binding fills in; a hook left empty runs its stand-in (MakeStandInUnits), so the
// driver runs end to end while units are still being built.
//
// Hooks report their errors through the error table (ReportError) or raise Ecerror; a hook that
// returns a status returns 169 when it has nothing to report.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "compiler/driver/jx_driver_types.h"
#include "compiler/frontend/context/jx_context.h"

namespace jx::coff {
class TCoff;
}

namespace jx::driver {

using fe::CompileContext;

using StageHook = std::function<void(CompileContext&, const LinkRequest&)>;
using StatusHook = std::function<uint8_t(CompileContext&)>;
using ContextHook = std::function<void(CompileContext&)>;
using DumpHook = std::function<void(CompileContext&, std::ostream&)>;

struct DriverUnits {
  // ---- Once per loaded library (the first compile). (The identifier tables and the output
  // unit's lists grow as they are used and are emptied by every compile set-up.)
  ContextHook init_call_tree;  // the call-tree array

  // ---- Per compile, after a successful compile set-up. (The label counter is the driver's.)
  ContextHook reset_identifier_table;
  ContextHook reset_function_tables;
  std::function<void(CompileContext&, uint16_t opt_level)> set_opt_level;

  // ---- The top-level loop. Each handler starts at the look-ahead token.
  StatusHook external_declaration;  // declarations, types, INLINE, SEPARATE, #INT_xxx
  StatusHook typemod_declaration;   // TYPEMOD
  StatusHook typedef_declaration;   // TYPEDEF
  // #BIT, #BYTE, #LOCATE, #ROM, #FILL_ROM, #RESERVE and #ORG, by their token code.
  std::function<uint8_t(CompileContext&, uint8_t token)> placement_directive;

  // ---- After the source.
  ContextHook end_of_source;  // the built-in library's end-of-source step
  std::function<BuildControl(CompileContext&)> get_build_control;
  // The external program-memory range of #BUILD (word addresses; end 0x0FFFFFFF: none).
  std::function<std::pair<uint32_t, uint32_t>(CompileContext&)> external_memory;
  // #DEVICE and #BUILD: the program segments follow the part and the external memory range.
  ContextHook init_rom_segments;
  // Where the first #ORG or #ROM that took program words of FIRST..LAST (word addresses)
  // stands; false when none did.
  std::function<bool(uint32_t first, uint32_t last, fe::SourcePosition& where)> directive_taking_words;

  // ---- Link and write, stage by stage (letters as the driver runs them).
  std::function<bool(CompileContext&)> pointers_are_16_bits;
  ContextHook use_large_scratch;
  StageHook build_call_tree;         // A BuildCallTree (runs also after errors)
  StageHook allocate_frames;         // B AllocateFunctionFrames
  StageHook resolve_aliases;         // C ResolveAliasesAndReturn
  StageHook bind_imported_ram;       // D BindImportedRam (mode 0)
  StageHook build_cinit;             // E BuildCinitFunction (MainLine + 1)
  DumpHook dump_function_table;      // F DumpFunctionTable (only with the log open)
  StageHook place_code;              // G PlaceCode
  StageHook place_imported_code;     // I
  StageHook copy_imported_code;      // J
  StageHook resolve_labels;          // K ResolveLabels
  StageHook build_rom_image;         // H BuildRomImage
  StageHook write_hex_file;          // L WriteHexFile
  // M WriteSymbolFile: true when the symbol file was written (the output-file list is appended to it).
  std::function<bool(CompileContext&, const LinkRequest&)> write_symbol_file;
  StageHook write_list_file;         // N WriteListFile
  StageHook write_debug_file;        // O and Q WriteDebugFile (the request's format says which)
  StageHook write_project_file;      // P WritePjtFile

  // ---- Reports and the summary.
  // WriteTreeOrStats: the call tree (.tre) or statistics (.sta) file FILE_NAME.
  std::function<void(CompileContext&, const std::string& file_name, bool statistics)>
      write_tree_or_stats;
  std::function<uint8_t(CompileContext&)> rom_usage;  // RomUsage, percent
  // RamUsage: percent at main() level and worst case.
  std::function<void(CompileContext&, uint8_t& main_level, uint8_t& worst_case)> ram_usage;
  ContextHook free_imports;  // FreeCoffImport
  // The COFF modules linked in, placed, in import order (for the debug files).
  std::function<std::vector<const coff::TCoff*>(CompileContext&)> imported_modules;
  std::function<uint16_t(CompileContext&)> processor_id;
  // The symbol file's "Compiler Settings:" block (CR LF lines), as the compile stands.
  std::function<std::string(CompileContext&)> compiler_settings;

  // ---- The RTOS tasks of the built-in library.
  std::function<uint16_t(uint16_t name_id)> task_of_function;  // the task number, 0 for none
  std::function<uint16_t(uint16_t task)> task_function_id;     // the function name id of a task
  std::function<std::string()> task_schedule;  // the symbol file's "Task Schedule:" section
  // The debug file's eight bytes for the debugger stream's transmit and receive routines,
  // given the placed word address of a function by its name id (65535: not placed).
  std::function<std::string(const std::function<uint16_t(uint16_t name_id)>& function_address)>
      debugger_stream_addresses;

  // ---- #CDEBUG.
  DumpHook dump_identifier_table;                                            // mode 2
  std::function<void(CompileContext&, std::ostream&, bool condition)> dump_expression;  // 3, 4
};

// Fills every empty hook of UNITS with its stand-in. Stand-ins of declarations report
// "Expecting a declaration" at the look-ahead token, as the top-level loop does for a token it
// has no handler for; stand-ins of stages, dumps and reports do nothing and report 0 %.
void FillStandIns(DriverUnits& units);

}  // namespace jx::driver
