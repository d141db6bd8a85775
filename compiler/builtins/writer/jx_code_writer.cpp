/*
 * Appends instruction records to a code list for either core from one set of instruction ids. Each
 * emitting method translates its id, appends its record and then lets Attach hand over a waiting
 * label. A placed label is thus held back until a record exists to carry it, and 0 means that none
 * is waiting. Where no record follows, or another label comes at the same spot, an empty word
 * carries it instead.
 */
#include "compiler/builtins/writer/jx_code_writer.h"

#include <array>

#include "compiler/codegen/emit/jx_pic18_ids.h"

namespace jx::builtins {

using namespace jx::ir;
namespace op = jx::codegen::op;

namespace {

// Marks an instruction the 14-bit core lacks. Zero cannot do this, since it is the number of
// ADDWF_F.
constexpr uint8_t kNone = 0xFF;

// The 14-bit core's number of each 16-bit-core instruction that has one (the 12-bit build
// numbers its instructions the same way).
constexpr std::array<uint8_t, 128> Core14Ids() {
  // The braces set every entry to 0, so the loop must overwrite them before the known ids are
  // filled in; otherwise an unmapped instruction would turn into ADDWF.
  std::array<uint8_t, 128> ids{};
  for (uint8_t& id : ids) id = kNone;
  ids[op::ADDWF_F] = 0;
  ids[op::ADDWF_W] = 1;
  ids[op::ANDWF_F] = 2;
  ids[op::ANDWF_W] = 3;
  ids[op::CLRF] = 4;
  ids[op::CLRW] = 5;
  ids[op::COMF_F] = 6;
  ids[op::COMF_W] = 7;
  ids[op::DECF_F] = 8;
  ids[op::DECF_W] = 9;
  ids[op::DECFSZ_F] = 10;
  ids[op::DECFSZ_W] = 11;
  ids[op::INCF_F] = 12;
  ids[op::INCF_W] = 13;
  ids[op::INCFSZ_F] = 14;
  ids[op::INCFSZ_W] = 15;
  ids[op::IORWF_F] = 16;
  ids[op::IORWF_W] = 17;
  ids[op::MOVF_F] = 18;
  ids[op::MOVF_W] = 19;
  ids[op::MOVWF] = 20;
  ids[op::NOP] = 21;
  ids[op::RLCF_F] = 22;
  ids[op::RLCF_W] = 23;
  ids[op::RRCF_F] = 24;
  ids[op::RRCF_W] = 25;
  ids[op::SUBWF_F] = 26;
  ids[op::SUBWF_W] = 27;
  ids[op::SWAPF_F] = 28;
  ids[op::SWAPF_W] = 29;
  ids[op::XORWF_F] = 30;
  ids[op::XORWF_W] = 31;
  ids[op::BCF] = 32;
  ids[op::BSF] = 33;
  ids[op::BTFSC] = 34;
  ids[op::BTFSS] = 35;
  ids[op::ANDLW] = 36;
  ids[op::CALL_LABEL] = 38;
  ids[op::CLRWDT] = 39;
  ids[op::GOTO] = 40;
  ids[op::JUMP_LABEL] = 41;
  ids[op::BRA] = 41;  // the 14-bit core jumps with GOTO (two cycles, like BRA)
  ids[op::IORLW] = 42;
  ids[op::MOVLW] = 43;
  ids[op::RETLW] = 45;
  ids[op::SLEEP] = 46;
  ids[op::XORLW] = 48;
  ids[op::MOVPHW] = 50;
  ids[op::MOVPLW] = 51;
  ids[op::ADDLW] = 52;
  ids[op::RETFIE] = 53;
  ids[op::RETURN] = 54;
  ids[op::SUBLW] = 55;
  ids[op::EMPTY_WORD] = 57;
  return ids;
}

constexpr std::array<uint8_t, 128> kCore14Ids = Core14Ids();

}  // namespace

// The 16-bit core uses ids as they are. On the other core BTFSS becomes 35, for example, and an id
// outside the table or without a counterpart raises an error rather than wrong code.
uint8_t CodeWriter::Id(uint8_t id) const {
  if (core_.pic18) return id;
  const uint8_t mapped = id < kCore14Ids.size() ? kCore14Ids[id] : kNone;
  if (mapped == kNone)
    throw IrError(kErrInternal, "library instruction " + std::to_string(id) + " on this core");
  return mapped;
}

// Must run right after an append, because it labels the last record in the list. Clearing the
// pending label keeps later records from taking it too.
void CodeWriter::Attach() {
  if (pending_ == 0) return;
  code_.Last().Label = pending_;
  pending_ = 0;
}

void CodeWriter::I(uint8_t id, const OPERAND& f) {
  EmitInstrOp(code_, Id(id), f);
  Attach();
}

void CodeWriter::Bit(uint8_t id, const OPERAND& f, uint8_t bit) {
  EmitBitInstr(code_, Id(id), f, bit);
  Attach();
}

// Splits the bit address into register and bit, and passes the bit as 128 + bit. Bit 2 of 0xFD8 is
// 0xFD8 * 8 + 2 = 32450, which gives back register 0xFD8 and 130.
void CodeWriter::BitAt(uint8_t id, uint32_t bit_address) {
  EmitInstr(code_, Id(id), kOpAddr, static_cast<uint16_t>(bit_address / 8),
            static_cast<uint16_t>(128 + bit_address % 8));
  Attach();
}

void CodeWriter::Literal(uint8_t id, uint8_t k) {
  EmitInstr(code_, Id(id), kOpConst, k, 0);
  Attach();
}

void CodeWriter::Plain(uint8_t id) {
  EmitInstr(code_, Id(id), kOpNone, 0, 0);
  Attach();
}

// With N of 0 nothing is appended and a pending label stays pending.
void CodeWriter::Nops(uint32_t n) {
  for (uint32_t k = 0; k < n; ++k) Plain(op::NOP);
}

void CodeWriter::Clrwdt() { Plain(op::CLRWDT); }

void CodeWriter::Goto(uint16_t label) {
  EmitInstrOp(code_, Id(op::JUMP_LABEL), NewOpLabel(label));
  Attach();
}

void CodeWriter::Branch(uint16_t label) {
  EmitInstrOp(code_, Id(op::BRA), NewOpLabel(label));
  Attach();
}

void CodeWriter::Call(uint16_t label) {
  EmitInstrOp(code_, Id(op::CALL_LABEL), NewOpLabel(label));
  Attach();
}

void CodeWriter::Move(const OPERAND& dest, const OPERAND& src) {
  EmitMove(code_, dest, src);
  Attach();
}

void CodeWriter::ClearCarry() { BitAt(op::BCF, CarryBit()); }
// A skip passes over one machine instruction, so what the caller appends next must be a single
// one.
void CodeWriter::SkipIfCarry() { BitAt(op::BTFSS, CarryBit()); }
void CodeWriter::SkipIfNoCarry() { BitAt(op::BTFSC, CarryBit()); }
void CodeWriter::SkipIfZero() { BitAt(op::BTFSS, ZeroBit()); }
void CodeWriter::SkipIfNotZero() { BitAt(op::BTFSC, ZeroBit()); }

// Flushes first, as there is room for one pending label; a second label at the same place would
// otherwise overwrite the first.
void CodeWriter::Place(uint16_t label) {
  Flush();
  pending_ = label;
}

void CodeWriter::Flush() {
  if (pending_ == 0) return;
  EmitInstr(code_, Id(op::EMPTY_WORD), kOpNone, 0, 0);
  Attach();
}

void CodeWriter::Outside(const std::function<void()>& append) {
  // Records count from 1, so the first one APPEND adds is number before + 1. If it adds none, the
  // label goes on waiting.
  const uint16_t before = code_.Count;
  append();
  if (pending_ == 0 || code_.Count == before) return;
  CODE_RECORD& first = code_[static_cast<uint16_t>(before + 1)];
  if (first.Label == 0) {
    first.Label = pending_;
    pending_ = 0;
    return;
  }
  // The first record carries a label of its own: the pending one goes on an anchor in front.
  const uint16_t label = pending_;
  pending_ = 0;
  // The anchor is built at the end, then moved in front of the new records. With before = 4 and
  // two records added, it is created as 7, erased there and inserted as 5; Count stays 7 and
  // matches Items.
  EmitInstr(code_, Id(op::EMPTY_WORD), kOpNone, 0, 0);
  CODE_RECORD anchor = code_.Last();
  anchor.Label = label;
  code_.Items.erase(code_.Items.begin() + code_.Count);
  code_.Items.insert(code_.Items.begin() + before + 1, anchor);
}

}  // namespace jx::builtins
