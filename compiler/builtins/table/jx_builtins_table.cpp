/*
 * Stores built-in functions in the order they were added and keeps a map from name id to the
 * position of that name's first entry, which signature lookups and calls go through. A call runs
 * the stored generator on the caller's record list, and failures end up in the caller's Status,
 * whether reported there or thrown. The rest is a plain set of library generators that append
 * simple call or result records, plus the step that declares and defines a routine in a compile's
 * context.
 */
#include "compiler/builtins/table/jx_builtins_table.h"

#include <exception>
#include <utility>

#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/ir/jx_ir_scratch.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;

void BuiltinTable::Append(BuiltinEntry entry) {
  // Checked before anything changes, so a refused entry leaves both the vector and the map as they
  // were.
  if (entries_.size() >= kMaxBuiltins)
    throw jx::fe::Ecerror(kErrTableFull, "Built-in table full at " + entry.text);
  if (entry.modes.size() > 3) entry.modes.resize(3);
  // emplace leaves an existing key alone, so a second entry of a name is stored but Find keeps
  // returning the first. The size is read before push_back, which makes it the new entry's index.
  first_.emplace(entry.name_id, entries_.size());
  entries_.push_back(std::move(entry));
}

void BuiltinTable::Register(uint16_t name_id, std::string text, uint16_t arity,
                            std::string modes, BuiltinGenerator generator) {
  BuiltinEntry entry{name_id, std::move(text), arity, std::move(modes), 0, nullptr,
                     std::move(generator)};
  auto it = first_.find(name_id);
  if (it != first_.end()) {
    // Replacing in place keeps every index in first_ valid and also works when the table is full.
    entries_[it->second] = std::move(entry);
    return;
  }
  Append(std::move(entry));
}

// The pointer reaches into entries_, so it must not be kept across an Append, a Register or a
// Clear.
const BuiltinEntry* BuiltinTable::Find(uint16_t name_id) const {
  auto it = first_.find(name_id);
  return it == first_.end() ? nullptr : &entries_[it->second];
}

bool BuiltinTable::IsBuiltinHandlerRegistered(const void* handler) const {
  // Plain generators are stored with a null handler, so without this test a null argument would
  // match them.
  if (handler == nullptr) return false;
  for (const BuiltinEntry& e : entries_)
    if (e.handler == handler) return true;
  return false;
}

uint16_t BuiltinTable::GetBuiltinSignature(uint16_t name_id, std::string& modes,
                                           Status& status) const {
  // Cleared before the lookup so that an unknown name leaves no modes from an earlier call behind.
  modes.clear();
  const BuiltinEntry* e = Find(name_id);
  if (e == nullptr) {
    status.Set(9, "name " + std::to_string(name_id));
    return 0;
  }
  modes = e->modes;
  return e->arity;
}

void BuiltinTable::InvokeBuiltin(EXPR_RECORD& list, uint16_t name_id,
                                 const std::vector<OPERAND>& args, uint8_t count,
                                 Status& status) const {
  // An earlier error is kept: nothing is generated and the status is not overwritten.
  if (!status.ok()) return;
  const BuiltinEntry* e = Find(name_id);
  // Covers both an unknown name, reported by its number, and an entry whose generator is empty,
  // reported by its text.
  if (e == nullptr || !e->generator) {
    status.Set(kErrInternal,
               "Built in call fail, " + (e == nullptr ? std::to_string(name_id) : e->text));
    return;
  }
  const std::string name = e->text;  // the generator may register entries of its own
  try {
    // Ecerror and IrError keep their own code and message, while other standard exceptions lose
    // their text. Anything not derived from std::exception, apart from those two, passes on to the
    // caller.
    e->generator(list, args, count, status);
  } catch (const jx::fe::Ecerror& err) {
    status.Set(err.Code(), err.what());
  } catch (const IrError& err) {
    status.Set(err.code(), err.detail());
  } catch (const std::exception&) {
    status.Set(kErrInternal, "Built in call fail, " + name);
  }
}

void StandInGenerators::GenFloatOperation(EXPR_RECORD& list, Status& status) {
  if (!status.ok() || list.Count == 0) return;
  const uint8_t op = list.Last().Op;
  const bool comparison = op == kLess || op == kLessEq || op == kEqual || op == kNotEqual;
  if (comparison && labels) {
    // A condition is left as a bit test that carries the false label first and the true label
    // second. Without a label counter the comparison falls through to the plain result below.
    const uint16_t on_false = labels->NewLabel();
    const uint16_t on_true = labels->NewLabel();
    EmitBinaryOp(list, kBitTest, NewOpNone(), NewOpLabel(on_false), NewOpLabel(on_true));
    return;
  }
  PushLastResult(list);
}

void StandInGenerators::GenIntMulDiv(EXPR_RECORD& list, Status& status) {
  if (!status.ok() || list.Count == 0) return;
  PushLastResult(list);
}

void StandInGenerators::BuiltinMemcpy(EXPR_RECORD& list, const OPERAND& destination,
                                      const OPERAND& source, const OPERAND& count,
                                      Status& status) {
  if (!status.ok()) return;
  // The call is a bracket of records: kFunction with the routine and the highest temporary in use,
  // one record per argument with the operand in Dest, then kEndFunc and the result in W.
  EmitBinaryOp(list, kFunction, NewOpConst16(memcpy_name_id),
               NewOpConst8(HighestTempInUse(list)), NewOpConst16(0));
  for (const OPERAND* arg : {&destination, &source, &count}) {
    NewCodeRecord(list);
    list.Last().Dest = *arg;
  }
  EmitBinaryOp(list, kEndFunc, NewOpW(), NewOpW(), NewOpNone());
  PushWResult(list, kTypeByte);
}

void StandInGenerators::EmitStringArgument(EXPR_RECORD& list, uint16_t routine,
                                           const OPERAND& argument, Status& status,
                                           uint8_t argument_number) {
  (void)argument_number;
  if (!status.ok()) return;
  // Same bracket as in BuiltinMemcpy, with the whole string as its single argument instead of a
  // call per character.
  EmitBinaryOp(list, kFunction, NewOpConst16(routine), NewOpConst8(HighestTempInUse(list)),
               NewOpConst16(0));
  NewCodeRecord(list);
  list.Last().Dest = argument;
  EmitBinaryOp(list, kEndFunc, NewOpW(), NewOpW(), NewOpNone());
  PushWResult(list, kTypeByte);
}

void StandInGenerators::DefineRoutineFromCode(const std::string& name, const EXPR_RECORD& code) {
  // A later definition of the same name replaces the remembered code.
  routines[name] = code;
  if (context) DefineRoutineInContext(*context, name, code);
}

void DefineRoutineInContext(jx::fe::CompileContext& ctx, const std::string& name,
                            const EXPR_RECORD& code) {
  std::string lower = name;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const uint16_t name_id = ctx.names.InternName(lower);
  ctx.ids.AddFunctionIdentifier(name_id, 1, 0, 0);
  Status status;
  // The search runs on the lower-cased name, so "GOTO" in any case selects kind 2.
  const uint8_t kind = lower.find("goto") != std::string::npos ? 2 : 1;
  // The local status is dropped and IrError is swallowed; other exceptions still reach the caller.
  try {
    ctx.procs.DefineLibraryFunction(name_id, 0, 0, 0, code, status, kind, 0);
  } catch (const IrError&) {
    // Errors of the definition are not the caller's.
  }
}

}  // namespace jx::builtins
