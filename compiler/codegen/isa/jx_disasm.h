// Instruction text of program words for the list file (`DisassembleWord`) and the operand
// texts it is made of. The decoder finds each word's form in the shared opcode table; this
// unit only decides how the compiler's listing prints it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/isa/pic18_opcodes.h"
#include "compiler/codegen/isa/jx_isa_device.h"
#include "compiler/codegen/isa/jx_machine_record.h"

namespace jx::codegen {

// Upper-case hexadecimal of the low 16 bits with at least 2, 3 or 4 digits.
std::string Hex2(uint32_t value);
std::string Hex3(uint32_t value);
std::string Hex4(uint32_t value);

// Byte address of a relative branch target, at least 4 digits (`BranchTargetText`).
std::string BranchTargetText(uint16_t field, uint32_t address, uint16_t width);

// Name of the access-bank special function register at 0xF80..0xFFF (`SfrNameTable`); empty
// for other addresses and for the unnamed ones.
std::string_view SfrName(uint16_t address);

// Names the symbolic list style shows; the function table and the identifier table supply
// them.
class ListingNames {
 public:
  virtual ~ListingNames() = default;
  // Name of the function with this function-table index.
  virtual std::string FunctionName(uint16_t function_index) const = 0;
  // `FormatVariableReference` of a record's Extra and RegAddr with an operand kind.
  virtual std::string VariableReference(uint16_t extra, uint16_t reg_addr, uint8_t kind) const = 0;
};

// The names the symbolic style shows for RECORD's operand: the function it calls or jumps to,
// or the variable it addresses (with operand kind KIND). Empty when the record names none or
// NAMES knows no name for it: the operand then shows its address, never nothing.
std::string RecordFunctionName(const ListingNames* names, const MACHINE_RECORD& record);
std::string RecordVariableReference(const ListingNames* names, const MACHINE_RECORD& record,
                                    uint8_t kind);

// Operand kinds of FormatInstructionOperand: 0..7 register with that bit number.
enum OperandTextKind : uint16_t {
  kTextRegisterByte = 8,
  kTextLiteral = 9,
  kTextProgramAddress = 10,
  kTextRegister12 = 11,
};

class Pic18Disassembler {
 public:
  // NAMES may be null when the symbolic style is never used.
  explicit Pic18Disassembler(const IsaDevice& device, const ListingNames* names = nullptr)
      : device_(device), names_(names) {}

  // `SymbolicListing`.
  void SetSymbolicListing(bool on) { symbolic_ = on; }

  // Text of WORD at word ADDRESS whose record is RECORD; empty for the first word of a
  // two-word instruction (its text comes with the second word).
  std::string DisassembleWord(uint16_t word, uint32_t address, const MACHINE_RECORD& record);

  std::string FormatInstructionOperand(uint32_t value, uint16_t kind,
                                       const MACHINE_RECORD& record) const;
  std::string FormatRegisterOperand(uint16_t address, const MACHINE_RECORD& record, uint8_t kind,
                                    std::string_view prefix) const;

 private:
  std::string SecondWordText(uint16_t word, const MACHINE_RECORD& record);
  // RecordFunctionName in the symbolic style; empty otherwise.
  std::string SymbolicFunctionName(const MACHINE_RECORD& record) const {
    return symbolic_ ? RecordFunctionName(names_, record) : std::string();
  }

  const IsaDevice& device_;
  const ListingNames* names_;
  bool symbolic_ = false;
  uint16_t pending_first_word_ = 0;                  // `PendingFirstWord`
  const pic18::OpcodeForm* pending_form_ = nullptr;  // form of the pending first word
  MACHINE_RECORD pending_record_;                    // `PendingFirstRecord`
};

}  // namespace jx::codegen
