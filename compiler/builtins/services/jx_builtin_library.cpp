/*
 * Keeps the state the built-in handlers share and turns each registered name into something the
 * table can run. Registration wraps the handler in a closure; when that closure runs, it presents
 * the parser's argument array as a BuiltinArgs and passes the library itself along, so the handler
 * reaches its services through one object. Both resets empty the table, so names must be
 * registered after a reset, not before it.
 */
#include "compiler/builtins/services/jx_builtin_library.h"

#include <utility>

#include "compiler/codegen/ir/jx_ir_types.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

const OPERAND& BuiltinArgs::operator[](size_t i) const {
  // The second test keeps the read inside the vector even when count_ exceeds what the array
  // holds. The detail counts from 1: args[2] in a call with two arguments gives "Argument 3
  // missing".
  if (i >= count_ || i + 1 >= args_.size())
    throw jx::fe::Ecerror(kErrBadParameters, "Argument " + std::to_string(i + 1) + " missing");
  return args_[i + 1];
}

// Members are built in declaration order: core_ is ready when ports_ receives *this, but use_ is
// not, so PortIo's constructor must not touch use_.
BuiltinLibrary::BuiltinLibrary(fe::CompileContext& ctx, ir::IrEnv& env, DeviceModel& model,
                               interrupts::InterruptTables& interrupts, BuiltinTable& table,
                               LibraryCalls& calls, MemoryServices memory, LibraryHooks hooks)
    : ctx_(ctx),
      env_(env),
      model_(model),
      interrupts_(interrupts),
      table_(table),
      calls_(calls),
      memory_(std::move(memory)),
      hooks_(std::move(hooks)),
      core_(LibraryCoreOf(model.Traits())),
      ports_(*this) {}

void BuiltinLibrary::ResetForCompile() {
  table_.Clear();
  ports_.Reset();
  use_ = UseLibraryState{};
  debugger_putc_ = debugger_getc_ = 0xFFFF;
}

void BuiltinLibrary::ResetForDevice(uint16_t line) {
  use_.lcd_used_segments.fill(0);
  table_.Clear();
  // Leaves next_serial and the shared variable identifiers alone; ResetForCompile returns those to
  // their starting values by replacing use_ whole.
  use_.serial.ResetForDevice();
  calls_.SetLibraryLine(line);
  ports_.Reset();
  debugger_putc_ = debugger_getc_ = 0xFFFF;
  use_.delay.ResetForDevice();
  use_.i2c.ResetForDevice();
  use_.formats.sprintf_string_var = 0;  // declared again by the next sprintf
  use_.rtos = RtosOptions{};
}

void BuiltinLibrary::RegisterBuiltinWithParam(BuiltinHandler handler, std::string_view name,
                                              uint16_t arity, std::string_view modes,
                                              uint16_t param) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  BuiltinEntry entry;
  entry.name_id = ctx_.names.InternName(lower);
  entry.text = lower;
  entry.arity = arity;
  entry.modes = std::string(modes.substr(0, 3));
  entry.param = param;
  // The closure below cannot be compared, so the plain function address is stored too;
  // IsBuiltinHandlerRegistered searches by it.
  entry.handler = reinterpret_cast<const void*>(handler);
  // Captures this, so an entry must not run after the library is destroyed.
  entry.generator = [this, handler, param](EXPR_RECORD& list, const std::vector<OPERAND>& args,
                                           uint8_t count, Status&) {
    handler(*this, list, BuiltinArgs(args, count), param);
  };
  table_.Append(std::move(entry));
}

bool BuiltinLibrary::IsBuiltinHandlerRegistered(BuiltinHandler handler) const {
  return table_.IsBuiltinHandlerRegistered(reinterpret_cast<const void*>(handler));
}

std::string BuiltinLibrary::GetDebuggerStreamAddresses(
    const std::function<uint16_t(uint16_t)>& function_address) const {
  uint16_t a1 = 0, a2 = 0;
  if (debugger_putc_ != 0xFFFF && function_address) {
    // An unplaced routine's 65535 wraps to 0 in the 16-bit cast, the same value as having no
    // debugger stream; address 0x1234 becomes 0x1235, stored as 35 12 00 00.
    a1 = static_cast<uint16_t>(function_address(debugger_putc_) + 1);
    a2 = static_cast<uint16_t>(function_address(debugger_getc_) + 1);
  }
  std::string s(8, '\0');
  s[0] = static_cast<char>(a1 & 0xFF);
  s[1] = static_cast<char>(a1 >> 8);
  s[4] = static_cast<char>(a2 & 0xFF);
  s[5] = static_cast<char>(a2 >> 8);
  return s;
}

uint16_t BuiltinLibrary::TypeSize(uint16_t type) const { return ir::TypeSize(env_.types, type); }

uint16_t BuiltinLibrary::InternName(std::string_view text) { return ctx_.names.InternName(text); }

std::string BuiltinLibrary::NameText(uint16_t name_id) const { return ctx_.names.NameText(name_id); }

}  // namespace jx::builtins
