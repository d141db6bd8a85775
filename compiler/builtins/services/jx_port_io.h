// Port direction modes and the code that sets pin and port directions: the FIXED_IO,
// STANDARD_IO and FAST_IO directives choose per port how (or whether) a built-in that drives a
// pin writes the port's direction register, and the operations here turn "make this pin an
// output" into that code.
//
// Modes: 0 not chosen yet (the first direction code chooses, as STANDARD_IO would), 1 FAST_IO
// (no direction code), 2 FIXED_IO (the direction register is written from the fixed value),
// 3 STANDARD_IO through a shadow byte "@TRIS_<letter>" that mirrors the direction register,
// 4 STANDARD_IO by setting and clearing the direction register's bits.
//
// A pin is a bit address (port register address * 8 + bit); bit 15 set asks EmitOutputHigh and
// EmitOutputLow for the level change only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "compiler/codegen/ir/jx_ir_code.h"

namespace jx::builtins {

class BuiltinLibrary;

enum PortIoMode : uint8_t {
  kModeNotChosen = 0,
  kModeFast = 1,
  kModeFixed = 2,
  kModeShadow = 3,
  kModeTrisBits = 4,
};

// Pin bit 15: the level change only, no direction code.
inline constexpr uint16_t kPinLevelOnly = 0x8000;
// Register of port 'Z', whose direction bits are its own bits.
inline constexpr uint16_t kPortZRegister = 0x90;

class PortIo {
 public:
  explicit PortIo(BuiltinLibrary& lib) : lib_(lib) { Reset(); }

  // At every #DEVICE: no mode chosen, no shadow byte known, every fixed value 255.
  void Reset();

  // FIXED_IO(<x>_OUTPUTS=pin,...), STANDARD_IO(<x>), FAST_IO(<x>); LIBRARY is the directive's
  // name. Raises Ecerror 86 for a port the part lacks, 87 for a pin of another port, 91 for
  // text left over.
  void ParseUsePortIo(std::string& text, const std::string& library);

  void SetPinDirection(ir::EXPR_RECORD& code, uint16_t pin, bool input);
  void SetPinInput(ir::EXPR_RECORD& code, uint16_t pin) { SetPinDirection(code, pin, true); }
  // The direction of a whole port (TRIS_VALUE: 1 bits are inputs).
  void SetPortDirection(ir::EXPR_RECORD& code, uint16_t port_address, uint8_t tris_value);
  // One instruction that skips the next when PIN is an input.
  void EmitSkipIfPinInput(ir::EXPR_RECORD& code, uint16_t pin);
  void EmitOutputHigh(ir::EXPR_RECORD& code, uint16_t pin) { EmitOutputLevel(code, pin, true); }
  void EmitOutputLow(ir::EXPR_RECORD& code, uint16_t pin) { EmitOutputLevel(code, pin, false); }

  uint8_t Mode(char letter) const { return ports_[Index(letter)].mode; }
  void SetMode(char letter, uint8_t mode) { ports_[Index(letter)].mode = mode; }
  uint8_t FixedTris(char letter) const { return ports_[Index(letter)].fixed_tris; }
  bool HasShadow(char letter) const { return ports_[Index(letter)].shadow_var != 0; }
  // The identifier of the port's shadow byte, declared (start-up value 255) when missing.
  uint16_t ShadowVar(char letter);
  // The mode a port's first direction code chooses: bit set/clear on the direction register on
  // the 14-bit and 16-bit cores, except port C on parts that must not read-modify-write TRISC,
  // which (like every port of the other cores) goes through its shadow byte.
  uint8_t DefaultMode(char letter);

  // The part has no direction registers: ports A-C are set with the TRIS instruction.
  bool ByTrisInstruction(char letter) const;

  // Set while the I2C library generates code: direction code is made even for FAST_IO and
  // FIXED_IO ports.
  bool i2c_code = false;

 private:
  struct PortState {
    uint8_t mode = kModeNotChosen;
    uint16_t shadow_var = 0;  // identifier; 0 none
    uint8_t fixed_tris = 255;
  };
  static size_t Index(char letter);
  // The port letter of PIN's register; 'Z' for register 0x90 on the cores that have port Z.
  char LetterOfPin(uint16_t pin) const;
  void ChooseMode(char letter);
  void EmitTrisInstruction(ir::EXPR_RECORD& code, char letter);
  // W to the port's direction register (MOVWF, or the TRIS instruction where the part has no
  // direction registers).
  void EmitWriteTris(ir::EXPR_RECORD& code, char letter);
  void EmitOutputLevel(ir::EXPR_RECORD& code, uint16_t pin, bool high);

  BuiltinLibrary& lib_;
  std::array<PortState, 12> ports_{};  // '@' .. 'K'
};

}  // namespace jx::builtins
