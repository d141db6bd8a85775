/*
 * Keeps a direction mode for each port and turns requests to make a pin or port an input or output
 * into instructions. A directive can fix the mode through ParseUsePortIo; otherwise ChooseMode
 * picks the default when the first direction code is made. The mode then decides between a shadow
 * byte copied to the direction register, single-bit changes in that register, a fixed value, or no
 * code. While i2c_code is set, it overrides the fast and fixed modes. Reset drops the choices.
 */
#include "compiler/builtins/services/jx_port_io.h"

#include "compiler/builtins/services/jx_builtin_library.h"
#include "compiler/builtins/services/jx_option_scanner.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;

namespace {

// "Don't RMW on TRISC".
constexpr int kErratumTrisC = 1;

}  // namespace

// Maps '@' to 0, 'A' to 1 and so on up to 'K' at 11. A letter outside that range, such as 'Z',
// shares slot 0 with '@', so callers must sort those out before they change a port's state.
size_t PortIo::Index(char letter) {
  if (letter < '@' || letter > 'K') return 0;
  return static_cast<size_t>(letter - '@');
}

void PortIo::Reset() {
  ports_.fill(PortState{});
  i2c_code = false;
}

// Bit 15 is masked off first, so a level-only pin finds the same port: 0x0035 and 0x8035 both give
// register 6, with bit 5 left in the low three bits.
char PortIo::LetterOfPin(uint16_t pin) const {
  const uint16_t reg = static_cast<uint16_t>((pin & 0x7FFF) / 8);
  if (reg == kPortZRegister && !lib_.Core().pic18) return 'Z';
  return lib_.Model().PortLetterOfAddress(reg);
}

uint8_t PortIo::DefaultMode(char letter) {
  // BSF and BCF read the whole register and write it back, which the erratum rules out for port C;
  // such a port is written as a whole byte from its shadow.
  const DeviceModel& model = lib_.Model();
  if (model.IsFamily14Or16() && !(letter == 'C' && model.DeviceHasErratum(kErratumTrisC)))
    return kModeTrisBits;
  return kModeShadow;
}

void PortIo::ChooseMode(char letter) {
  if (letter == '@' || letter == 'Z') return;
  PortState& port = ports_[Index(letter)];
  // A mode set by a directive or by earlier direction code stays; this makes the default a
  // one-time choice.
  if (port.mode != kModeNotChosen) return;
  port.mode = DefaultMode(letter);
  if (port.mode == kModeShadow) ShadowVar(letter);
}

uint16_t PortIo::ShadowVar(char letter) {
  PortState& port = ports_[Index(letter)];
  if (port.shadow_var != 0) return port.shadow_var;
  const uint16_t name = lib_.InternName(std::string("@TRIS_") + letter);
  // A second #DEVICE forgets the shadow bytes, but the variable declared before stays.
  uint16_t id = lib_.Context().ids.FindGlobalIdentifier(name);
  // Without the hook the identifier stays 0, which also means "not known", so the next call
  // searches again.
  if (id == 0 && lib_.Hooks().declare_internal_variable)
    id = lib_.Hooks().declare_internal_variable(name, 255, kTypeByte);
  port.shadow_var = id;
  return id;
}

bool PortIo::ByTrisInstruction(char letter) const {
  return (letter == 'A' || letter == 'B' || letter == 'C') && !lib_.Model().DeviceHasTris();
}

// Copies W to the port's direction latch, so the caller must have loaded the direction byte into
// W. The operand is the port's own address, not a direction register's.
void PortIo::EmitTrisInstruction(EXPR_RECORD& code, char letter) {
  // The 16-bit core has no TRIS instruction (and no part of it lacks direction registers).
  if (lib_.Core().in.tris == kNoInstr) return;
  EmitInstr(code, lib_.Core().in.tris, kOpConst, lib_.Model().PortAddressOfLetter(letter), 0);
}

void PortIo::EmitWriteTris(EXPR_RECORD& code, char letter) {
  if (ByTrisInstruction(letter)) EmitTrisInstruction(code, letter);
  else EmitInstr(code, lib_.Core().in.movwf, kOpAddr, lib_.Model().TrisAddressOfLetter(letter), 0);
}

void PortIo::SetPinDirection(EXPR_RECORD& code, uint16_t pin, bool input) {
  const LibraryCore& core = lib_.Core();
  const char letter = LetterOfPin(pin);
  const uint16_t b = pin & 7;
  // A direction bit of 1 means input, hence set for input and clear for output.
  const uint8_t set_or_clear = input ? core.in.bsf : core.in.bcf;
  if (letter == 'Z') {
    // Bit instructions carry the bit number as 128 + b in the last operand, so bit 5 is passed as
    // 133.
    EmitInstr(code, set_or_clear, kOpAddr, kPortZRegister, 128 + b);
    return;
  }
  if (letter == '@') return;
  ChooseMode(letter);
  const uint8_t mode = Mode(letter);
  const bool family_14_or_16 = lib_.Model().IsFamily14Or16();
  const uint16_t tris = lib_.Model().TrisAddressOfLetter(letter);
  // The order of these tests matters: with i2c_code set, a fast or fixed port takes the shadow
  // path here or, on the 14-bit and 16-bit families, the single-bit path below, and does not reach
  // the fixed branch.
  if (mode == kModeShadow || (i2c_code && !family_14_or_16)) {
    const uint16_t shadow = ShadowVar(letter);
    // The shadow changes first and is then written out whole through W, so the other seven pins
    // keep the direction recorded there.
    EmitInstr(code, set_or_clear, kOpVar, shadow, 128 + b);
    EmitInstr(code, core.in.movf_w, kOpVar, shadow, 0);
    EmitWriteTris(code, letter);
  } else if (mode == kModeTrisBits || i2c_code) {
    EmitInstr(code, set_or_clear, kOpAddr, tris, 128 + b);
  } else if (mode == kModeFixed) {
    // The requested direction is ignored: the whole fixed byte is written again, whichever way the
    // pin was asked to go. Fast mode matches none of the branches and gets no code.
    EmitInstr(code, core.in.movlw, kOpConst, FixedTris(letter), 0);
    EmitWriteTris(code, letter);
  }
}

void PortIo::SetPortDirection(EXPR_RECORD& code, uint16_t port_address, uint8_t tris_value) {
  const LibraryCore& core = lib_.Core();
  const DeviceModel& model = lib_.Model();
  const char letter = model.PortLetterOfAddress(port_address);
  if (letter == '@') return;
  ChooseMode(letter);
  const uint8_t mode = Mode(letter);
  const bool family_14_or_16 = model.IsFamily14Or16();
  const OPERAND tris = NewOpAddr8(model.TrisAddressOfLetter(letter));
  if (mode == kModeShadow || (i2c_code && !family_14_or_16)) {
    const uint16_t shadow = ShadowVar(letter);
    // The shadow takes the full byte even for port E below, where just three bits reach the
    // register.
    EmitMove(code, NewOpVarTyped(shadow, kTypeByte), NewOpConst8(tris_value));
    if (ByTrisInstruction(letter)) {
      EmitInstr(code, core.in.movf_w, kOpVar, shadow, 0);
      EmitTrisInstruction(code, letter);
    } else if (letter == 'E' && model.DeviceHasPsp()) {
      // The upper bits of TRISE control the parallel slave port.
      for (uint16_t b = 0; b < 3; ++b)
        EmitInstr(code, (tris_value >> b & 1) ? core.in.bsf : core.in.bcf, kOpAddr, core.reg.trise,
                  128 + b);
    } else {
      EmitMove(code, tris, NewOpConst8(tris_value));
    }
  } else if (mode == kModeTrisBits || i2c_code) {
    EmitMove(code, tris, NewOpConst8(tris_value));
  } else if (mode == kModeFixed) {
    if (ByTrisInstruction(letter)) {
      // Tested before the load, so that W is not overwritten when no TRIS instruction would
      // follow.
      if (core.in.tris != kNoInstr) {
        EmitInstr(code, core.in.movlw, kOpConst, FixedTris(letter), 0);
        EmitTrisInstruction(code, letter);
      }
    } else {
      EmitMove(code, tris, NewOpConst8(FixedTris(letter)));
    }
  }
}

void PortIo::EmitSkipIfPinInput(EXPR_RECORD& code, uint16_t pin) {
  const char letter = LetterOfPin(pin);
  const uint16_t b = pin & 7;
  // The mode must be settled before it is read, because it decides whether the direction is tested
  // in the shadow byte or in the register. BTFSS skips on a set bit, and a set bit is an input.
  ChooseMode(letter);
  if (letter != '@' && letter != 'Z' &&
      (Mode(letter) == kModeShadow || (i2c_code && !lib_.Model().IsFamily14Or16()))) {
    EmitInstr(code, lib_.Core().in.btfss, kOpVar, ShadowVar(letter), 128 + b);
    return;
  }
  EmitInstr(code, lib_.Core().in.btfss, kOpAddr, lib_.Model().TrisAddressOfLetter(letter), 128 + b);
}

void PortIo::EmitOutputLevel(EXPR_RECORD& code, uint16_t pin, bool high) {
  if (!(pin & kPinLevelOnly)) SetPinDirection(code, pin, false);
  // The flag has served its purpose above and must go before the pin is used as an address. The
  // latch comes back as a bit address too, so it is split into register (/ 8) and bit (% 8).
  pin &= static_cast<uint16_t>(~kPinLevelOnly);
  const uint32_t latch = lib_.Model().LatBitOfPin(pin);
  EmitInstr(code, high ? lib_.Core().in.bsf : lib_.Core().in.bcf, kOpAddr,
            static_cast<uint16_t>(latch / 8), static_cast<uint16_t>(128 + latch % 8));
}

// ---- FIXED_IO, STANDARD_IO, FAST_IO ----------------------------------------------------------

void PortIo::ParseUsePortIo(std::string& text, const std::string& library) {
  const DeviceModel& model = lib_.Model();
  auto port_exists = [&model](char letter) {
    const uint16_t address = model.PortAddressOfLetter(letter);
    return address != 0 && model.PortPinExists(address, 0);
  };
  auto not_a_port = [](const std::string& word) {
    return jx::fe::Ecerror(kErrOptionInvalid, "Not a valid port: " + word);
  };
  char delimiter = 0;
  std::string name;
  if (library == "FIXED_IO") {
    NextOptionWord(text, "=", delimiter, name);
    const char letter = name.empty() ? ' ' : name[0];
    // Nine characters are the port letter plus the eight of "_OUTPUTS".
    if (name.size() != 9 || name.substr(1) != "_OUTPUTS" || !port_exists(letter))
      throw not_a_port(name);
    PortState& port = ports_[Index(letter)];
    // Starts with all pins as inputs; each listed pin then clears its bit. Listing bits 0 and 3
    // gives 255 & 254 & 247 = 246.
    port.fixed_tris = 255;
    port.mode = kModeFixed;
    if (!text.empty() && text[0] == ')') text.erase(0, 1);
    while (!text.empty()) {
      const uint32_t pin = ParseOptionNumber(text, ",)");
      // A pin must lie in the register of the named port. Register numbers above 0xFFFF are
      // refused before the lookup.
      if (pin / 8 > 0xFFFF || model.PortLetterOfAddress(pin / 8) != letter)
        throw jx::fe::Ecerror(kErrUseRange, "Not a valid pin: " + name);
      port.fixed_tris = static_cast<uint8_t>(port.fixed_tris & (255 - (1 << (pin & 7))));
    }
    // Clears bit 4, which the starting value 255 had set, since the upper bits of TRISE are not
    // pin directions.
    if (letter == 'E') port.fixed_tris &= 0xEF;
    CheckEndOfDirective(text);
    return;
  }
  if (library == "STANDARD_IO") {
    NextOptionWord(text, ")", delimiter, name);
    const char letter = name.empty() ? ' ' : name[0];
    if (!port_exists(letter)) throw not_a_port(name);
    PortState& port = ports_[Index(letter)];
    port.fixed_tris = 255;
    port.mode = DefaultMode(letter);
    if (port.mode == kModeShadow) ShadowVar(letter);
    CheckEndOfDirective(text);
    return;
  }
  // FAST_IO
  NextOptionWord(text, ")", delimiter, name);
  if (name.empty()) name.assign(1, ' ');
  // Puts surplus characters back so that the end check reports them: "BCD" selects port B and then
  // raises the error with "CD".
  if (name.size() > 2) text = name.substr(1) + text;
  const char letter = name[0];
  if (!port_exists(letter)) throw not_a_port(name);
  PortState& port = ports_[Index(letter)];
  port.fixed_tris = 255;
  port.mode = kModeFast;
  CheckEndOfDirective(text);
}

}  // namespace jx::builtins
