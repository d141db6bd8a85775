// One program word as the code generator emits and places it. The emitters fill these
// records, the page images hold one per program word, and the encoder turns each into its
// 16-bit word.
#pragma once

#include <cstdint>

namespace jx::codegen {

// `MACHINE_RECORD`.
struct MACHINE_RECORD {
  uint8_t InstrId = 113;  // `INSTR_ID`; 113 = empty program word
  uint8_t Bank = 0;       // bank select value in force when emitted
  uint16_t Flags = 0;     // `MACHINE_FLAGS`
  uint16_t Operand = 0;   // file register, bit address (register x 8 + bit), literal or label
  uint16_t Line = 0;      // source line
  uint16_t Extra = 0;     // value taken from a code reference
  uint16_t RegAddr = 0;   // file register the instruction addresses
};

// `MACHINE_FLAGS`.
enum MachineFlag : uint16_t {
  kFlagLabelHere = 0x0001,
  kFlagScratchOperand = 0x0002,
  kFlagVariableOperand = 0x0004,
  kFlagFunctionEntry = 0x0008,
  kFlagFinalJump = 0x0010,
  kFlagCompilerScratch = 0x0020,
  kFlagNoBankDecision = 0x0040,
  kFlagShowAsData = 0x0080,
  kFlagMachineDirective = 0x0100,
  kFlagLabelOperand = 0x0200,
  kFlagFsr0Step = 0x0400,
  kFlagRawData = 0x1000,
  kFlagInlineAsmCall = 0x2000,
};

}  // namespace jx::codegen
