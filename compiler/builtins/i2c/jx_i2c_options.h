// The state of #USE I2C: the options of the last directive and its routines.
#pragma once

#include <cstdint>

namespace jx::builtins {

struct I2cOptions {
  bool master = true;
  bool restart_wdt = false;
  uint16_t slave_address = 0;
  bool hardware_ssp = false;
  bool multi_master = false;
  bool float_high = true;
  bool smbus = false;
  uint16_t scl_pin = 40;
  uint16_t sda_pin = 41;
  bool clock_stretch = true;
  uint32_t speed = 100000;
  bool started = false;
  // SSPCON1, SSPCON2, SSPSTAT, SSPBUF, SSPADD of the SSP unit in use.
  uint16_t sspcon1 = 0, sspcon2 = 0, sspstat = 0, sspbuf = 0, sspadd = 0;
  uint16_t write_routine = 0;  // name ids of the last directive's routines
  uint16_t read_routine = 0;
  // Per compile: the "@I2C_BUSCOL" byte (identifier; 0 not declared).
  uint16_t buscol_var = 0;
  // #DEVICE directives seen in this compile (routine keys of a later device differ).
  uint16_t device_serial = 0;

  // The options of a fresh #USE I2C.
  void Defaults() {
    const uint16_t buscol = buscol_var, device = device_serial;
    *this = I2cOptions{};
    buscol_var = buscol;
    device_serial = device;
  }
  void ResetForDevice() {
    Defaults();
    ++device_serial;
  }
  void ResetForCompile() { *this = I2cOptions{}; }
};

}  // namespace jx::builtins
