/*
 * Turns the tokens of an assembler block into instruction records and hands them to the sink, one
 * instruction or label at a time. The block loop decides by the look-ahead token: a name must open
 * a label, a mnemonic opens an instruction. The mnemonic's table row gives an id and two operand
 * class masks; each operand is read by its mask and may shift the id, because neighbouring ids are
 * variants of one mnemonic. Records are therefore built only once both operands are read. Errors
 * travel in the shared status, and the loop ends as soon as one is set.
 */
#include "compiler/frontend/asm/jx_asm.h"

#include <cstdint>
#include <string>

#include "common/isa/pic18_opcodes.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/isa/jx_instr_table.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::fe {

using jx::ir::EXPR_RECORD;
using jx::ir::OPERAND;
namespace isa = jx::codegen;
namespace op18 = jx::pic18;

namespace {

// Operand class bits read here beyond the named ones of the instruction table.
constexpr uint32_t kClassSmallNumber = 0x4;   // a constant giving n
constexpr uint32_t kClassOptional = 0x20;     // may be omitted: n = 1
constexpr uint32_t kClassRegisterForm = 0x40;  // n = 1 selects the id one lower

constexpr uint8_t kErrExpectIdentifier = 22;
constexpr uint8_t kErrNotConstant = 21;
constexpr uint8_t kErrAlreadyUsed = 25;
constexpr uint8_t kErrBadLabel = 61;
constexpr uint8_t kErrExpectMnemonic = 82;
constexpr uint8_t kErrExpectComma = 89;
constexpr uint8_t kErrRange = 90;

// CGEN markers of an as-is block.
constexpr uint32_t kCgenAsIs = 3;
constexpr uint32_t kCgenBlockStart = 5;

void AppendCgen(EXPR_RECORD& list, uint32_t code, uint32_t argument) {
  jx::ir::EmitCGen(list, code, argument);
  list.Last().Dest = jx::ir::NewOpW();
}

// The value is 64 bits wide so that a negative 32-bit number keeps its sign in the message, as in
// "-1 is not 0..1".
void RangeError(CompileContext& ctx, uint8_t& status, int64_t value, const char* range) {
  SetInternalErrorTag(ctx, std::to_string(value) + " is not " + range);
  status = kErrRange;
}

// A register given by its address must be one the part has: the instruction would take the
// address by its low bits, another register.
void CheckRegister(CompileContext& ctx, const ExprParser& expr, const OPERAND& o, uint8_t& status) {
  // An earlier error is kept, and only a constant is checked, since a variable operand carries no
  // written address.
  if (status != kNoError || o.Kind != jx::ir::kOpConst) return;
  const std::string why = expr.DataAddressRefused(o.Value);
  if (why.empty()) return;
  SetInternalErrorTag(ctx, why);
  status = kErrRange;
}

}  // namespace

// State of the instruction being read. op1 receives the operand read last; when a second file or
// literal operand follows, the first moves to op2. The zero default gives an instruction without
// operands something to emit.
struct InlineAssembler::Instruction {
  uint8_t id = 0;
  uint32_t first = 0;
  uint32_t second = 0;
  OPERAND op1 = jx::ir::NewOpConst8(0);
  OPERAND op2;
};

void DefineStatementLabel(IdsTable& ids, uint16_t name, uint16_t& label, uint8_t& status) {
  if (status != kNoError) return;
  // A name already used by something else in this scope cannot become a label: defining it
  // would rewrite that entry.
  const uint16_t existing = ids.LookupIdentifier(name, false, 0xFFFF, true);
  // An entry that is already a label passes, because a goto earlier in the function may have
  // created it through FindGotoLabel before its definition is reached.
  if (existing != 0 && ids.Rec(existing).Kind != kKindLabel) {
    status = kErrAlreadyUsed;
    return;
  }
  uint16_t value = name, other = 0;
  ids.DeclareOrFindLabel(true, value, other, status);
  // Written even when the call above failed, so callers test status before they use the number.
  label = value;
}

void FindGotoLabel(IdsTable& ids, uint16_t name, uint16_t& label, uint8_t& status) {
  if (status != kNoError) return;
  // Labels live apart from the other names; a name that is no label yet but names a
  // variable, function or type cannot be a jump target.
  if (ids.LookupIdentifier(name, true, 0xFFFF, true) == 0 &&
      ids.LookupIdentifier(name, true, 0, true) != 0) {
    status = kErrBadLabel;
    return;
  }
  uint16_t value = name, other = 0;
  ids.DeclareOrFindLabel(false, value, other, status);
  if (status == kNoError && other != 0) status = kErrBadLabel;
  label = value;
}

int InlineAssembler::FindInstruction(const std::string& word) {
  const uint16_t row = isa::FindInstrRow(word);
  // Row 0 is the table's answer for an unknown word, while the lexer expects -1.
  return row == 0 ? -1 : row;
}

// Consumes the look-ahead token and returns its code. The token is read with a status of its own,
// so an error already in the caller's status is not overwritten.
uint8_t InlineAssembler::Take(uint8_t& status, uint32_t* value) {
  uint8_t code = 0, token_status = kNoError;
  uint32_t v = 0;
  GetToken(ctx_, code, v, token_status);
  if (value) *value = v;
  if (status == kNoError && token_status != kNoError) status = token_status;
  return code;
}

bool InlineAssembler::OperandOmitted() const {
  const uint8_t c = Peek();
  return c == asmtok::kMnemonic || c == asmtok::kEndAsm || c == asmtok::kEof;
}

void InlineAssembler::CompileAsmBlock(uint8_t& status) {
  if (status != kNoError) return;
  Take(status);  // #ASM
  bool as_is = false;
  if (status == kNoError && Peek() == asmtok::kNumber && PeekValue() == asmtok::kAsis) {
    Take(status);
    as_is = true;
    // Both markers must reach the sink before the first instruction. Argument 1 opens the as-is
    // stretch, and the marker with argument 0 after #ENDASM closes it.
    EXPR_RECORD markers;
    jx::ir::InitExprRecord(markers);
    AppendCgen(markers, kCgenBlockStart, 0);
    AppendCgen(markers, kCgenAsIs, 1);
    sink_.FlushAsmCode(markers, 0, status);
  }
  // End of source is neither a name nor a mnemonic, so a block without #ENDASM ends in an error
  // instead of looping.
  while (status == kNoError && Peek() != asmtok::kEndAsm) {
    if (Peek() == asmtok::kIdent) CompileLabel(status);
    else if (Peek() == asmtok::kMnemonic) CompileInstruction(status);
    else FlagError(ctx_, status, kErrExpectMnemonic);
  }
  if (status != kNoError) return;
  Take(status);  // #ENDASM
  if (as_is && status == kNoError) {
    EXPR_RECORD marker;
    jx::ir::InitExprRecord(marker);
    AppendCgen(marker, kCgenAsIs, 0);
    // The line after the look-ahead token's.
    sink_.FlushAsmCode(marker, ctx_.tok.scanning.running_line + 2, status);
  }
}

void InlineAssembler::CompileLabel(uint8_t& status) {
  ExprLabel label;
  OPERAND ignored;
  expr_.ParseAsmOperand(ignored, status, &label);
  if (!label.defined) {
    // Anything but "name:" where an instruction should start.
    status = kNoError;
    FlagError(ctx_, status, kErrExpectMnemonic);
    return;
  }
  // Only the label name matters here, so whatever status the operand parser left is dropped.
  status = kNoError;
  uint16_t number = 0;
  DefineStatementLabel(ids_, label.name_id, number, status);
  if (status == kNoError) sink_.DefineUserLabel(number);
}

void InlineAssembler::CompileInstruction(uint8_t& status) {
  uint32_t row = 0;
  Take(status, &row);
  Instruction ins;
  // A table supplied by the host replaces the built-in one, and it also rules out the two-word
  // forms below.
  const bool own_table = static_cast<bool>(ctx_.host.instruction_info);
  const bool known = own_table ? ctx_.host.instruction_info(static_cast<uint16_t>(row), ins.id,
                                                            ins.first, ins.second)
                               : isa::GetInstrInfo(static_cast<uint16_t>(row), ins.id, ins.first,
                                                   ins.second);
  if (!known) {
    status = kErrExpectMnemonic;
    return;
  }
  ParseOperand(ins, ins.first, false, status);
  if (status != kNoError) return;
  if (ins.second != 0) {
    if (Peek() == asmtok::kComma) {
      Take(status);
      ParseOperand(ins, ins.second, true, status);
    } else if (ins.second & kClassOptional) {
      // Leaving out the destination counts as writing F, the number 1: a row with id N becomes N -
      // 1, while an explicit W, the number 0, keeps N.
      if (ins.second & kClassRegisterForm) --ins.id;  // omitted destination: the register
    } else {
      FlagError(ctx_, status, kErrExpectComma);
    }
  }
  if (status != kNoError) return;

  EXPR_RECORD list;
  jx::ir::InitExprRecord(list);
  // The 16-bit core's two-word forms; other cores have none.
  const bool two_registers =
      !own_table && ins.first == isa::kOperandFile && ins.second == isa::kSecondFile;
  if (own_table) {
    jx::ir::EmitInstrOp(list, ins.id, ins.op1);
  } else if (two_registers) {
    // Reading the second operand moved the first written one into op2.
    jx::ir::EmitInstrOp(list, ins.id, ins.op2);
    // For "first,second" the first word carries the operand written first, now in op2, and this
    // second word carries the other.
    jx::ir::EmitInstrOp(list, op18::kIdSecondWord, ins.op1);
  } else if (ins.id == op18::kIdLfsr) {
    // LFSR f,k: op2 holds f (written first), op1 the literal k. f goes to bits 12 and up.
    if (ins.op2.Kind == jx::ir::kOpConst && ins.op2.Value > 2) {
      // Both limits matter because the two numbers share one value: a larger k would spill into
      // the bits of f.
      RangeError(ctx_, status, ins.op2.Value, "0..2");
      return;
    }
    if (ins.op1.Kind == jx::ir::kOpConst && ins.op1.Value > 0xFFF) {
      RangeError(ctx_, status, ins.op1.Value, "0..4095");
      return;
    }
    // For example f = 1 and k = 0x234 give 0x1234.
    ins.op1.Value += ins.op2.Value << 12;
    jx::ir::EmitInstrOp(list, ins.id, ins.op1);
    jx::ir::EmitInstrOp(list, op18::kIdSecondWord, jx::ir::NewOpConst8(0));
  } else {
    jx::ir::EmitInstrOp(list, ins.id, ins.op1);
  }
  sink_.FlushAsmCode(list, 0xFFFF, status);
}

void InlineAssembler::ParseOperand(Instruction& ins, uint32_t classes, bool second,
                                   uint8_t& status) {
  if (classes == 0 || status != kNoError) return;
  if (classes & isa::kOperandTablePointer) {
    ParseTableMode(ins, status);
    return;
  }
  if (classes & isa::kOperandFastFlag) {
    // An optional 0 or 1; 1 selects the fast form (the id one higher).
    if (Peek() == asmtok::kNumber && PeekValue() <= 1) {
      // A larger number is left unread and so does not count as the flag.
      uint32_t n = 0;
      Take(status, &n);
      ins.op1 = jx::ir::NewOpConst8(n);
      if (n == 1) ++ins.id;
    }
    return;
  }
  if (OperandOmitted()) {
    if (!(classes & kClassOptional)) {
      FlagError(ctx_, status, kErrExpectIdentifier);
      return;
    }
    if (classes & kClassRegisterForm) --ins.id;
    return;
  }
  if (classes & (isa::kOperandFile | isa::kOperandLiteral)) {
    // Must come before the parse, which overwrites op1.
    if (second) ins.op2 = ins.op1;
    expr_.ParseConstantOperand(ins.op1, status);
    // A class that also admits literals is not checked, since its number need not be a register
    // address.
    if (!(classes & isa::kOperandLiteral)) CheckRegister(ctx_, expr_, ins.op1, status);
  } else if (classes & kClassSmallNumber) {
    const int32_t n = expr_.ParseConstantExpression(status);
    if (status != kNoError) return;
    // The unsigned comparison also catches negative numbers, which become very large.
    if (static_cast<uint32_t>(n) > 1) {
      RangeError(ctx_, status, n, "0..1");
      return;
    }
    if (n == 1 && (classes & kClassRegisterForm)) --ins.id;
  } else if (classes & isa::kOperandAddress) {
    ParseAddress(ins, status);
  } else if (classes & isa::kOperandBitFile) {
    ParseBitOperand(ins, status);
  } else {
    status = kErrExpectMnemonic;
  }
}

// Relies on four consecutive ids in the table: "*" adds 0, "*+" adds 1, "*-" adds 2 and "+*" adds
// 3.
void InlineAssembler::ParseTableMode(Instruction& ins, uint8_t& status) {
  uint8_t n = 0;
  if (Peek() == asmtok::kStar) {
    Take(status);
    if (Peek() == asmtok::kPlus) {
      Take(status);
      n = 1;
    } else if (Peek() == asmtok::kMinus) {
      Take(status);
      n = 2;
    }
  } else if (Peek() == asmtok::kPlus) {
    Take(status);
    if (Peek() != asmtok::kStar) {
      FlagError(ctx_, status, kErrExpectMnemonic);
      return;
    }
    Take(status);
    n = 3;
  } else {
    FlagError(ctx_, status, kErrExpectMnemonic);
    return;
  }
  ins.id = static_cast<uint8_t>(ins.id + n);
}

void InlineAssembler::ParseAddress(Instruction& ins, uint8_t& status) {
  if (Peek() != asmtok::kIdent) {
    const int32_t address = expr_.ParseConstantExpression(status);
    // A label would also have been accepted here, so a non-constant expression is reported as a
    // missing identifier.
    if (status == kErrNotConstant) status = kErrExpectIdentifier;
    if (status != kNoError) return;
    const uint32_t value = static_cast<uint32_t>(address);
    if (ctx_.host.address_form) {
      // A core whose program addresses count words.
      const uint8_t id = ctx_.host.address_form(ins.id);
      // Id 0 means that this instruction has no form taking a numeric address.
      if (id == 0) {
        status = kErrExpectIdentifier;
        return;
      }
      ins.id = id;
      ins.op1 = jx::ir::NewOpConstTyped(value, value > 0xFF ? jx::ir::kTypeWord : jx::ir::kTypeByte);
      return;
    }
    // The row's id stands for the label form; a numeric address needs the matching address form.
    // Ids 60 to 69 serve both and stay as they are.
    switch (ins.id) {
      case op18::kIdCallLabel: ins.id = op18::kIdCall; break;
      case op18::kIdJumpLabel: ins.id = op18::kIdBra; break;
      case op18::kIdGotoLabel: ins.id = op18::kIdGoto; break;
      case op18::kIdDataLabel: ins.id = op18::kIdRawData; break;
      default:
        if (ins.id < 60 || ins.id > 69) {
          status = kErrExpectIdentifier;
          return;
        }
    }
    // Program addresses are written in bytes; the instruction takes words. Data is raw.
    const uint32_t operand = ins.id == op18::kIdRawData ? value : value >> 1;
    // Byte address 0x1000 becomes word 0x800; byte address 0x20000 becomes 0x10000, which no
    // longer fits a word and is typed as a double word.
    ins.op1 = jx::ir::NewOpConstTyped(operand, operand > 0xFFFF ? jx::ir::kTypeDWord
                                                                 : jx::ir::kTypeWord);
    return;
  }
  uint32_t name = 0;
  Take(status, &name);
  if (status != kNoError) return;
  uint16_t label = 0;
  // The label need not be defined yet, so forward jumps work.
  FindGotoLabel(ids_, static_cast<uint16_t>(name), label, status);
  if (status != kNoError) return;
  ins.op1 = jx::ir::NewOpLabel(label);
}

uint8_t InlineAssembler::BitNumber(uint8_t& status) {
  if (Peek() != asmtok::kComma && Peek() != asmtok::kDot) {
    FlagError(ctx_, status, kErrExpectComma);
    return 0;
  }
  Take(status);
  // A number of more than 32 bits would be taken by its low bits: another bit.
  auto wide_lookahead = [this] { return Peek() == asmtok::kNumber && ctx_.tok.number_full > UINT32_MAX; };
  const uint64_t written = Peek() == asmtok::kNumber ? ctx_.tok.number_full : 0;
  // A wide number already waiting as look-ahead has been counted, so it is taken off here to make
  // it count as part of the expression. After the parse, the same correction excludes a wide
  // look-ahead that belongs to what follows. With the counter at 5 and a wide number waiting, the
  // base is 4; afterwards 5 differs from 4 and the bit is refused.
  const uint32_t wide_before = ctx_.tok.wide_numbers - (wide_lookahead() ? 1 : 0);
  const int32_t b = expr_.ParseConstantExpression(status);
  if (status != kNoError) return 0;
  if (ctx_.tok.wide_numbers - (wide_lookahead() ? 1 : 0) != wide_before) {
    // The exact number is known only if it opened the expression; one found further in gets the
    // general wording.
    const std::string number =
        written > UINT32_MAX ? std::to_string(written) : std::string("a number of more than 32 bits");
    SetInternalErrorTag(ctx_, number + " is not 0..7");
    status = kErrRange;
    return 0;
  }
  if (static_cast<uint32_t>(b) > 7) {
    RangeError(ctx_, status, b, "0..7");
    return 0;
  }
  return static_cast<uint8_t>(b);
}

void InlineAssembler::ParseBitOperand(Instruction& ins, uint8_t& status) {
  OPERAND& o = ins.op1;
  expr_.ParseConstantOperand(o, status);
  // Must precede the packing below, after which the value is a bit address and no longer a
  // register address.
  CheckRegister(ctx_, expr_, o, status);
  if (status != kNoError) return;
  if (o.Kind == jx::ir::kOpVar) {
    if (o.VType == jx::ir::kTypeBit) return;  // a bit variable names its own bit
    o.VType = jx::ir::kTypeBit;
    o.BitNo = BitNumber(status);
    return;
  }
  const uint8_t b = BitNumber(status);
  if (status != kNoError) return;
  if (o.Kind == jx::ir::kOpVarAddress) {
    o.BitNo = jx::ir::kBitAddressMark;
    // The offset now counts bits: offset 2 with bit 5 gives 21.
    o.Offset = static_cast<uint16_t>(o.Offset * 8 + b);
  } else {
    // Register 0xF81 with bit 3 gives 0xF81 * 8 + 3 = 0x7C0B.
    o.Value = o.Value * 8 + b;
  }
}

}  // namespace jx::fe
