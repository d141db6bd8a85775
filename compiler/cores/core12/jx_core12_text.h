// Instruction text of 12-bit program words for the list file (`DecodeMachineWord12`) and the
// register operand formatter (`FormatRegisterOperand`). In the symbolic listing RAM operands
// show the function, scratch or variable they name and the special registers their names;
// addresses that are neither show as two hexadecimal digits.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "compiler/codegen/isa/jx_disasm.h"
#include "compiler/codegen/isa/jx_machine_record.h"

namespace jx::core12 {

struct TextContext {
  const codegen::ListingNames* names = nullptr;  // null: names are never shown
  // The RAM-map entry of ADDRESS is usable RAM.
  std::function<bool(uint16_t address)> is_usable_ram;
  uint16_t scratch_address = 0;
  uint8_t scratch_size = 0;
};

// Bit numbers of FormatRegisterOperand beyond 0..7.
enum : uint8_t { kNoBit = 8, kCallTarget = 9 };

class InstructionText12 {
 public:
  explicit InstructionText12(TextContext context = {}) : context_(std::move(context)) {}

  void SetSymbolic(bool on) { symbolic_ = on; }
  bool Symbolic() const { return symbolic_; }

  // `DecodeMachineWord12`.
  std::string DecodeMachineWord12(uint16_t word, const codegen::MACHINE_RECORD& record) const;
  // `FormatRegisterOperand`.
  std::string FormatRegisterOperand(uint16_t address, const codegen::MACHINE_RECORD& record,
                                    uint8_t bit_number) const;

 private:
  std::string AddressText(uint16_t address, const codegen::MACHINE_RECORD& record) const;

  TextContext context_;
  bool symbolic_ = false;
};

// `HexDigit`.
char HexDigit(unsigned n);

}  // namespace jx::core12
