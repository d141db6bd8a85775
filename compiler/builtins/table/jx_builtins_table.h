// The built-in function table the expression parser calls through: which names are built-in
// functions, the argument form of each (arity and argument modes), and the generator that
// appends a call's code. Also the library generators the expression parser hands its
// multiplications, divisions, float operations, structure copies, string arguments and string
// tables to.
//
// The built-in library fills the table when a device is selected and when a #USE library adds
// its functions: entries are appended in order, at most 255 of them, and the first entry of a
// name is the one a call reaches. Tests register their own entries with Register, which
// replaces an entry of the same name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/codegen/ir/jx_ir_list.h"

namespace jx::fe {
struct CompileContext;
}  // namespace jx::fe

namespace jx::builtins {

using jx::ir::EXPR_RECORD;
using jx::ir::OPERAND;
using jx::ir::Status;

// Argument forms (the arity of a signature).
inline constexpr uint16_t kArityAny = 0xFE;            // any number of arguments
inline constexpr uint16_t kArityTwoAndCondition = 0xFF;
inline constexpr uint16_t kArityOneAndCondition = 0xFC;
inline constexpr uint16_t kArityLabelOrTable = 0xFB;
inline constexpr uint16_t kArityTypeAndMember = 0xFA;

// Room of the argument array (arguments 1..kMaxArguments).
inline constexpr uint8_t kMaxArguments = 30;

// Entries the table holds.
inline constexpr uint16_t kMaxBuiltins = 255;
// "Internal compiler limit reached": one more entry than the table holds.
inline constexpr uint8_t kErrTableFull = 99;

// A generator appends its code and leaves its result as the last record. ARGS holds the
// arguments from index 1 (element 0 unused). A failure is a status code, or an Ecerror thrown
// with a code and message.
using BuiltinGenerator =
    std::function<void(EXPR_RECORD& list, const std::vector<OPERAND>& args, uint8_t count,
                       Status& status)>;

struct BuiltinEntry {
  uint16_t name_id = 0;
  std::string text;           // the name for messages
  uint16_t arity = 0;
  std::string modes;          // 'L' at each 1-based position of an lvalue argument
  uint16_t param = 0;         // handed to the handler unchanged
  const void* handler = nullptr;  // which handler the generator runs (nullptr: a plain generator)
  BuiltinGenerator generator;
};

class BuiltinTable {
 public:
  // Empties the table (a new device is selected).
  void Clear() {
    entries_.clear();
    first_.clear();
  }
  // Appends an entry. MODES is cut to 3 characters. Raises Ecerror 99 when the table holds
  // kMaxBuiltins entries already (naming the built-in that did not fit).
  void Append(BuiltinEntry entry);
  // Registers the built-in NAME_ID, replacing the first entry of that name when there is one;
  // TEXT is its name for messages. MODES holds the letter 'L' at each 1-based argument position
  // that must be an lvalue.
  void Register(uint16_t name_id, std::string text, uint16_t arity, std::string modes,
                BuiltinGenerator generator);

  uint16_t Count() const { return static_cast<uint16_t>(entries_.size()); }
  const BuiltinEntry& Entry(uint16_t index) const { return entries_[index]; }
  bool IsBuiltinName(uint16_t name_id) const { return first_.count(name_id) != 0; }
  // The first entry of NAME_ID, or nullptr.
  const BuiltinEntry* Find(uint16_t name_id) const;
  // Some entry runs HANDLER.
  bool IsBuiltinHandlerRegistered(const void* handler) const;
  // The arity, with MODES set; status 9 with the name as detail when not registered.
  uint16_t GetBuiltinSignature(uint16_t name_id, std::string& modes, Status& status) const;
  // Runs the generator. A thrown Ecerror becomes the status (its message the detail); any
  // other failure is status 36 with "Built in call fail, " and the name.
  void InvokeBuiltin(EXPR_RECORD& list, uint16_t name_id, const std::vector<OPERAND>& args,
                     uint8_t count, Status& status) const;

 private:
  std::vector<BuiltinEntry> entries_;
  std::unordered_map<uint16_t, size_t> first_;  // name id -> index of its first entry
};

// The generators of the built-in library that the expression parser calls.
class LibraryGenerators {
 public:
  virtual ~LibraryGenerators() = default;
  // The last record is a float MUL, ADD, DIV, SUB, <, <=, == or <> record: replace it by the
  // float routine's call; the result (for comparisons, a condition) is the last record.
  virtual void GenFloatOperation(EXPR_RECORD& list, Status& status) = 0;
  // The last record is an integer MUL, DIV or MOD record.
  virtual void GenIntMulDiv(EXPR_RECORD& list, Status& status) = 0;
  // MEMCPY of COUNT bytes from SOURCE to DESTINATION (addresses), appended to the list.
  virtual void BuiltinMemcpy(EXPR_RECORD& list, const OPERAND& destination,
                             const OPERAND& source, const OPERAND& count, Status& status) = 0;
  // One call of the one-argument routine ROUTINE per character of the string ARGUMENT.
  virtual void EmitStringArgument(EXPR_RECORD& list, uint16_t routine, const OPERAND& argument,
                                  Status& status, uint8_t argument_number) = 0;
  // Declares NAME as a library routine and defines it from CODE (the string tables).
  virtual void DefineRoutineFromCode(const std::string& name, const EXPR_RECORD& code) = 0;
};

// Declares NAME (letters A to Z lower-cased) as a library function returning a byte and defines
// it from CODE in the compile's function table: a table routine when the name contains "goto",
// else a constant table. Errors of the definition are not reported.
void DefineRoutineInContext(jx::fe::CompileContext& ctx, const std::string& name,
                            const EXPR_RECORD& code);

// Plain forms until the built-in library lands: the operation records stay as they are (the
// result is a plain record reading them), MEMCPY and string arguments are one call record each,
// and defined routines are remembered and, with a context bound, defined in its function table.
class StandInGenerators : public LibraryGenerators {
 public:
  void GenFloatOperation(EXPR_RECORD& list, Status& status) override;
  void GenIntMulDiv(EXPR_RECORD& list, Status& status) override;
  void BuiltinMemcpy(EXPR_RECORD& list, const OPERAND& destination, const OPERAND& source,
                     const OPERAND& count, Status& status) override;
  void EmitStringArgument(EXPR_RECORD& list, uint16_t routine, const OPERAND& argument,
                          Status& status, uint8_t argument_number) override;
  void DefineRoutineFromCode(const std::string& name, const EXPR_RECORD& code) override;

  // Routines defined so far, by name, with their code.
  std::unordered_map<std::string, EXPR_RECORD> routines;
  // Name ids the stand-in calls carry for MEMCPY (0 when unknown).
  uint16_t memcpy_name_id = 0;
  // Labels of the conditions that stand-in float comparisons leave (none when unset).
  jx::ir::LabelCounter* labels = nullptr;
  // The compile whose function table receives defined routines (none when unset).
  jx::fe::CompileContext* context = nullptr;
};

}  // namespace jx::builtins
