// What the float routines need of the core they are generated for: the registers they name
// (STATUS with its carry, digit-carry and zero bits, the pointer register and its indirect
// operand, the multiplier's product) and the core's instruction ids.
//
// The routines are written with the 16-bit core's instruction ids (jx_pic18_ids.h); a core
// maps each one to its own id (RLCF becomes RLF on the 14-bit core). The 14-bit core has no
// hardware multiplier and no post-decrementing indirect register: its build takes the
// shift-and-add multiply routine and steps the pointer register with DECF.
#pragma once

#include <array>
#include <cstdint>

namespace jx::builtins {

struct FloatCore {
  uint16_t status = 0;
  uint8_t carry_bit = 0, digit_carry_bit = 1, zero_bit = 2;
  uint16_t pointer_low = 0;    // FSR0L / FSR
  uint16_t pointer_type = 0;   // the type a data address is loaded into it with
  uint16_t indirect = 0;       // INDF0 / INDF
  uint16_t post_decrement = 0; // POSTDEC0; 0 when the core has none
  uint16_t product_low = 0, product_high = 0;  // PRODL, PRODH; 0 without a multiplier
  bool hardware_multiplier = false;
  // The core's id of each 16-bit-core id the routines use (0xFF: not available).
  std::array<uint8_t, 128> ids{};

  uint8_t Id(uint8_t pic18_id) const { return ids[pic18_id & 0x7F]; }

  // The 16-bit core (JXH).
  static FloatCore Core16();
  // The 14-bit core (JXM): the instruction numbers of its build's instruction table, STATUS at
  // 0x03, FSR at 0x04 and INDF at 0x00.
  static FloatCore Core14();
};

}  // namespace jx::builtins
