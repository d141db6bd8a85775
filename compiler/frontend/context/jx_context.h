// The compile context: all state of one compile lives in this one object. Compile set-up
// resets every per-compile member, so a second compile in the same loaded library starts from
// the same state as the first. Units add their state here as members and reset it in
// ResetForCompile; their hooks (like the host bindings) are kept across compiles.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "common/paths/jx_temporaries.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/ir/jx_prc.h"
#include "compiler/formats/outfiles/jx_outfiles.h"
#include "compiler/frontend/context/jx_device_facts.h"
#include "compiler/frontend/decl/jx_decl_state.h"
#include "compiler/frontend/ids/jx_ids.h"
#include "compiler/frontend/source/jx_conditional.h"
#include "compiler/frontend/source/jx_diagnostics.h"
#include "compiler/frontend/source/jx_lexer.h"
#include "compiler/frontend/source/jx_macros.h"
#include "compiler/frontend/source/jx_names.h"
#include "compiler/frontend/source/jx_reader.h"

namespace jx::fe {

struct CompileContext;

// What differs between the three compiler builds, as far as these units ask.
struct BuildTraits {
  char family_letter = 'H';
  std::string family_name = "JXH";
  std::string version = "3.230";
  uint32_t bytes_per_address = 1;
  uint32_t bits_per_instruction = 16;
  bool program_memory_in_bytes = true;  // GETENV("PROGRAM_MEMORY") in bytes, else in words
};

// What the host of a compile binds: kept across compiles (set-up does not touch it).
struct CompileHost {
  // Progress reports (kind, text or null, code).
  std::function<void(uint8_t, const char*, int32_t)> progress;
  bool progress_marker = false;  // the host asked for file, line-tick and summary reports
  const DeviceFacts* device = nullptr;  // null: no device model bound (empty answers)
  BuildTraits build;
  // The wall-clock time for __DATE__ and __TIME__ (default: now).
  std::function<std::time_t()> wall_clock;

  // Hooks for the units that are built later. Each may be empty.
  // Evaluates a constant expression from the look-ahead token (for #IF and #ELIF).
  std::function<int32_t(CompileContext&, uint8_t& status)> constant_expression;
  // Handles a directive word (upper case) this front end does not know; true when handled.
  std::function<bool(CompileContext&, const std::string& word)> directive;
  // The instruction index of an assembler mnemonic (upper case), or -1.
  std::function<int(const std::string& word)> find_instruction;
  // The #ASM instruction table of a core other than the 16-bit one (unbound: the 16-bit core's
  // table): a row's instruction id and operand classes, and the id a CALL or GOTO row takes
  // with a constant address (0: none). Its program addresses count words.
  std::function<bool(uint16_t row, uint8_t& id, uint32_t& first, uint32_t& second)>
      instruction_info;
  std::function<uint8_t(uint8_t id)> address_form;
  // Resets the current-device model to its state without a device.
  std::function<void()> reset_device;
  // Resets the per-compile state that bound units keep in objects of their own (run last by
  // ResetForCompile, so compile set-up resets it with the rest).
  std::function<void()> reset_units;
};

// Set by LocateDeviceDatabase before each compile set-up.
struct CompileLocations {
  std::string program_directory;         // ends with '/'
  std::string command_line_include_dirs;  // ';'-separated
  std::string devices_file;
};

// Per-compile settings kept by compile set-up.
struct SetupSettings {
  std::string source_base;         // absolute, without extension
  std::string extension;           // of the main source, as written
  std::string main_source_folder;  // ends with '/'
  std::string source_file_name;    // name without folder
  std::string project_include_dirs;
  std::string include_path;  // ';'-separated
  std::string scratch_name;  // <source base>.$$$
  std::string extra_device_text;  // " ICD=1" or empty
  bool zero_ram = false;
  uint16_t setup_name_count = 0;  // names defined by set-up (for #CASE)
  std::vector<std::string> predefined_symbols;  // "#define NAME value" of command-line defines
  uint16_t main_name_id = 0;
};

struct CompileContext {
  CompileHost host;
  CompileLocations locations;

  // Per-compile state.
  SetupSettings settings;
  DiagState diag;
  ReaderState reader;
  NameTable names;
  MacroState macros;
  TokenState tok;
  ConditionalState cond;
  OutputFileList outputs;
  // The one label counter of a compile: code labels of every unit come from here.
  jx::ir::LabelCounter labels;
  // The identifier table; its host (bound once by the compiler) stays across compiles.
  IdsTable ids;
  DeclState decl;
  // The declaration parser's hooks into the later units: bound once, kept across compiles.
  DeclHooks decl_hooks;
  // The function table with the finished functions' code and the call tree; its host is bound
  // once by the compiler.
  jx::ir::ProcTable procs;

  // Resets every per-compile member; the host bindings, unit hooks and locations stay. The
  // identifier table is emptied here and given its first entries (InitIdentifierTable) once
  // set-up has defined its names, so that set-up's names keep the first name numbers.
  void ResetForCompile() {
    settings = SetupSettings{};
    diag = DiagState{};
    reader = ReaderState{};
    names = NameTable{};
    macros = MacroState{};
    tok = TokenState{};
    cond = ConditionalState{};
    outputs = OutputFileList{};
    labels.ResetLabelCounter();
    ids.ResetIdentifierTables();
    decl = DeclState{};
    procs.InitFunctionTables();
    if (host.reset_units) host.reset_units();
  }

  const DeviceFacts& Device() const {
    static const EmptyDeviceFacts kNone;
    return host.device ? *host.device : kNone;
  }
  void Progress(uint8_t kind, const std::string& text, int32_t code) const {
    if (host.progress) host.progress(kind, text.c_str(), code);
  }
};

}  // namespace jx::fe
