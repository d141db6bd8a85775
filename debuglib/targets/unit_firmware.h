// The debugger unit's own firmware as a memory image: only program memory, written with the
// unit's ROM commands and verified only while the unit runs its bootloader. Firmware for a
// 16-bit-core unit keeps file addresses as device addresses; otherwise device addresses are half
// the file addresses.
#pragma once

#include "debuglib/targets/device_object.h"

namespace jx::dbg {

class TFTAVICD : public TFPIC {
 public:
  // Erase blocks of the unit's ROM: 64 addresses each; at most 255 per erase command.
  static constexpr int kEraseBlockSpan = 0x3FC0 / 255;

  explicit TFTAVICD(TTargetEnvironment& env) : TFPIC(env) {}

  void SetWordMode(bool value) { Pic18Layout = value; }
  bool VerifiesAfterWrite() override { return false; }
  bool StoreFileRecord(const memdata& block, const hex::THEXLoader* loader) override;
  memdata ReadProgramBlock(int address, int count) override { return Cmd().CmdReadICDROM(address, count); }
  void ProgramImage(const TDbgProgressCallback& progress, bool cancel_allowed, bool verify_cancel_allowed,
                    int write_from, int write_to, int verify_from, int verify_to, bool erase_flag) override;
  int FileToDeviceAddress(int address) override {
    return Pic18Layout ? address : static_cast<int>(static_cast<uint32_t>(address) >> 1);
  }

  bool Pic18Layout = false;
};

}  // namespace jx::dbg
