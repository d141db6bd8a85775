// The built-in library of one compiler: the state every handler shares (the port direction
// modes and shadow bytes, the library line, the #USE clock, the debugger stream's routines),
// the registration of built-in names into the built-in table, and the services the handlers
// reach outside the library (device model, interrupt tables, identifier table, start-up code,
// labels and types).
//
// A handler has the form Handler(library, code, arguments, param): it appends the built-in's
// code to the code list and raises Ecerror(code, detail) to refuse bad arguments. Arguments are
// counted from 0; reading one past the call's count raises error 95, so a handler never reads
// an argument the call did not give.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/interrupts/jx_interrupts.h"
#include "compiler/builtins/delay/jx_delay_options.h"
#include "compiler/builtins/i2c/jx_i2c_options.h"
#include "compiler/builtins/library/jx_library_calls.h"
#include "compiler/builtins/memory/jx_memcpy.h"
#include "compiler/builtins/printf/jx_printf_state.h"
#include "compiler/builtins/rtos/jx_rtos_state.h"
#include "compiler/builtins/services/jx_builtin_errors.h"
#include "compiler/builtins/services/jx_library_core.h"
#include "compiler/builtins/serial/jx_stream_table.h"
#include "compiler/builtins/services/jx_port_io.h"
#include "compiler/builtins/table/jx_builtins_table.h"
#include "compiler/codegen/ir/jx_ir_env.h"
#include "compiler/frontend/device/jx_device_model.h"

namespace jx::fe {
struct CompileContext;
}  // namespace jx::fe

namespace jx::builtins {

// The arguments of one call, counted from 0.
class BuiltinArgs {
 public:
  BuiltinArgs(const std::vector<OPERAND>& args, uint8_t count) : args_(args), count_(count) {}
  uint8_t Count() const { return count_; }
  // Argument I; error 95 naming the missing argument when the call gave fewer.
  const OPERAND& operator[](size_t i) const;

 private:
  const std::vector<OPERAND>& args_;  // the parser's array: argument i at element i + 1
  uint8_t count_;
};

class BuiltinLibrary;
using BuiltinHandler = void (*)(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                                uint16_t param);

// What the library reaches in the rest of the compiler. Hooks left empty do nothing.
struct LibraryHooks {
  // Appends a code list to the program's start-up code (runs before main).
  std::function<void(const EXPR_RECORD&)> add_startup_code;
  // Declares a global variable of TYPE whose first byte starts as INITIAL; its identifier.
  std::function<uint16_t(uint16_t name_id, uint8_t initial, uint16_t type)>
      declare_internal_variable;
  // The size of the interrupt save area the link reserves.
  std::function<void(uint8_t size)> set_interrupt_area_size;
  // #USE DYNAMIC_MEMORY: declares the heap head.
  std::function<void()> declare_dynamic_memory_head;
  // A global array of COUNT bytes (at most 255) named NAME; its identifier.
  std::function<uint16_t(std::string_view name, uint16_t count)> declare_byte_array;
};

// State the later #USE libraries keep, reset at every #DEVICE (the parts that must stay
// unique through a compile, such as routine numbers, only at compile set-up).
struct UseLibraryState {
  DelayOptions delay;   // #USE DELAY
  StreamTable serial;   // #USE RS232
  I2cOptions i2c;       // #USE I2C
  PrintfState formats;  // printf, fprintf, sprintf
  std::array<uint8_t, 64> lcd_used_segments{};
  RtosOptions rtos;  // #USE RTOS, #TASK and what RTOS_RUN settled
};

class BuiltinLibrary {
 public:
  BuiltinLibrary(fe::CompileContext& ctx, ir::IrEnv& env, DeviceModel& model,
                 interrupts::InterruptTables& interrupts, BuiltinTable& table,
                 LibraryCalls& calls, MemoryServices memory, LibraryHooks hooks);
  BuiltinLibrary(const BuiltinLibrary&) = delete;
  BuiltinLibrary& operator=(const BuiltinLibrary&) = delete;

  // Compile set-up: the state of a compile without a device.
  void ResetForCompile();
  // #DEVICE: the library's state as a fresh device finds it (Part of RegisterDeviceBuiltins).
  void ResetForDevice(uint16_t line);

  // ---- Registration
  // Appends NAME (letters A-Z lower-cased, then interned) running HANDLER with PARAM. Raises
  // Ecerror 99 when the table is full.
  void RegisterBuiltinWithParam(BuiltinHandler handler, std::string_view name, uint16_t arity,
                                std::string_view modes, uint16_t param);
  void RegisterBuiltin(BuiltinHandler handler, std::string_view name, uint16_t arity,
                       std::string_view modes = {}) {
    RegisterBuiltinWithParam(handler, name, arity, modes, 0);
  }
  bool IsBuiltinHandlerRegistered(BuiltinHandler handler) const;
  BuiltinTable& Table() { return table_; }

  // ---- Debugger stream
  // The putc and getc routines of the serial stream the debugger uses (65535: none).
  void SetDebuggerStreamRoutines(uint16_t putc, uint16_t getc) {
    debugger_putc_ = putc;
    debugger_getc_ = getc;
  }
  // Eight bytes: the two routines' program addresses + 1, each as a little-endian 32-bit
  // number; zeros without a debugger stream. FUNCTION_ADDRESS gives a placed routine's address
  // (65535 when it is not placed).
  std::string GetDebuggerStreamAddresses(
      const std::function<uint16_t(uint16_t name_id)>& function_address) const;

  // ---- Services for the handlers
  const LibraryCore& Core() const { return core_; }
  DeviceModel& Model() { return model_; }
  const DeviceModel& Model() const { return model_; }
  interrupts::InterruptTables& Interrupts() { return interrupts_; }
  ir::IrEnv& Env() { return env_; }
  fe::CompileContext& Context() { return ctx_; }
  LibraryCalls& Calls() { return calls_; }
  const MemoryServices& Memory() const { return memory_; }
  const LibraryHooks& Hooks() const { return hooks_; }
  PortIo& Ports() { return ports_; }
  UseLibraryState& Use() { return use_; }
  const UseLibraryState& Use() const { return use_; }
  uint16_t NewLabel() { return env_.labels.NewLabel(); }
  uint16_t TypeSize(uint16_t type) const;
  uint16_t InternName(std::string_view text);
  std::string NameText(uint16_t name_id) const;

 private:
  fe::CompileContext& ctx_;
  ir::IrEnv& env_;
  DeviceModel& model_;
  interrupts::InterruptTables& interrupts_;
  BuiltinTable& table_;
  LibraryCalls& calls_;
  MemoryServices memory_;
  LibraryHooks hooks_;
  const LibraryCore& core_;
  PortIo ports_;
  UseLibraryState use_;
  uint16_t debugger_putc_ = 0xFFFF;
  uint16_t debugger_getc_ = 0xFFFF;
};

}  // namespace jx::builtins
