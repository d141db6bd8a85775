// The serial stream table of #USE RS232: one entry per declared stream, the stream the serial
// built-ins and printf work on, and the STDIN/STDOUT/STDERR designations.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace jx::builtins {

// A routine name id that names no routine.
inline constexpr uint16_t kNoRoutine = 0xFFFF;
// The transmit "routine" of a hardware stream that is sent inline: a character for it is
// written to the UART's transmit register where it is printed.
inline constexpr uint16_t kInlinePutc = 0xFFFE;

struct Rs232Stream {
  uint16_t putc_routine = kNoRoutine;
  uint16_t getc_routine = kNoRoutine;
  bool hardware = false;
  bool mbus5 = false;
  bool hw_getc_made = false;
  bool hw_putc_made = false;
  bool multi_master = false;
  bool collision_check = false;
  bool long_data = false;
  bool disable_ints = false;
  uint32_t baud = 9600;
  uint16_t xmit_pin = 0;
  uint16_t rcv_pin = 0;
  uint16_t return_pin = 0;
  bool restart_wdt = false;
  bool not_inverted = true;
  char parity = 'N';
  uint8_t bits = 8;
  uint16_t enable_pin = 0xFFFF;  // none
  bool errors = false;
  bool float_high = false;
  bool debugger = false;
  bool brgh1_ok = true;
  bool sample_early = false;
  bool force_sw = false;
  bool named = false;           // STREAM= was given
  std::string stream_key;       // decimal baud, transmit pin and receive pin joined by "_"
  uint16_t rcsta = 0, txreg = 0, rcreg = 0, txsta = 0, spbrg = 0;
  uint16_t rda_flag_bit = 0, tbe_flag_bit = 0;
  uint16_t baud_ctl = 0;
  std::string interrupt_name;   // "RDA" or "RDA2"
  // The number the stream's routines are named with: the stream number for the first device
  // of a compile, rising on through the compile, so routines of an earlier device's streams
  // are never taken for this one's.
  uint16_t serial = 0;

  bool HasPins() const { return xmit_pin != 0 || rcv_pin != 0; }
  bool NineBitFrame() const { return bits == 9 || (bits == 8 && parity != 'N'); }
  // The transmit routine is expanded inline (a hardware stream without a generated routine).
  bool InlinePutc() const { return hardware && !hw_putc_made; }
  bool InlineGetc() const { return hardware && !hw_getc_made; }
};

struct StreamTable {
  static constexpr uint8_t kMaxStreams = 80;

  std::array<Rs232Stream, kMaxStreams + 1> streams{};  // 1..80
  uint8_t count = 0;
  uint8_t current = 0;
  uint8_t stdin_stream = 0;
  uint8_t stdout_stream = 0;
  uint8_t stderr_stream = 0;
  // Per compile: the next stream serial, the shared variables (identifiers; 0 not declared).
  uint16_t next_serial = 1;
  uint16_t rs232_errors_var = 0;
  uint16_t mbus_error_var = 0;
  uint16_t delay_counter_var = 0;  // the 12-bit core's delay-loop counter of the software routines

  Rs232Stream& Current() { return streams[current]; }
  const Rs232Stream& Current() const { return streams[current]; }

  void ResetForDevice() {
    count = current = stdin_stream = stdout_stream = stderr_stream = 0;
  }
  void ResetForCompile() {
    ResetForDevice();
    next_serial = 1;
    rs232_errors_var = mbus_error_var = delay_counter_var = 0;
  }
};

}  // namespace jx::builtins
