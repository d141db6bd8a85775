// Calls of user functions, of functions through a function pointer, and of built-in functions:
// the argument forms, reference parameters, argument conversion and the call records.
#include "compiler/codegen/ir/jx_ir_convert.h"
#include "compiler/codegen/ir/jx_ir_indirect.h"
#include "compiler/codegen/ir/jx_ir_scratch.h"
#include "compiler/codegen/ir/jx_ir_values.h"
#include "compiler/codegen/ir/jx_prc.h"
#include "compiler/frontend/expr/jx_expr_impl.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::fe {

using namespace jx::ir;
namespace bi = jx::builtins;

namespace {

// Parses a call from its opening parenthesis to the closing one and appends the call's records to
// an expression list, leaving the result as the last record. The callee is settled first as a
// built-in, a function, or a function-pointer type whose parameters stand in for the function's
// own. Arguments then pass one at a time through the last record of the list into an operand
// array, with values that would be overwritten parked in scratch temporaries. Built-ins receive
// that array directly, while other calls become a kFunction record, one record per argument and a
// kEndFunc record. Errors go into the shared status, and parsing stops at the first one.
constexpr uint8_t kStructKeyword = 19;

}  // namespace

// The next token must be the opening parenthesis, with the name already consumed. A non-null
// through means the callee was reached through a pointer object the caller has resolved, so
// name_id is then not looked up as a global identifier. The built-in test comes first and wins
// over through.
void ExprParser::Impl::ParseCall(EXPR_RECORD& list, uint16_t name_id, Status& status,
                                 const PointerObject* through) {
  if (!status.ok()) return;
  st_.SideEffectSeen = true;
  const bool builtin = builtins_.IsBuiltinName(name_id);
  uint16_t callee = 0;          // the function's entry (or the function-pointer type's)
  uint16_t pointer_var = 0;     // the pointer variable of a call through a pointer
  uint16_t arity = 0;
  // One letter per built-in argument, first argument at index 0; 'L' marks an argument that must
  // stay a storage location instead of being read as a value.
  std::string modes;
  uint32_t count = 0;
  bool condition = false, label_form = false, member_form = false, may_end_early = false,
       any_count = false;

  // Small arities are plain argument counts, while the named bi:: values choose a special syntax.
  // For the condition forms, count covers the ordinary arguments only, since the condition is
  // parsed separately after the loop.
  if (builtin) {
    arity = builtins_.GetBuiltinSignature(name_id, modes, status);
    if (!status.ok()) return;
    switch (arity) {
      case bi::kArityTwoAndCondition: condition = true; count = 2; break;
      case bi::kArityOneAndCondition: condition = true; count = 1; break;
      case bi::kArityLabelOrTable: label_form = true; count = 1; break;
      case bi::kArityTypeAndMember: member_form = true; count = 2; break;
      case bi::kArityAny: any_count = true; count = 255; break;
      default: count = arity; break;
    }
  } else if (through != nullptr) {
    callee = ids_.FindFunctionPointerType(ids_.Rec(through->type_entry).TypeId);
    // Stays 0 when the pointer was read into a temporary at run time; that case is recognised
    // later by its kOpDyn operand.
    if (through->object.Kind == kOpVar) pointer_var = static_cast<uint16_t>(through->object.Value);
  } else {
    const uint16_t id = ids_.FindGlobalIdentifier(name_id);
    if (id == 0) {
      status.Set(ec::kUndefined, ctx_.names.NameText(name_id));
      return;
    }
    const IDENTIFIER_RECORD& r = ids_.Rec(id);
    if (r.Kind == kKindProc) {
      callee = id;
    } else if ((r.Kind == kKindVar || r.Kind == kKindPara) &&
               ids_.FindFunctionPointerType(r.TypeId) != 0) {
      if (r.Has(at::kArray) || r.Has(at::kPtr)) {
        // The call would go through the first element, or through the pointer's own bytes.
        status.Set(ec::kFunctionName, r.Has(at::kPtr)
                                          ? "(a pointer to a function pointer is not called "
                                            "through: copy *p into a function-pointer variable)"
                                          : "(an array of function pointers is called through "
                                            "one element: table[2](x))");
        return;
      }
      callee = ids_.FindFunctionPointerType(r.TypeId);
      pointer_var = id;
    } else {
      status.Set(ec::kFunctionName);
      return;
    }
  }
  // A function's parameters sit directly behind its entry in the identifier table. kKindSubs
  // entries may lie between them and are skipped; the first entry of another kind ends the list.
  // The same walk serves a function-pointer type, because callee is then the type's entry.
  if (!builtin) {
    for (uint16_t p = callee + 1; p <= ids_.Count(); ++p) {
      const uint8_t k = ids_.Rec(p).Kind;
      if (k == kKindPara) ++count;
      else if (k != kKindSubs) break;
    }
  }
  // Finds the i-th parameter, counting from 1, by the same walk that produced count. Returns 0 for
  // built-ins and for an index past the last parameter, so callers must test for 0 before using
  // the entry.
  auto param_entry = [&](uint32_t i) -> uint16_t {
    if (builtin) return 0;
    uint32_t n = 0;
    for (uint16_t p = callee + 1; p <= ids_.Count(); ++p) {
      const uint8_t k = ids_.Rec(p).Kind;
      if (k == kKindPara) {
        if (++n == i) return p;
      } else if (k != kKindSubs) {
        break;
      }
    }
    return 0;
  };
  auto param_type = [&](uint16_t p) -> uint16_t {
    uint16_t t = ids_.GetOperandTypeOf(p);
    return t;
  };

  Take(status);  // (
  if (!status.ok()) return;
  // An arity of 16 or more packs two numbers. With a low nibble of 0 the single argument is
  // optional, so the token after the parenthesis decides between 0 and 1. Otherwise the high
  // nibble is the maximum: 0x31 gives count 3, and the list may close sooner. This must follow the
  // Take above, because Peek has to see the token behind the parenthesis.
  if (builtin && arity >= 16 && !condition && !label_form && !member_form && !any_count) {
    const uint16_t high = arity >> 4, low = arity & 0xF;
    if (low == 0) {
      count = Peek() == et::kRParen ? 0 : 1;
    } else {
      count = high;
      may_end_early = true;
    }
  }
  // An empty list sets count to 0, which skips both the first ParseAssignment and the argument
  // loop.
  if ((any_count || may_end_early) && Peek() == et::kRParen) count = 0;

  // Both arrays are indexed from 1 to match param_entry, hence the extra element.
  std::vector<OPERAND> args(bi::kMaxArguments + 1);
  // Scratch address and type of each argument held in a temporary. Address 0 means that the
  // argument has none.
  std::vector<std::pair<uint8_t, uint16_t>> temps(bi::kMaxArguments + 1, {0, 0});
  uint32_t parsed = 0;
  bool first_ready = false;  // the first argument is the last result already

  auto close = [&]() {
    if (!status.ok()) return;
    if (Peek() != et::kRParen) {
      Flag(status, ec::kCloseParen);
      return;
    }
    Take(status);
  };

  // String output: a string literal given to a function whose only parameter is a Byte.
  if (!builtin && count == 1 && Peek() == et::kString &&
      param_type(param_entry(1)) == kTypeByte) {
    ParseAssignment(list, status);
    if (!status.ok()) return;
    // Only a bare literal takes this route: its record is removed and the text goes to the
    // generator, which replaces the ordinary call records. Any other expression that begins with a
    // string is already parsed by now, so first_ready keeps it from being parsed a second time.
    if (IsPlain(list.Last()) && list.Last().Dest.Kind == kOpStr) {
      const OPERAND text = list.Last().Dest;
      RemoveLastRecord(list);
      gen_.EmitStringArgument(list, name_id, text, status, 1);
      close();
      return;
    }
    first_ready = true;
  }

  // The single argument is a name and not an expression. A constant variable yields the address of
  // its table, any other global that is not a label is refused, and a remaining name is declared
  // or found as a label.
  if (label_form) {
    if (Peek() != et::kIdent) {
      Flag(status, ec::kBadLabel);
      return;
    }
    uint32_t name = 0;
    Take(status, &name);
    const uint16_t global = ids_.FindGlobalIdentifier(static_cast<uint16_t>(name));
    if (global != 0 && ids_.Rec(global).Has(at::kConst) && ids_.Rec(global).Kind == kKindVar) {
      ids_.SetIdentifierAttribute(at::kVol, global);
      const uint16_t table = ctx_.names.LookupName(false, "@const" + std::to_string(global));
      const uint16_t address = env_.procs ? env_.procs->ConstTableAddress(table) : 0;
      args[1] = NewOpLabel(address);
    } else if (global != 0 && ids_.Rec(global).Kind != kKindLabel) {
      status.Set(ec::kBadLabel);
      return;
    } else {
      uint16_t label = static_cast<uint16_t>(name), other = 0;
      uint8_t st8 = kNoError;
      ids_.DeclareOrFindLabel(false, label, other, st8);
      if (st8 != kNoError) {
        status.Set(st8);
        return;
      }
      if (other != 0) {
        status.Set(ec::kBadLabel);
        return;
      }
      args[1] = NewOpLabel(label);
    }
    // The operand is already in args, so the argument loop is skipped and parsed has to be set by
    // hand; the same goes for the member form.
    parsed = 1;
  } else if (member_form) {
    // The struct keyword before the type name is optional.
    if (Peek() == kStructKeyword) Take(status);
    uint32_t first = 0, second = 0;
    if (Peek() == et::kIdent) {
      Take(status, &first);
      const uint16_t holder = ids_.FindGlobalIdentifier(static_cast<uint16_t>(first));
      args[1] = NewOpVarTyped(holder, kTypeByte);
    } else {
      args[1] = NewOpConst8(0);
    }
    if (Peek() != et::kComma) {
      Flag(status, ec::kExpectComma);
      return;
    }
    Take(status);
    if (Peek() == et::kIdent) {
      Take(status, &second);
      args[2] = NewOpConst16(second);
    } else {
      args[2] = NewOpVarTyped(0, kTypeByte);
    }
    if (!status.ok()) return;
    // The second name went into args[2] as a bare name number. Once both names are known it is
    // replaced by the member found in the type. The first name may be a variable or parameter,
    // whose TypeId is then searched, or the type itself.
    const uint16_t holder = static_cast<uint16_t>(args[1].Value);
    if (first != 0 && second != 0 && ids_.Valid(holder)) {
      const IDENTIFIER_RECORD& h = ids_.Rec(holder);
      const uint16_t type = h.Kind == kKindVar || h.Kind == kKindPara ? h.TypeId : holder;
      uint8_t st8 = kNoError;
      const uint16_t member =
          ids_.FindMember(type, static_cast<uint16_t>(second), false, st8, 0, false);
      if (st8 != kNoError) {
        status.Set(st8);
        return;
      }
      args[2] = NewOpConst16(member);
    }
    parsed = 2;
  } else if (count != 0 && !first_ready) {
    // The first argument is parsed here and each later one at the foot of the loop, so every pass
    // starts with its argument as the last record of the list.
    ParseAssignment(list, status);
    FoldAddressOffset(list);
    if (!status.ok()) return;
  }
  // A function named as the first argument of a built-in that takes any number of them is
  // handed on as its label (a task's name); so is one named after it: the built-in checks what
  // it takes, and RTOS_ENABLE(t, u) has one argument too many rather than a function where a
  // number belongs. After any other first argument (PRINTF's format) a function's name is no
  // value.
  bool first_is_label = false;
  auto function_as_label = [&](bool first) {
    if (!any_count || !status.ok() || list.Count == 0 || !IsPlain(list.Last()) ||
        list.Last().Dest.Kind != kOpFunct || !(first || first_is_label))
      return;
    list.Last().Dest.Kind = kOpLab;
    if (first) first_is_label = true;
  };
  if (!label_form && !member_form && count != 0 && !first_ready) function_as_label(true);

  // The argument loop.
  uint32_t i = 1;
  while (!label_form && !member_form && count != 0 && i <= count && status.ok()) {
    if (i > bi::kMaxArguments) {
      status.Set(ec::kTooManyParams);
      return;
    }
    const uint16_t param = param_entry(i);
    const IDENTIFIER_RECORD* p = param ? &ids_.Rec(param) : nullptr;
    const uint16_t ptype = param ? param_type(param) : 0;
    const bool lvalue_mode = builtin && i <= modes.size() && modes[i - 1] == 'L';
    // Taken before the reference branch below changes the operand's type to a byte pointer; the
    // later size check needs the size of the object itself.
    const uint16_t size_before = TypeSize(list.Last().Dest.VType);
    // A function-pointer variable, element or member given as the argument.
    const uint16_t argument_entry = FunctionPointerReference(list);
    bool taken = false;
    {
      const OPERAND& d = list.Last().Dest;
      if (IsPlain(list.Last()) && d.Kind == kOpVar && IsStructType(d.VType) && p &&
          !p->Has(at::kRefi) && !p->Has(at::kRefs) && d.VType != ptype) {
        status.Set(ec::kStructParam);
        return;
      }
    }

    // A kRefs parameter receives an address. A plain variable turns into its address operand, and
    // an object reached through W needs no code because W already holds the address. Bit types are
    // refused, as a bit has no byte address of its own.
    if (p && p->Has(at::kRefs)) {
      OPERAND& d = list.Last().Dest;
      if (!IsPlain(list.Last())) {
        status.Set(ec::kExpectIdent);
        return;
      }
      if (d.VType < kTypeByte && d.VType != kTypeNone &&
          (d.Kind == kOpVar || d.Kind == kOpPtrW || d.Kind == kOpPtrW2)) {
        status.Set(ec::kBitNotHere);
        return;
      }
      if (d.Kind == kOpVar) d.Kind = kOpVarAddress;
      else if (d.Kind == kOpPtrW || d.Kind == kOpPtrW2) d.Kind = kOpW;
      else {
        status.Set(ec::kExpectIdent);
        return;
      }
      d.VType = kTypeBytePointer;
    } else if (p && p->Has(at::kRefi)) {
      // A kRefi parameter needs the variable itself, so neither a computed value nor an object
      // reached through a pointer is accepted.
      if (!IsPlain(list.Last()) || list.Last().Dest.Kind != kOpVar) {
        status.Set(ec::kIndirection);
        return;
      }
    } else {
      // Arguments passed by value are normally turned into a readable value. The exceptions keep
      // their form: storage locations for 'L' arguments, operands of the condition forms, strings
      // and labels for built-ins, structures of matching type, and functions whose address is
      // taken later.
      const OPERAND& d = list.Last().Dest;
      if (lvalue_mode) {
        GenDereference(env_, list, status);
      } else if (condition) {
        // unchanged
      } else if (builtin && (d.Kind == kOpStr || d.Kind == kOpLab)) {
        // unchanged
      } else if (!builtin && d.Kind == kOpStr) {
        status.Set(ec::kConstPointer);
        return;
      } else if (IsStructType(d.VType) && param && d.VType == ptype) {
        // a structure of the parameter's own type stays as it is
      } else if (d.Kind == kOpFunct && p && ids_.FindFunctionPointerType(p->TypeId) != 0) {
        // a function named for a function-pointer parameter: its address is taken below
      } else {
        MakeRValue(env_, list, status);
      }
    }
    if (!status.ok()) return;

    // A function-pointer parameter accepts a function or a pointer object of the same
    // function-pointer type. For a function, given stays 0 and the conversion to gate receives it;
    // for a pointer object, the two type entries must be equal.
    if (param && ids_.FindFunctionPointerType(p->TypeId) != 0 && !p->Has(at::kPtr)) {
      const uint16_t gate = ids_.FindFunctionPointerType(p->TypeId);
      const OPERAND& d = list.Last().Dest;
      const bool fp_var = d.Kind == kOpVar && ids_.Valid(static_cast<uint16_t>(d.Value)) &&
                          ids_.FindFunctionPointerType(ids_.Rec(static_cast<uint16_t>(d.Value)).TypeId) != 0;
      uint16_t given = 0;  // the argument's function-pointer type
      if (fp_var) given = ids_.FindFunctionPointerType(ids_.Rec(static_cast<uint16_t>(d.Value)).TypeId);
      else if (argument_entry != 0) given = ids_.FindFunctionPointerType(ids_.Rec(argument_entry).TypeId);
      if (d.Kind != kOpFunct && given == 0) {
        status.Set(ec::kFunctionName);
        return;
      }
      if (given != 0 && given != gate) {
        // The call through the parameter would pass the arguments where the functions of
        // the other type do not read them.
        status.Set(ec::kTypeConversion);
        return;
      }
      // Worked out before the conversion, because d refers to a record in the list that the
      // conversion works on.
      const bool variable = IsPlain(list.Last()) && d.Kind == kOpVar;
      if (d.Kind == kOpFunct || variable) {
        ConvertExprType(env_, list, ProgramAddressType(env_.types), gate, status);
        if (!status.ok()) return;
      }
      // A pointer variable can be named directly in the call, so its record is dropped and no
      // temporary is needed.
      if (variable) {
        args[i] = list.Last().Dest;
        RemoveLastRecord(list);
        taken = true;
      }
      // A function's address is left in W, and an element chosen at run time is a value like
      // any other: saved below before the next argument is computed.
    }
    // Reference parameters are never converted, so the sizes must agree exactly: a four-byte
    // variable given for a one-byte reference is an error, where a by-value argument could be
    // converted.
    if (!taken && p) {
      const uint16_t psize = TypeSize(ptype);
      const uint16_t asize = TypeSize(list.Last().Dest.VType);
      if (p->Has(at::kRefi) && asize != psize) {
        status.Set(ec::kTypeConversion);
        return;
      }
      if (p->Has(at::kRefs) && size_before != TypeSize(p->TypeId)) {
        status.Set(ec::kTypeConversion);
        return;
      }
    }
    if (!taken) {
      const OPERAND d = list.Last().Dest;
      const uint16_t asize = TypeSize(d.VType);
      const uint16_t psize = p ? TypeSize(ptype) : 0;
      // A nonzero save_type forces the argument into a temporary of that type. A four-byte value
      // for a two-byte integer parameter has asize 4, greater than 2, and is saved as a word. A
      // one-byte value for the same parameter leaves save_type at 0 and goes on unconverted.
      uint16_t save_type = 0;
      if (p && !p->Has(at::kRefs) && !p->Has(at::kRefi)) {
        if (psize == 2 && ptype != kTypeFloat && (asize == 0 || asize > 2)) save_type = kTypeWord;
        else if (ptype == kTypeFloat && d.VType != kTypeFloat) save_type = kTypeFloat;
        else if (psize == 4 && ptype != kTypeFloat && (asize == 0 || asize == 3 || asize > 4))
          save_type = kTypeDWord;
      }
      // These registers are shared: kPseudo1 and kPseudo2 also carry the results of calls. In
      // f(g(x), h(y)) with two-byte results, g leaves its value in kPseudo2, where h would
      // overwrite it, so the value is copied to a temporary before the next argument is parsed.
      const bool special_register =
          (d.Kind == kOpAddr && (d.Value == env_.regs.Indirect || d.Value == kPseudo1 ||
                                 d.Value == kPseudo2));
      if (save_type == 0 && special_register && !lvalue_mode) save_type = d.VType;
      if (save_type != 0) {
        MakeRValue(env_, list, status);
        // d is a copy made before MakeRValue, so this compares against the argument's earlier
        // type.
        if (save_type != d.VType) ConvertExprType(env_, list, save_type, 0, status);
        VALUE_DESC saved;
        SaveResultOperand(env_, list, saved, save_type, status);
        if (!status.ok()) return;
        args[i] = saved.Operand;
        temps[i] = {static_cast<uint8_t>(saved.Operand.Value), save_type};
        taken = true;
      }
    }
    // A computed value is popped, and Kind 1 means it now occupies a temporary that must be freed
    // later. In the condition forms a computed operand keeps its record in the list and only its
    // destination is noted. A plain operand needs no code, so its record is removed and the
    // operand alone is kept.
    if (!taken) {
      const bool label = any_count && list.Last().Dest.Kind == kOpLab;
      if (!IsSimpleResult(list) && !label && !lvalue_mode && !condition) {
        VALUE_DESC value;
        PopOperand(env_, list, value, status);
        if (!status.ok()) return;
        args[i] = value.Operand;
        if (value.Kind == 1)
          temps[i] = {static_cast<uint8_t>(value.Operand.Value), value.Operand.VType};
      } else if (condition && !IsPlain(list.Last())) {
        args[i] = list.Last().Dest;
      } else {
        const OPERAND d = list.Last().Dest;
        if (d.Kind == kOpVar && IsStructType(d.VType) && !(p && p->Has(at::kRefi))) {
          status.Set(ec::kStructParam);
          return;
        }
        args[i] = d;
        RemoveLastRecord(list);
      }
    }
    parsed = i;
    ++i;
    // Lowering count to the arguments already read ends the loop normally and also satisfies the
    // parsed < count test. With a maximum of 3 and a parenthesis after the first argument, i is 2
    // and count becomes 1.
    if (may_end_early && Peek() == et::kRParen) count = i - 1;
    if (i <= count && Peek() == et::kComma) {
      // Tested before the comma is consumed, since the next argument would have no slot in args.
      // This is the effective limit for any_count, whose count of 255 is only an upper bound.
      if (i > bi::kMaxArguments) {
        status.Set(ec::kTooManyParams);
        return;
      }
      Take(status);
      ParseAssignment(list, status);
      FoldAddressOffset(list);
      function_as_label(false);
      continue;
    }
    break;
  }
  if (!status.ok()) return;
  // Too few arguments for a fixed list is reported as a missing comma. Built-ins that take any
  // number are exempt, because their count of 255 is not a requirement.
  if (!any_count && parsed < count) {
    Flag(status, ec::kExpectComma);
    return;
  }
  // The condition is not stored in args and not counted in parsed; it remains as the last result
  // in the list when the built-in is invoked.
  if (condition) {
    Take(status);
    ParseAssignment(list, status);
    MakeCondition(env_, list, status);
    if (!status.ok()) return;
  }

  // Each slot is cleared after it is released, so a temporary cannot be freed twice.
  auto free_temps = [&]() {
    for (uint32_t k = 1; k <= bi::kMaxArguments; ++k) {
      if (temps[k].first) FreeTemp(list, env_.types, temps[k].first, temps[k].second);
      temps[k] = {0, 0};
    }
  };

  if (builtin) {
    builtins_.InvokeBuiltin(list, name_id, args, static_cast<uint8_t>(parsed), status);
    if (!status.ok()) return;
    // The temporaries stay reserved when the built-in ends with a kMovePart record. The count is
    // tested first because an empty list has no last record.
    if (list.Count == 0 || list.Last().Op != kMovePart) free_temps();
    close();
    return;
  }

  const IDENTIFIER_RECORD& fn = ids_.Rec(callee);
  // Type 0 stands for no result. A function marked kPtr returns a pointer to its recorded type, so
  // the size below is that of the pointer and not of the object.
  uint16_t result_type = fn.Has(at::kVoid) ? 0 : ids_.ResolveTypedef(fn.TypeId);
  if (fn.Has(at::kPtr) && result_type != 0) result_type = PointerToType(result_type);
  const uint16_t result_size = result_type == 0 ? 0 : TypeSize(result_type);
  // Structures of whatever size, and results above four bytes, come back by address; smaller ones
  // come back in a pseudo register.
  const bool large_result = result_size > 4 || IsStructType(result_type);
  uint16_t callee_ref = callee;
  uint16_t goto_routine = 0;
  // A function-pointer element chosen at run time was read into this scratch temporary.
  const bool through_temp = through != nullptr && through->object.Kind == kOpDyn;
  if (pointer_var != 0 || through_temp) {
    // A directly named pointer variable keeps its own storage type. An element, member or
    // temporary is treated as a program address, because the type of the enclosing variable would
    // describe the whole object.
    const uint16_t var_type = through_temp || (through != nullptr && through->type_entry != pointer_var)
                                  ? ProgramAddressType(env_.types)
                                  : ids_.GetStorageType(pointer_var);
    // FSR0 points at the pointer variable (the element, member or temporary); the jump routine
    // reads the address through INDF0.
    OPERAND variable = through_temp ? through->object : NewOpVarTyped(pointer_var, var_type);
    variable.Kind = through_temp ? kOpDynAddress : kOpVarAddress;
    variable.VType = var_type;
    if (through != nullptr) variable.Offset = through->object.Offset;
    EmitMove(list, NewOpAddrTyped(env_.regs.PointerLow, var_type), variable);
    // The top bit marks a call through a pointer, while the low bits still give the entry with the
    // parameters: 0x0123 becomes 0x8123.
    callee_ref = static_cast<uint16_t>(callee | 0x8000);
    goto_routine = MakeGotoPtrRoutine(env_, status);
    if (!status.ok()) return;
  }
  const uint16_t callee_name = pointer_var != 0 ? ids_.Rec(pointer_var).NameId : name_id;
  // The highest temporary is read while the argument temporaries are still held, so the record
  // accounts for them; a large result raises the figure by six. Calling free_temps earlier would
  // make it too low.
  EmitBinaryOp(list, kFunction, NewOpConst16(callee_name),
               NewOpConst8(HighestTempInUse(list) + (large_result ? 6 : 0)),
               NewOpConst16(callee_ref));
  if (pointer_var != 0 || through_temp) list.Last().Src2.Offset = goto_routine;
  // The argument records must follow kFunction directly and in parameter order, with kEndFunc
  // closing the group.
  for (uint32_t k = 1; k <= parsed; ++k) {
    NewCodeRecord(list);
    list.Last().Dest = args[k];
  }
  // Released only now that the argument records naming these temporaries are in the list.
  free_temps();
  if (through_temp)
    FreeTemp(list, env_.types, static_cast<uint8_t>(through->object.Value),
             ProgramAddressType(env_.types));
  EmitBinaryOp(list, kEndFunc, NewOpW(), NewOpW(), NewOpNone());
  list.IndirectIndex = static_cast<uint8_t>(list.Count & 0xFF);
  // For a large result kPseudo2 holds the address, which is moved to W so that the last record can
  // describe the object behind it. Otherwise a four-byte value is in kPseudo1 and a shorter one in
  // kPseudo2. A void call also ends with a kPseudo2 record, of type 0, so the list still has a
  // last result.
  if (large_result) {
    EmitMove(list, NewOpWTyped(kTypeBytePointer), NewOpAddrTyped(kPseudo2, kTypeBytePointer));
    NewCodeRecord(list);
    list.Last().Dest.Kind = kOpPtrW;
    list.Last().Dest.VType = result_type;
  } else {
    NewCodeRecord(list);
    list.Last().Dest = NewOpAddrTyped(result_size == 4 ? kPseudo1 : kPseudo2, result_type);
  }
  close();
}

}  // namespace jx::fe
