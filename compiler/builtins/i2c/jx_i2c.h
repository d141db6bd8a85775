// #USE I2C and the I2C built-ins. The directive configures the bus: master or slave, its pins
// and speed, and whether the part's SSP module or bit-banged software drives it. It generates
// the routines that write and read one byte ("@I2C_WRITE_<key>", "@I2C_READ_<key>" in software,
// "@I2C_WRITEU_<key>", "@I2C_READU_<key>" on the SSP) and the SSP's start-up code; the built-ins
// I2C_START, I2C_STOP, I2C_WRITE, I2C_READ and I2C_POLL work on the last directive's bus.
//
// Write routines take the byte as their parameter and leave the acknowledge status in pseudo
// register 0x1002 (0 acknowledged, 1 not, 2 a bus collision); read routines take the
// acknowledge flag in 0x1001 (non-zero: acknowledge) and leave the byte in 0x1002.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/builtins/services/jx_builtin_library.h"

namespace jx::builtins {

void ParseUseI2c(BuiltinLibrary& lib, std::string& text, uint16_t line);

void BuiltinI2cStart(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t);
void BuiltinI2cStop(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t);
void BuiltinI2cWrite(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t);
void BuiltinI2cRead(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t);
void BuiltinI2cPoll(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t);

}  // namespace jx::builtins
