/*
 * Builds program words by fitting a record's operand into the field its form provides and joining
 * it with the form's base bits. For calls, jumps and LFSR the first record also determines the
 * second word, which is held until the record at the next address asks for it. MOVFF needs no such
 * state, as each of its records carries its own 12-bit address.
 */
#include "compiler/codegen/isa/jx_encode.h"

#include "common/isa/pic18_opcodes.h"

namespace jx::codegen {

using pic18::OperandLayout;

uint16_t RelativeBranchOffset(uint32_t target, uint32_t address, uint16_t width) {
  int64_t n = static_cast<int64_t>(target) - (static_cast<int64_t>(address) + 1);
  uint64_t field_mask = (uint64_t{1} << width) - 1;
  return static_cast<uint16_t>(static_cast<uint64_t>(n) & field_mask);
}

bool BranchInRange(uint32_t target, uint32_t address, uint16_t width) {
  int64_t n = static_cast<int64_t>(target) - (static_cast<int64_t>(address) + 1);
  int64_t half = int64_t{1} << (width - 1);
  // The range is uneven, as in two's complement: 8 bits reach from -128 to 127 words, counted from
  // the word after the branch.
  return n >= -half && n < half;
}

// The access bank covers 0..split and 0xF00 + split + 1 .. 0xFFF; everything else is reached
// through BSR, which the access bit (bit 8) selects.
uint16_t Pic18Encoder::FileRegisterField(uint32_t address) const {
  uint32_t low = address & 0xFF;
  if (address <= split_ || address > 0xF00u + split_) return static_cast<uint16_t>(low);
  return static_cast<uint16_t>(low + 0x100);
}

uint16_t Pic18Encoder::EncodeMachineWord(const MACHINE_RECORD& record, uint32_t address) {
  const uint8_t id = record.InstrId < pic18::kOpcodeFormCount
                         ? record.InstrId
                         : static_cast<uint8_t>(pic18::kIdEmptyWord);
  const pic18::OpcodeForm& form = pic18::kOpcodeForms[id];
  uint32_t op = record.Operand;
  if (id == pic18::kIdReset || id == pic18::kIdClrw) op = 0;
  if (address == 0) pending_address_ = kNone;
  // Raw words leave before the pending check, so they neither take nor drop a pending word.
  if (id == pic18::kIdRawData || (record.Flags & kFlagRawData)) return record.Operand;

  if (address == pending_address_) {
    // Only calls and jumps merge: the second record's low four bits are bits 16 to 19 of the
    // target, so 0xF012 with operand 1 becomes 0xF112.
    if (pending_merge_high_) pending_word_ |= static_cast<uint16_t>((op & 0xF) << 8);
    pending_address_ = kNone;
    return pending_word_;
  }
  pending_address_ = kNone;
  pending_merge_high_ = false;

  switch (form.layout) {
    case OperandLayout::kNone:
      op = 0;
      break;
    case OperandLayout::kFileDest:
    case OperandLayout::kFile:
      op = FileRegisterField(op);
      break;
    case OperandLayout::kBitFile:
      // The operand is register address * 8 + bit number.
      op = ((op & 7) << 9) + FileRegisterField(op >> 3);
      break;
    case OperandLayout::kLiteral8:
      op &= 0xFF;
      break;
    case OperandLayout::kBank:
      // 0xFF is the emitters' "bank not known"; it never reaches the word.
      op &= 0xFF;
      if (op == 0xFF) op = 0;
      break;
    case OperandLayout::kFast:
      op &= 1;
      break;
    case OperandLayout::kRelative8:
      op = RelativeBranchOffset(op, address, 8);
      break;
    case OperandLayout::kRelative11:
      op = RelativeBranchOffset(op, address, 11);
      break;
    case OperandLayout::kCallGoto:
      pending_word_ = static_cast<uint16_t>(0xF000 + (op >> 8));
      pending_address_ = address + 1;
      pending_merge_high_ = true;
      op &= 0xFF;
      break;
    case OperandLayout::kLfsr:
      // Operand 0x2123 leaves 0xF023 pending and puts 0x21, the FSR number and top literal digit,
      // in the first word.
      pending_word_ = static_cast<uint16_t>(0xF000 + (op & 0xFF));
      pending_address_ = address + 1;
      op >>= 8;
      break;
    case OperandLayout::kMovff:
    case OperandLayout::kSecondWord:
      op &= 0xFFF;
      break;
    case OperandLayout::kRawData:
      return record.Operand;
  }
  return static_cast<uint16_t>(form.base | op);
}

}  // namespace jx::codegen
