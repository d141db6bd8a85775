// What the I2C directive, routines and built-ins share: the bus's line operations and bit
// delays, written through the code writer for the core the library generates for.
#pragma once

#include <cstdint>

#include "compiler/builtins/services/jx_builtin_library.h"
#include "compiler/builtins/writer/jx_code_writer.h"

namespace jx::builtins::i2c {

inline I2cOptions& Options(BuiltinLibrary& lib) { return lib.Use().i2c; }

// The line operations of the last directive's bus on one code list.
class Bus {
 public:
  Bus(BuiltinLibrary& lib, CodeWriter& w) : lib_(lib), w_(w), o_(Options(lib)) {}

  // A line up (released to its pull-up, or the latch set without FLOAT_HIGH) or down.
  void Line(uint16_t pin, bool high);
  void SclUp() { Line(o_.scl_pin, true); }
  void SclDown() { Line(o_.scl_pin, false); }
  void SdaUp() { Line(o_.sda_pin, true); }
  void SdaDown() { Line(o_.sda_pin, false); }
  // Instructions one line change takes.
  uint32_t LineInstructions(uint16_t pin, bool high);
  // BCF on the latch bit of PIN.
  void ClearLatch(uint16_t pin);
  // While a slave holds SCL low, wait (with clock stretching).
  void Stretch();
  // Half a bus clock period less the instructions around it: KIND 'H' or 'L'.
  void BitDelay(char kind);

 private:
  BuiltinLibrary& lib_;
  CodeWriter& w_;
  const I2cOptions& o_;
};

// Sets the port library's I2C code flag (direction code even for FAST_IO ports) while alive.
class I2cCodeScope {
 public:
  explicit I2cCodeScope(BuiltinLibrary& lib) : ports_(lib.Ports()), saved_(ports_.i2c_code) {
    ports_.i2c_code = true;
  }
  ~I2cCodeScope() { ports_.i2c_code = saved_; }

 private:
  PortIo& ports_;
  bool saved_;
};

// "@I2C_BUSCOL": the bus-collision status of a multi-master bus (declared on first use).
uint16_t BusCollisionVariable(BuiltinLibrary& lib);

// Generators of the routines of the last directive.
void MakeI2cWriteRoutine(BuiltinLibrary& lib, uint16_t line);
void MakeI2cReadRoutine(BuiltinLibrary& lib, uint16_t line);
void MakeI2cSlaveWriteRoutine(BuiltinLibrary& lib, uint16_t line);
void MakeI2cSlaveReadRoutine(BuiltinLibrary& lib, uint16_t line);
void MakeI2cWriteHwRoutine(BuiltinLibrary& lib, uint16_t line);
void MakeI2cReadHwRoutine(BuiltinLibrary& lib, uint16_t line);

}  // namespace jx::builtins::i2c
