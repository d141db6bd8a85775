// Operands: primaries, identifier references with their selector chains over the four access
// classes (RAM, constant objects in program memory, named constants, user memory spaces), the
// string and constant tables, the run-time ROM table read, parentheses and casts.
#include "compiler/codegen/ir/jx_ir_convert.h"
#include "compiler/codegen/ir/jx_ir_indirect.h"
#include "compiler/codegen/ir/jx_ir_scratch.h"
#include "compiler/codegen/ir/jx_ir_values.h"
#include "compiler/codegen/ir/jx_prc.h"
#include "compiler/frontend/expr/jx_expr_impl.h"
#include "compiler/frontend/source/jx_diagnostics.h"
#include "compiler/frontend/source/jx_lexer.h"

namespace jx::fe {

using namespace jx::ir;

namespace {

// Instruction ids of the machine records the front end appends itself.
constexpr uint8_t kAddwfcF = 2, kMovfW = 27, kMovff = 28, kMovwf = 29, kBcf = 53, kBsf = 54,
                  kBtfsc = 55, kRetlw = 83, kTblrdPostInc = 89, kSecondWord = 104;
constexpr uint16_t kIntcon = 0xFF2, kTblptrh = 0xFF7, kTablat = 0xFF5;
// The program counter's low byte that a string table adds W to.
constexpr uint16_t kPcl = 0xFF9;
// INDF0 of the 16-bit core: the other cores have no table reads.
constexpr uint16_t kIndirect16 = 0xFEF;

// Internal status for "a label was defined here"; it never leaves the parser.
constexpr uint8_t kLabelSignal = 62;

void EmitMovff(EXPR_RECORD& list, const OPERAND& from, const OPERAND& to) {
  EmitInstrOp(list, kMovff, from);
  EmitInstrOp(list, kSecondWord, to);
}

}  // namespace

// ---- Primaries ---------------------------------------------------------------------------------

void ExprParser::Impl::ParsePrimary(EXPR_RECORD& list, Status& status) {
  if (!status.ok()) return;
  const uint8_t token = Peek();
  switch (token) {
    case et::kIdent: {
      uint32_t name = 0;
      Take(status, &name);
      if (!status.ok()) return;
      if (Peek() == et::kLParen) {
        ParseCall(list, static_cast<uint16_t>(name), status);
        return;
      }
      if (Peek() == et::kColon && !st_.ConstExpressionMode && list.Count == 0 && label_out_) {
        NewCodeRecord(list);
        list.Last().Dest.Kind = kOpLab;
        list.Last().Dest.Value = name;
        Take(status);
        label_out_->defined = true;
        label_out_->name_id = static_cast<uint16_t>(name);
        status.Set(kLabelSignal);
        return;
      }
      ParseVariableReference(list, et::kIdent, static_cast<uint16_t>(name), status);
      return;
    }
    case et::kNumber: {
      const uint8_t size = GetNumberSize(ctx_);
      uint32_t value = 0;
      Take(status, &value);
      const uint16_t type = size <= 8 ? kTypeByte : size <= 16 ? kTypeWord : kTypeDWord;
      NewCodeRecord(list);
      list.Last().Dest = NewOpConstTyped(value, type);
      return;
    }
    case et::kFloat: {
      uint32_t value = 0;
      Take(status, &value);
      NewCodeRecord(list);
      list.Last().Dest = NewOpConstTyped(value, kTypeFloat);
      return;
    }
    case et::kString: {
      Take(status);
      const uint32_t n = DefineStringConstant();
      NewCodeRecord(list);
      OPERAND& d = list.Last().Dest;
      d.Kind = kOpStr;
      d.VType = kTypeBytePointer;
      d.Value = n;
      d.Offset = 0;
      return;
    }
    case et::kLParen:
      ParseParenthesized(list, status);
      return;
    case et::kLBracket:
      ParseVariableReference(list, et::kLBracket, 0, status);
      return;
    case tk::kError:
      Take(status);
      return;
    default:
      Flag(status, ec::kNumeric);
      return;
  }
}

void ExprParser::Impl::ParsePostfix(EXPR_RECORD& list, Status& status) {
  do {
    ParsePrimary(list, status);
    if (status.ok() && Peek() == et::kLBracket && list.Count > 0 && IsPlain(list.Last()) &&
        list.Last().Dest.Kind == kOpStr && list.Last().Dest.Offset == 0 &&
        st_.StringTexts.count(list.Last().Dest.Value) != 0) {
      SubscriptStringLiteral(list, status);
      continue;
    }
    while (status.ok() && (Peek() == et::kArrow || Peek() == et::kDot)) {
      // An assembler bit operand "register.bit": the "." after a constant, or after a
      // variable that is no structure, comes before the bit number.
      const bool asm_dot = Peek() == et::kDot && list.Count > 0 && IsPlain(list.Last()) &&
                           (list.Last().Dest.Kind == kOpConst ||
                            (ctx_.reader.assembler_mode && list.Last().Dest.Kind == kOpVar &&
                             !IsStructType(list.Last().Dest.VType)));
      if (asm_dot) return;
      ParseVariableReference(list, Peek(), 0, status);
    }
  } while (status.ok() && Peek() == et::kLBracket);
  if (status.ok() && Peek() == et::kLParen && last_reference_.list == &list &&
      ids_.Valid(last_reference_.entry) &&
      ids_.FindFunctionPointerType(ids_.Rec(last_reference_.entry).TypeId) != 0) {
    ParseCallThroughReference(list, status);
  }
}

// A string literal subscripted ("ABC"[i]) reads its ROM table: a constant index gives the
// character itself (0 for the terminating zero or beyond), any other index the table read.
void ExprParser::Impl::SubscriptStringLiteral(EXPR_RECORD& list, Status& status) {
  const uint32_t table = list.Last().Dest.Value;
  const std::string& text = st_.StringTexts[table];
  RemoveLastRecord(list);
  Take(status);
  ParseAssignment(list, status);
  if (!status.ok()) return;
  if (Peek() != et::kRBracket) {
    Flag(status, ec::kExpectBracket);
    return;
  }
  Take(status);
  if (!status.ok()) return;
  CODE_RECORD& index = list.Last();
  if (IsPlain(index) && index.Dest.Kind == kOpConst) {
    const uint32_t at = index.Dest.Value;
    const uint8_t c = at < text.size() ? static_cast<uint8_t>(text[at]) : 0;
    index.Dest = NewOpConstTyped(c, kTypeByte);
    return;
  }
  // The table holds the characters and the terminating zero.
  const bool large = text.size() + 1 > 256;
  ReadConstTableElement(list, table, kTypeByte, large, 0, status);
}

// ---- Identifier references -----------------------------------------------------------------------

uint32_t ExprParser::Impl::ElementSizeBytes(const ArrayInfo& info, uint16_t depth) const {
  uint64_t bits = info.sizeBits;
  for (uint16_t k = 0; k < depth && k < 5; ++k) {
    const uint16_t d = info.dimensions[k];
    if (k == 0 && d == 65535) continue;  // declared with [] : keeps its total size
    if (d == 0) return 0;
    bits /= d;
  }
  return static_cast<uint32_t>(bits / 8);
}

void ExprParser::Impl::ParseVariableReference(EXPR_RECORD& list, uint8_t entry_token,
                                              uint16_t name_id, Status& status) {
  if (!status.ok()) return;
  last_reference_ = {};
  uint16_t type_entry = 0;  // the entry that declared the selection's type
  uint16_t id = 0;
  OPERAND base;
  int access = 0;      // 0 RAM, 1 program-memory constant, 2 named constant, 3 user memory space
  int index_mode = 0;  // 0 none, 1 run-time index into an array, 2 through a pointer
  int element_kind = 0;  // 0 scalar, 1 array not fully subscripted, 2 structure
  ArrayInfo info;
  bool large = false;
  uint8_t bit_position = 0;
  bool bit_field = false;
  uint16_t subscripts = 0;
  uint8_t last_selector = 0;
  bool selectors = false;
  uint16_t element_type = 0;  // type of the selection so far
  uint16_t array_entry = 0;   // the array's own type entry while subscripts are given

  uint64_t written_base = 0;  // a constant base as written (before a cast cut it)
  auto kind_of = [&](uint16_t type) { return IsStructType(type) ? 2 : 0; };
  auto running_offset = [&]() { SetConstOperand(list, 3, 0, kTypeByte); };

  if (entry_token == et::kIdent) {
    uint8_t lookup = kNoError;
    id = ids_.FindVariable(name_id, lookup);
    if (lookup == ec::kExpectVariable && ids_.IsFunctionIdentifier(id)) {
      NewCodeRecord(list);
      list.Last().Dest.Kind = kOpFunct;
      list.Last().Dest.Value = name_id;
      list.Last().Dest.VType = 0;
      return;
    }
    if (lookup != kNoError) {
      // The lookup has already put an undefined name into the report.
      status.Set(lookup, lookup == ec::kUndefined ? std::string() : ctx_.names.NameText(name_id));
      return;
    }
    const IDENTIFIER_RECORD& rec = ids_.Rec(id);
    type_entry = id;
    if (ids_.IsNamedConstant(id)) {
      access = 2;
      base = NewOpConstTyped(rec.Location, rec.TypeId < kFirstUserId ? rec.TypeId : uint16_t{kTypeWord});
      if (base.VType == kTypeByte && base.Value > 255) base.VType = kTypeWord;
    } else {
      if (ids_.IsConstIdentifier(id)) access = 1;
      else if (ids_.GetTypemodAddress(id) != 0) access = 3;
      base = NewOpVarTyped(id, ids_.GetOperandTypeOf(id));
    }
    ids_.GetArrayInfo(id, info);
    large = ids_.GetIdentifierSizeBits(id) > 2048;
    element_type = base.VType;
    if (rec.Has(at::kArray) || rec.Has(at::kOpenArray)) {
      element_kind = 1;
      array_entry = id;
    } else {
      element_kind = kind_of(element_type);
      info.dimensionCount = 0;
    }
    if (ids_.IsArrayParameter(id)) index_mode = 2;
    running_offset();
  } else {
    if (list.Count == 0) {
      status.Set(ec::kExpectIdent);
      return;
    }
    if (IsPlain(list.Last()) && list.Last().Dest.Kind == kOpPtrW) {
      const uint16_t object = list.Last().Dest.VType;
      const uint8_t t = AllocTemp(list, env_.types, kTypeBytePointer, status);
      if (!status.ok()) return;
      CODE_RECORD& r = list.Last();
      r.Op = kMove;
      r.Dest = NewOpDynTyped(t, kTypeBytePointer);
      r.Src1 = NewOpWTyped(kTypeBytePointer);
      r.Src2 = NewOpNone();
      NewCodeRecord(list);
      list.Last().Dest = NewOpDynTyped(t, PointerToType(object));
      index_mode = 2;
    }
    if (IsPlain(list.Last()) && list.Last().Dest.Kind == kOpConst)
      written_base = AddressAsWritten(list, list.Last().Dest.Value);
    VALUE_DESC desc;
    PopShiftOperand(env_, list, desc, status);
    if (!status.ok()) return;
    base = desc.Operand;
    // Through a pointer held in W the selection is the object it points at; any other result
    // is selected from as it is (a pointer result meets its "->" first).
    element_type = index_mode == 2 ? PointeeType(base.VType) : base.VType;
    const uint16_t selected = entry_token == et::kArrow ? PointeeType(element_type) : element_type;
    if (entry_token != et::kLBracket && !IsStructType(selected)) {
      status.Set(ec::kExpectStruct);
      return;
    }
    element_kind = kind_of(element_type);
    running_offset();
  }

  const bool whole_large = large;
  auto offset_const_type = [&]() { return whole_large ? kTypeWord : kTypeByte; };
  const bool refs = id != 0 && ids_.Rec(id).Has(at::kRefs);
  const bool ptr_identifier = id != 0 && ids_.Rec(id).Has(at::kPtr);

  // Step 5: the selection so far becomes a result.
  auto finish = [&]() {
    if (!status.ok()) return;
    CODE_RECORD& r = list.Last();
    const bool const_offset = IsPlain(r) && r.Dest.Kind == kOpConst;
    const uint32_t offset = const_offset ? r.Dest.Value : 0;
    uint16_t result_type = element_type;
    if (element_kind == 1 && array_entry != 0) {
      result_type = subscripts == 0 ? array_entry
                                    : static_cast<uint16_t>(array_entry + subscripts);
      if (result_type != array_entry && !IsArrayTypeRef(result_type)) result_type = element_type;
    }
    if (access == 3) {
      const OPERAND index = r.Dest;
      r.Op = kTypemodAccess;
      r.Src1 = base;
      r.Src1.Value = ids_.GetTypemodAddress(id);
      r.Src2 = index;
      r.Dest = OPERAND{};
      r.Dest.Kind = kOpUsa;
      r.Dest.Value = list.Count;
      r.Dest.VType = element_type;
      if (bit_field) r.Dest.BitNo = bit_position;
      PushLastResult(list);
      return;
    }
    if ((access == 0 || access == 2) && const_offset && index_mode != 2) {
      OPERAND result = base;
      if (access == 0) result.Offset = static_cast<uint16_t>(result.Offset + offset);
      if (element_kind == 1) {
        result.Kind = kOpVarAddress;
        result.VType = result_type;
      } else {
        result.VType = element_type;
        if (bit_field) result.BitNo = bit_position;
      }
      r.Dest = result;
      return;
    }
    if (access == 1 && index_mode != 2) {
      const uint16_t size = TypeSize(element_type);
      if (element_kind == 1 || size > 4) {
        // Still an array, or an element too large for a register: addressed in the table.
        if (!const_offset) {
          MakeRValue(env_, list, status);
          SpillResultToTemp(list, env_.types, large ? kTypeWord : kTypeByte, status);
          if (!status.ok()) return;
        }
        // The Str operand's Offset names the record that holds the start index (0: the table's
        // first element), for a constant index as for one computed at run time: the record
        // before it holds the index either way.
        const uint16_t held = list.Count;
        NewCodeRecord(list);
        OPERAND& d = list.Last().Dest;
        d.Kind = kOpStr;
        d.Value = id;
        d.VType = element_kind == 1 ? uint16_t{kTypeBytePointer} : element_type;
        d.Offset = const_offset && offset == 0 ? uint16_t{0} : held;
        if (element_kind == 1) {
          const uint32_t bytes = subscripts == 0
                                     ? static_cast<uint32_t>((uint64_t{ids_.GetIdentifierSizeBits(id)} + 7) / 8)
                                     : ElementSizeBytes(info, subscripts);
          table_selection_ = {&list, list.Count, bytes};
        }
        return;
      }
      const bool volatile_table = ids_.IsVolatileIdentifier(id) ||
                                  (env_.procs && env_.procs->ConstTableIsBitTable(id));
      if (const_offset && !volatile_table && env_.procs) {
        uint32_t value = 0;
        const uint16_t bytes = size == 0 ? 1 : size;
        for (uint16_t k = 0; k < bytes; ++k)
          value |= uint32_t{static_cast<uint8_t>(env_.procs->ConstTableValue(id, offset + k))}
                   << (8 * k);
        if (element_type == kTypeSByte) value = static_cast<uint32_t>(static_cast<int8_t>(value));
        if (element_type == kTypeSWord) value = static_cast<uint32_t>(static_cast<int16_t>(value));
        uint16_t type = element_type;
        if (bit_field || element_type < kTypeByte) {
          const uint32_t width = element_type >= 1 && element_type <= 7 ? element_type : 1;
          value = (value >> bit_position) & BitFieldMask(width);
          type = kTypeByte;
        }
        r.Dest = NewOpConstTyped(value, type);
        return;
      }
      ReadConstTableElement(list, id, element_type, large, bit_field ? bit_position : 0, status);
      return;
    }
    // Through a constant address: the element must be a register of the part (a negative
    // index steps back in 16 bits).
    if (index_mode == 2 && base.Kind == kOpConst && const_offset && element_kind != 1) {
      const int64_t step = !whole_large && offset >= 0x8000 ? int64_t{offset} - 0x10000 : int64_t{offset};
      CheckConstantDataAddress(static_cast<uint64_t>(static_cast<int64_t>(written_base) + step),
                               static_cast<uint32_t>(int64_t{base.Value} + step), element_type, status);
      if (!status.ok()) return;
    }
    // RAM with a run-time index, or through a pointer.
    OPERAND address_base = index_mode == 2 ? base : NewOpVarAddress8(id);
    if (index_mode != 2) address_base.VType = kTypeBytePointer;
    MakeRValue(env_, list, status);
    if (!status.ok()) return;
    MoveResultToW(list);
    CODE_RECORD& add = list.Last();
    add.Op = kAdd;
    add.Dest = NewOpWTyped(kTypeBytePointer);
    add.Src2 = address_base;
    PushLastResult(list);
    OPERAND& d = list.Last().Dest;
    if (element_kind == 1) {
      d.Kind = kOpW;
      d.VType = result_type;
    } else {
      d.Kind = kOpPtrW;
      d.VType = element_type;
      if (bit_field) d.BitNo = bit_position;
    }
  };

  while (status.ok()) {
    const uint8_t token = Peek();
    if (token == et::kLBracket) {
      if (selectors && element_kind == 0 && IsPointerType(element_type) &&
          subscripts >= info.dimensionCount) {
        finish();
        // A pointer element reached through W is read: its value is the new base.
        if (status.ok() && (list.Last().Dest.Kind == kOpPtrW || list.Last().Dest.Kind == kOpPtrW2))
          MakeRValue(env_, list, status);
        VALUE_DESC desc;
        PopShiftOperand(env_, list, desc, status);
        if (!status.ok()) return;
        base = desc.Operand;
        access = 0;
        id = 0;
        info = ArrayInfo{};
        subscripts = 0;
        array_entry = 0;
        index_mode = 0;
        running_offset();
      }
      Take(status);
      VALUE_DESC offset;
      PopOperand(env_, list, offset, status);
      if (!status.ok()) return;
      const uint16_t before_index = list.Count;
      ParseAssignment(list, status);
      if (!status.ok()) return;
      uint32_t stride = 1;
      if (subscripts == 0 && info.dimensionCount == 0) {
        const uint16_t type = base.VType;
        if (!IsPointerType(type) && !(id != 0 && ids_.Rec(id).Has(at::kPtr))) {
          status.Set(ec::kNeedPointer);
          return;
        }
        element_type = IsPointerType(type) ? ids_.ResolveTypedef(PointeeType(type)) : uint16_t{kTypeByte};
        if (id != 0 && ids_.Rec(id).Has(at::kPtr) && ids_.Rec(id).Has(at::kArray))
          element_type = type;
        const uint32_t bits = ids_.GetTypeSizeBits(element_type);
        stride = IsPointerType(type) ? (bits == 0 ? 1 : (bits + 7) / 8) : 1;
        index_mode = 2;
        element_kind = kind_of(element_type);
        subscripts = 1;
      } else {
        ++subscripts;
        if (subscripts > info.dimensionCount) {
          status.Set(ec::kTooManySubscripts);
          return;
        }
        if (list.Count == before_index + 1 && IsConstResult(list) && subscripts <= 5) {
          const uint16_t dim = info.dimensions[subscripts - 1];
          if (dim != 65535 && list.Last().Dest.Value >= dim) {
            status.Set(ec::kSubscriptRange);
            return;
          }
        }
        stride = ElementSizeBytes(info, subscripts);
        if (subscripts == info.dimensionCount) {
          element_kind = kind_of(element_type);
        }
        if (index_mode != 2) index_mode = 1;
      }
      // index * stride, added to the running offset.
      VALUE_DESC index;
      PopOperand(env_, list, index, status);
      if (!status.ok()) return;
      SetConstOperand(list, 3, static_cast<int32_t>(stride), whole_large ? kTypeWord : kTypeByte);
      BuildBinaryOperation(list, index, kMul, status);
      if (!status.ok()) return;
      if (!whole_large) {
        // A negative constant index steps back from the base: its offset wraps in 16 bits.
        CODE_RECORD& product = list.Last();
        if (IsPlain(product) && product.Dest.Kind == kOpConst &&
            static_cast<int32_t>(product.Dest.Value) < 0)
          product.Dest = NewOpConstTyped(product.Dest.Value & 0xFFFF, kTypeWord);
        ConvertExprType(env_, list, kTypeWord, 0, status);
      }
      BuildBinaryOperation(list, offset, kAdd, status);
      if (!status.ok()) return;
      if (Peek() != et::kRBracket) {
        Flag(status, ec::kExpectBracket);
        return;
      }
      Take(status);
      selectors = true;
      last_selector = '[';
      continue;
    }
    // In an assembler operand a "." after a selection that is no structure starts the bit
    // number (BSF flags.3).
    if (token == et::kDot && ctx_.reader.assembler_mode && element_kind == 0 &&
        !IsStructType(element_type) && !(refs && !selectors))
      break;
    if (token == et::kDot || token == et::kArrow) {
      Take(status);
      uint32_t member_name = 0;
      if (Peek() != et::kIdent) {
        Flag(status, ec::kExpectIdent);
        return;
      }
      Take(status, &member_name);
      const bool dereference = token == et::kArrow || (refs && !selectors) ||
                               (last_selector == '[' && ptr_identifier && index_mode == 2);
      uint16_t struct_type = element_type;
      if (dereference && token == et::kArrow) {
        if (index_mode != 2 && !selectors) {
          if (!IsPointerType(element_type) && !ptr_identifier) {
            status.Set(ec::kNeedPointer);
            return;
          }
          index_mode = 2;
          struct_type = PointeeType(element_type);
        } else if (selectors) {
          finish();
          if (!status.ok()) return;
          const OPERAND result = list.Last().Dest;
          if (!IsPointerType(result.VType) && !ptr_identifier) {
            status.Set(ec::kNeedPointer);
            return;
          }
          struct_type = PointeeType(result.VType);
          // The pointer member's value is the new base: read through W when the member is
          // addressed by W, taken as it is when it is a variable.
          MakeRValue(env_, list, status);
          if (!status.ok()) return;
          index_mode = 2;
          access = 0;
          id = 0;
          VALUE_DESC desc;
          PopShiftOperand(env_, list, desc, status);
          if (!status.ok()) return;
          base = desc.Operand;
          running_offset();
        } else {
          struct_type = PointeeType(element_type);
        }
      } else if (dereference) {
        index_mode = 2;
      }
      if (element_kind == 1) {
        status.Set(ec::kNotMember);
        return;
      }
      uint8_t lookup = kNoError;
      const uint16_t lookup_type = token == et::kArrow ? PointerToType(struct_type) : struct_type;
      const uint16_t member = ids_.FindMember(lookup_type, static_cast<uint16_t>(member_name),
                                              token == et::kArrow, lookup, 0, false);
      if (lookup != kNoError) {
        status.Set(lookup);
        return;
      }
      const IDENTIFIER_RECORD& m = ids_.Rec(member);
      type_entry = member;
      VALUE_DESC offset;
      PopOperand(env_, list, offset, status);
      if (!status.ok()) return;
      SetConstOperand(list, 3, static_cast<int32_t>(m.Location / 8), offset_const_type());
      BuildBinaryOperation(list, offset, kAdd, status);
      if (!status.ok()) return;
      bit_position = static_cast<uint8_t>(m.Location & 7);
      element_type = ids_.GetOperandTypeOf(member);
      bit_field = bit_position != 0 || ids_.IsBitType(element_type);
      if (m.Has(at::kArray)) {
        ids_.GetArrayInfo(member, info);
        element_kind = 1;
        array_entry = member;
        subscripts = 0;
      } else {
        info.dimensionCount = 0;
        array_entry = 0;
        subscripts = 0;
        element_kind = kind_of(element_type);
      }
      if (index_mode != 2) index_mode = 1;
      selectors = true;
      last_selector = '.';
      continue;
    }
    break;
  }
  if (!status.ok()) return;
  if (!selectors && access != 3) {
    CODE_RECORD& r = list.Last();
    OPERAND result = base;
    if (element_kind == 1 && access != 2) {
      result.Kind = access == 1 ? kOpStr : kOpVarAddress;
      result.VType = access == 1 ? uint16_t{kTypeBytePointer} : array_entry;
    }
    if (index_mode == 2 && element_kind == 1) {
      // An array parameter is its pointer.
      result = base;
      result.VType = PointerToType(element_type);
    }
    r.Dest = result;
    if (result.Kind == kOpStr && access == 1)
      table_selection_ = {&list, list.Count, static_cast<uint32_t>((uint64_t{ids_.GetIdentifierSizeBits(id)} + 7) / 8)};
  } else {
    finish();
  }
  if (!status.ok()) return;
  // A reference parameter is read through its pointer.
  if (refs && index_mode != 2 && IsPlain(list.Last()) && list.Last().Dest.Kind == kOpVar) {
    const uint16_t type = list.Last().Dest.VType;
    list.Last().Dest.VType = kTypeBytePointer;
    MoveResultToW(list);
    PushLastResult(list);
    list.Last().Dest.Kind = kOpPtrW;
    list.Last().Dest.VType = type;
  }
  last_reference_ = {&list, list.Count, type_entry};
}

uint16_t ExprParser::Impl::FunctionPointerReference(const EXPR_RECORD& list) const {
  const LastReference& r = last_reference_;
  if (r.list != &list || r.count != list.Count || list.Count == 0 || !ids_.Valid(r.entry))
    return 0;
  return ids_.FindFunctionPointerType(ids_.Rec(r.entry).TypeId) != 0 ? r.entry : 0;
}

// A function-pointer variable, element or member followed by "(": the call goes through that
// object. An element chosen at run time is read into a scratch temporary first, and the call
// goes through the temporary.
void ExprParser::Impl::ParseCallThroughReference(EXPR_RECORD& list, Status& status) {
  const uint16_t entry = FunctionPointerReference(list);
  const bool pointer = ids_.Rec(last_reference_.entry).Has(at::kPtr);
  if (entry == 0 || pointer || IsArrayTypeRef(list.Last().Dest.VType)) {
    Flag(status, ec::kFunctionName);
    status.detail = pointer ? "(a pointer to a function pointer is not called through: copy *p "
                              "into a function-pointer variable)"
                    : entry == 0 ? ""
                                 : "(an array of function pointers is called through one "
                                   "element: table[2](x))";
    return;
  }
  if (IsPlain(list.Last()) && list.Last().Dest.Kind == kOpVar) {
    const PointerObject through{list.Last().Dest, entry};
    RemoveLastRecord(list);
    ParseCall(list, ids_.Rec(static_cast<uint16_t>(through.object.Value)).NameId, status,
              &through);
    return;
  }
  const uint16_t address_type = ProgramAddressType(env_.types);
  MakeRValue(env_, list, status);
  if (status.ok() && list.Last().Dest.VType != address_type)
    ConvertExprType(env_, list, address_type, 0, status);
  VALUE_DESC saved;
  SaveResultOperand(env_, list, saved, address_type, status);
  if (!status.ok()) return;
  const PointerObject through{saved.Operand, entry};
  ParseCall(list, ids_.Rec(entry).NameId, status, &through);
}

// ---- ROM tables --------------------------------------------------------------------------------

void ExprParser::Impl::ReadConstTableElement(EXPR_RECORD& list, uint32_t table,
                                             uint16_t element_type, bool large,
                                             uint8_t bit_position, Status& status) {
  const uint16_t s = TypeSize(element_type) == 0 ? 1 : TypeSize(element_type);
  MakeRValue(env_, list, status);
  if (large) ConvertExprType(env_, list, kTypeWord, 0, status);
  if (!status.ok()) return;
  if (list.Last().Dest.Kind != kOpW) MoveResultToW(list);
  if (env_.regs.Indirect != kIndirect16) {
    ReadRetlwTableElement(list, table, element_type, bit_position, status);
    return;
  }
  const uint16_t gie = hooks_.gie_bit_address ? hooks_.gie_bit_address() : 32663;
  const OPERAND gie_byte = NewOpAddr8(gie / 8);
  uint8_t saved = 0;
  if (s >= 2 || large) {
    saved = AllocTemp(list, env_.types, kTypeByte, status);
    if (!status.ok()) return;
    EmitMovff(list, NewOpAddr8(kIntcon), NewOpDyn8(saved));
    EmitBitInstr(list, kBcf, gie_byte, gie % 8);
  }
  if (large) EmitMove(list, NewOpAddr8(kTblptrh), NewOpAddr8(kPseudo4));
  EmitConstTableCall(list, table);
  auto read_next = [&](uint16_t into) {
    EmitInstr(list, kTblrdPostInc, kOpNone, 0, 0);
    EmitMovff(list, NewOpAddr8(kTablat), NewOpAddr8(into));
  };
  if (s == 4) {
    EmitInstrOp(list, kMovwf, NewOpAddr8(kPseudo1));
    read_next(kPseudo2);
    read_next(kPseudo3);
    read_next(kPseudo4);
  } else if (s == 3) {
    EmitInstrOp(list, kMovwf, NewOpAddr8(kPseudo1));
    read_next(kPseudo2);
    read_next(kPseudo3);
    EmitMove(list, NewOpAddr8(kPseudo4), NewOpConst8(0));
  } else if (s == 2) {
    read_next(kPseudo4);
  }
  if (saved) {
    EmitBitInstr(list, kBtfsc, NewOpDyn8(saved), gie % 8);
    EmitBitInstr(list, kBsf, gie_byte, gie % 8);
    FreeTemp(list, env_.types, saved, kTypeByte);
  }
  if (s >= 2) {
    PushWResult(list, element_type);
    return;
  }
  EmitMove(list, NewOpAddr8(kPseudo2), NewOpW());
  NewCodeRecord(list);
  list.Last().Dest = NewOpAddrTyped(kPseudo2, element_type);
  if (element_type == kTypeBit || bit_position != 0) {
    list.Last().Dest.VType = kTypeBit;
    list.Last().Dest.BitNo = bit_position;
  }
}

// The 14-bit and 12-bit cores read a table by calling it: the routine returns the byte at the
// index in W (a table of more than 256 bytes takes the index's high byte in 0x1004). An
// element of K bytes takes K indexes, low byte first; its bytes are read from the highest.
void ExprParser::Impl::ReadRetlwTableElement(EXPR_RECORD& list, uint32_t table,
                                             uint16_t element_type, uint8_t bit_position,
                                             Status& status) {
  const uint16_t s = TypeSize(element_type) == 0 ? 1 : TypeSize(element_type);
  if (s == 1) {
    EmitConstTableCall(list, table);
    EmitMove(list, NewOpAddr8(kPseudo2), NewOpW());
    NewCodeRecord(list);
    list.Last().Dest = NewOpAddrTyped(kPseudo2, element_type);
    if (element_type == kTypeBit || bit_position != 0) {
      list.Last().Dest.VType = kTypeBit;
      list.Last().Dest.BitNo = bit_position;
    }
    return;
  }
  const uint8_t t = AllocTemp(list, env_.types, kTypeByte, status);
  if (!status.ok()) return;
  const OPERAND index = NewOpDyn8(t);
  EmitMove(list, index, NewOpW());
  if (s == 2) {
    EmitBinaryOp(list, kAdd, NewOpW(), index, NewOpConst8(1));
    EmitConstTableCall(list, table);
    EmitMove(list, NewOpAddr8(kPseudo4), NewOpW());
    EmitMove(list, NewOpW(), index);
    EmitConstTableCall(list, table);
  } else {
    EmitBinaryOp(list, kAdd, index, index, NewOpConst8(static_cast<uint8_t>(s - 1)));
    if (s == 3) EmitMove(list, NewOpAddr8(kPseudo4), NewOpConst8(0));
    for (uint16_t into = static_cast<uint16_t>(kPseudo1 + s - 1); into > kPseudo1; --into) {
      EmitMove(list, NewOpW(), index);
      EmitConstTableCall(list, table);
      EmitMove(list, NewOpAddr8(into), NewOpW());
      EmitUnaryOp(list, kDec, index);
    }
    EmitMove(list, NewOpW(), index);
    EmitConstTableCall(list, table);
    EmitMove(list, NewOpAddr8(kPseudo1), NewOpW());
  }
  FreeTemp(list, env_.types, t, kTypeByte);
  PushWResult(list, element_type);
}

void ExprParser::Impl::EmitConstTableCall(EXPR_RECORD& list, uint32_t n) {
  const std::string name = ("@const" + std::to_string(n)).substr(0, 20);
  const uint16_t name_id = ctx_.names.LookupName(false, name);
  // The index's high byte comes from the pseudo register when the index is 4 bytes wide.
  for (uint16_t i = list.Count; i >= 1 && env_.regs.Indirect == kIndirect16; --i) {
    if (list[i].Dest.Kind != kOpW) continue;
    if (TypeSize(list[i].Dest.VType) == 4) {
      bool redirected = false;
      for (uint16_t k = i; k <= list.Count; ++k) {
        CODE_RECORD& r = list[k];
        if (r.Op == kMove && r.Dest.Kind == kOpAddr && r.Dest.Value == kTblptrh &&
            r.Src1.Kind == kOpAddr && r.Src1.Value == kPseudo4) {
          r.Src1.Value = kPseudo2;
          redirected = true;
        }
      }
      if (!redirected) EmitMove(list, NewOpAddr8(kTblptrh), NewOpAddr8(kPseudo2));
      EmitInstrOp(list, kMovfW, NewOpAddr8(kPseudo1));
    }
    break;
  }
  const uint16_t index = env_.procs && name_id ? env_.procs->FunctionIndex(name_id) : 0;
  EmitBinaryOp(list, kFunction, NewOpConst16(name_id), NewOpConst8(0), NewOpConst16(index));
  EmitBinaryOp(list, kEndFunc, NewOpW(), NewOpW(), NewOpNone());
  PushWResult(list, kTypeByte);
}

uint32_t ExprParser::Impl::DefineStringConstant() {
  std::string text;
  GetTokenText(ctx_, text);
  EXPR_RECORD code;
  InitExprRecord(code);
  EmitInstr(code, kAddwfcF, kOpConst, kPcl, 0);
  for (unsigned char c : text) EmitInstr(code, kRetlw, kOpConst, c, 0);
  EmitInstr(code, kRetlw, kOpConst, 0, 0);
  const uint32_t n = uint32_t{NewLabel()} + 10000;
  gen_.DefineRoutineFromCode("@const" + std::to_string(n), code);
  st_.StringTexts[n] = text;
  return n;
}

// ---- Parentheses and casts -----------------------------------------------------------------------

void ExprParser::Impl::ParseParenthesized(EXPR_RECORD& list, Status& status) {
  st_.BitwiseOpSeen = st_.ShiftOpSeen = false;
  Take(status);
  if (!status.ok()) return;
  const uint8_t token = Peek();
  const bool is_type = (token >= et::kAuto && token <= et::kVoid) ||
                       (token == et::kIdent && ids_.IsTypeName(static_cast<uint16_t>(PeekValue())));
  if (is_type) {
    ParseCast(list, status);
    return;
  }
  ParseComma(list, status);
  if (!status.ok()) return;
  if (Peek() != et::kRParen) {
    Flag(status, ec::kCloseParen);
    return;
  }
  Take(status);
  st_.BitwiseOpSeen = st_.ShiftOpSeen = false;
}

void ExprParser::Impl::ParseCast(EXPR_RECORD& list, Status& status) {
  uint16_t type = kTypeByte;
  if (Peek() == et::kVoid) {
    Take(status);
  } else {
    uint8_t st8 = kNoError;
    bool is_tag = false, is_char = false;
    type = decl_.ParseTypeSpecifier(st8, false, is_tag, is_char);
    if (st8 != kNoError) {
      status.Set(st8);
      return;
    }
  }
  if (Peek() == et::kStar) {
    Take(status);
    type = PointerToType(type);
  }
  if (Peek() != et::kRParen) {
    Flag(status, ec::kCloseParen);
    return;
  }
  Take(status);
  st_.BitwiseOpSeen = st_.ShiftOpSeen = false;
  ParseUnary(list, status);
  if (!status.ok() || list.Count == 0) return;
  const uint16_t T = ids_.ResolveTypedef(type);
  CODE_RECORD& r = list.Last();
  if (IsPlain(r) && r.Dest.Kind == kOpConst && r.Dest.VType != kTypeFloat && !IsPointerType(r.Dest.VType) &&
      T >= kTypeByte && T <= kTypeSDWord) {
    // A constant cast to an integer type folds as the run time converts: the value is read in
    // its own type (signed types keep their sign) and cut to the new type's width, then a
    // signed type is sign-filled from its top bit.
    r.Dest.Value = CutConstToType(ConstOperandValue(r.Dest), T);
    r.Dest.VType = T;
    return;
  }
  if (IsPlain(r) && r.Dest.Kind == kOpVarAddress && IsPointerType(T) &&
      T != PointerToType(r.Dest.VType) && T != r.Dest.VType) {
    SpillResultToTemp(list, env_.types, PointerType(), status);
    if (!status.ok()) return;
    list.Last().Dest.VType = T;
  }
  // A complement computed into W is widened like a promoted value when it is stored or
  // converted to a wider type at once (w = ~b fills the high byte with ones); a cast to its own
  // width or a narrower one ends that: the complement is made in W first, so a later widening
  // extends the cast value.
  if (list.Count >= 2 && IsPlain(list.Last()) && list.Last().Dest.Kind == kOpW &&
      list[list.Count - 1].Op == kNot && list[list.Count - 1].Dest.Kind == kOpW &&
      T >= kTypeByte && T <= kTypeSDWord && TypeSize(T) <= TypeSize(list.Last().Dest.VType)) {
    const uint16_t type = list.Last().Dest.VType;
    CODE_RECORD& r = list.Last();
    r.Op = kMove;
    r.Src1 = NewOpWTyped(type);
    r.Dest = NewOpWTyped(type);
    PushLastResult(list);
  }
  // A constant address cast to a pointer too narrow for it is cut to the pointer's width: what
  // was written is kept for a dereference to check.
  // (The list may have grown above: its last record is read anew.)
  const CODE_RECORD& last = list.Last();
  const bool address_constant = IsPlain(last) && last.Dest.Kind == kOpConst && last.Dest.VType != kTypeFloat &&
                                !IsPointerType(last.Dest.VType) && IsPointerType(T);
  const uint64_t written = last.Dest.Value;
  struct NoteCut {
    Impl& impl;
    EXPR_RECORD& list;
    bool address_constant;
    uint64_t written;
    ~NoteCut() {
      if (!address_constant) return;
      impl.cast_constant_ = {};
      if (list.Count == 0 || !IsPlain(list.Last()) || list.Last().Dest.Kind != kOpConst ||
          list.Last().Dest.Value == written)
        return;
      impl.cast_constant_ = {&list, list.Count, list.Last().Dest.Value, written};
    }
  } note{*this, list, address_constant, written};
  Status conversion;
  ConvertExprType(env_, list, T, 0, conversion);
  if (conversion.ok()) return;
  if (conversion.code == ec::kConstRange && IsConstResult(list)) {
    SetInternalErrorTag(ctx_, "");
    OPERAND& d = list.Last().Dest;
    const uint32_t t_bits = TypeSize(T) * 8u;
    if (t_bits == 0) {
      status.Set(conversion.code, conversion.detail);
      return;
    }
    if (t_bits >= 32) {
      d.VType = T;
      return;
    }
    const uint32_t mask = (1u << t_bits) - 1;
    // Cut to an unsigned type the constant keeps only the type's own bits; a signed type is
    // sign-filled from its top bit.
    const bool top = IsSignedType(T) &&
                     ((d.Value >> 31) != 0 || ((d.Value >> (t_bits - 1)) & 1) != 0);
    d.Value = top ? (d.Value | ~mask) : (d.Value & mask);
    d.VType = T;
    return;
  }
  status.Set(conversion.code, conversion.detail);
}

}  // namespace jx::fe
