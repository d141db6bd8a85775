// Instruction text of 14-bit program words for the list file (`FormatInstructionText`), with the
// operand and register formatters. Words are taken apart by the shared 14-bit opcode rows; in
// the symbolic listing registers are named from the core's register-name table and RAM
// operands by the variables they hold.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "compiler/codegen/isa/jx_disasm.h"
#include "compiler/codegen/isa/jx_machine_record.h"

namespace jx::core14 {

// What the formatters need to know of the compile.
struct TextContext {
  const codegen::ListingNames* names = nullptr;  // null: names are never shown
  // `IsGeneralPurposeRam`: the RAM-map entry of ADDRESS is free RAM.
  std::function<bool(uint16_t address)> is_general_purpose_ram;
  uint16_t scratch_address = 0;
  uint8_t scratch_size = 0;
};

// Operand classes of FormatOperandText: 0..7 a register bit, 8 a register, 9 a literal, 10 a
// program address.
enum : uint16_t { kClassRegister = 8, kClassLiteral = 9, kClassAddress = 10 };

class InstructionText {
 public:
  explicit InstructionText(TextContext context = {}) : context_(std::move(context)) {}

  // The symbolic listing switch (list format 3).
  void SetSymbolic(bool on) { symbolic_ = on; }
  bool Symbolic() const { return symbolic_; }

  std::string FormatInstructionText(uint16_t word, const codegen::MACHINE_RECORD& record) const;
  std::string FormatOperandText(uint16_t value, uint16_t operand_class,
                                const codegen::MACHINE_RECORD& record) const;
  std::string FormatRegisterText(uint16_t address, const codegen::MACHINE_RECORD& record,
                                 uint8_t bit_number) const;

  // The register-name table's name of the 7-bit register field in BANK; empty for an empty
  // cell and for banks the table has no column for.
  static std::string RegisterName(uint16_t field, uint16_t bank);

 private:
  TextContext context_;
  bool symbolic_ = false;
};

}  // namespace jx::core14
