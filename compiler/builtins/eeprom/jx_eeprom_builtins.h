// Built-ins of the data EEPROM, the program memory (read, write, erase; external program memory
// of the PIC18 parts that have it) and the configuration words: read_eeprom, write_eeprom,
// read_program_eeprom, write_program_eeprom, erase_program_eeprom, read_program_memory,
// read_external_memory, write_program_memory, write_external_memory, setup_external_memory and
// write_configuration_memory. The unlock-and-write step ("FLASHWR") and the loading of a write
// block with its present contents ("FLASHLOAD") are library routines, made once per compile.
#pragma once

#include "compiler/builtins/services/jx_builtin_library.h"

namespace jx::builtins {

void BuiltinReadEeprom(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinWriteEeprom(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinReadProgramEeprom(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinWriteProgramEeprom(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinEraseProgramEeprom(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinReadProgramMemory(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinWriteProgramMemory(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinWriteExternalMemory(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinSetupExternalMemory(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinWriteConfigurationMemory(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);

// The library routines (name ids); each is generated on its first use in a compile.
uint16_t MakeFlashLoadRoutine(BuiltinLibrary& lib);
uint16_t MakeFlashWriteRoutine(BuiltinLibrary& lib);

}  // namespace jx::builtins
