/*
 * Turns the records of a firmware file into blocks of unit ROM and writes them with the unit's own
 * ROM commands. StoreFileRecord filters records as the file loads, so Pic18Layout must be set
 * before loading. ProgramImage then takes one of two paths: with the loader running it erases,
 * writes and reads back; otherwise it brackets the writes with the start and finish of a firmware
 * reload and does no comparison.
 */
#include "debuglib/targets/unit_firmware.h"

#include <cmath>
#include <cstdio>

namespace jx::dbg {

// The limits are file addresses, tested before any halving. A record outside them is dropped
// silently, and the result is still true.
bool TFTAVICD::StoreFileRecord(const memdata& block, const hex::THEXLoader*) {
  if (Pic18Layout) {
    if (block.Address != 0x300000 && block.Address < 0xF00000) ProgramBlocks.push_back({block.Address, block.Data});
  } else if (block.Address != 0x400E && block.Address < 0x4200) {
    ProgramBlocks.push_back({block.Address, block.Data});
  }
  return true;
}

void TFTAVICD::ProgramImage(const TDbgProgressCallback& progress, bool cancel_allowed, bool verify_cancel_allowed,
                            int write_from, int write_to, int verify_from, int, bool) {
  // Erasing counts one 64-address erase block per stored block, so repacking must come before the
  // count is taken.
  RepackBlocks(64);
  ToDeviceAddresses();
  const int total = ProgramImageSize() + EEPROMImageSize();
  // Percent per byte. With 1000 bytes and a write range of 0 to 50, 500 bytes done report 25. The
  // verify pass reuses this ratio, starting from verify_from.
  const double ratio = total == 0 ? 0.0 : static_cast<double>(write_to - write_from) / total;
  if (ProgramBlocks.empty()) return;
  TIcdCommands& cmd = Cmd();
  TCommHolder& holder = cmd.Link().Holder();
  const bool loader_runs = holder.StartedFromBootloader || holder.IsKorvo;
  int done = 0;
  auto report = [&](const std::string& caption, int from, bool allowed) {
    if (!progress) return true;
    const int percent = static_cast<int>(std::nearbyint(done * ratio + from));
    // A false answer from the callback counts as a cancel only while cancelling is allowed.
    return progress(percent, allowed ? 1 : 0, caption.substr(0, 255)) || !allowed;
  };
  // This report comes before any command, so a cancel here leaves the ROM as it was.
  if (!report("Update Firmware", write_from, cancel_allowed)) throw EICDMemoryWriteFailed("Canceled by the user");
  if (!loader_runs) cmd.CmdStartFirmwareReload(1000);
  if (loader_runs) {
    const int first = ProgramBlocks.front().Address;
    const int count = static_cast<int>(ProgramBlocks.size());
    if (count <= 255) {
      cmd.CmdEraseICDROM(first, count);
    } else {
      cmd.CmdEraseICDROM(first, 255);
      // 0x3FC0 is 255 blocks of 64 addresses. For 300 blocks the first command erases 255 and this
      // one the other 45.
      cmd.CmdEraseICDROM(first + 0x3FC0, (count - 255) & 0xFF);
    }
  }
  for (const StoredMem& block : ProgramBlocks) {
    cmd.CmdWriteICDROM(ToMemData(block));
    done += static_cast<int>(block.Data.size());
    if (!report("Update Firmware", write_from, cancel_allowed)) throw EICDMemoryWriteFailed("Canceled by the user");
  }
  if (!loader_runs) {
    cmd.CmdFinishFirmwareReload();
    return;
  }
  done = 0;
  // A firmware that does not read back as written is a failed update, whatever else follows.
  int first_difference = -1;
  for (const StoredMem& block : ProgramBlocks) {
    const memdata expected = ToMemData(block);
    memdata actual;
    // A short answer ends the pass at once, while a wrong value is only noted, so the remaining
    // blocks are still compared.
    if (!ReadBackProgramBlock(expected, actual)) {
      if (actual.Data.size() != expected.Data.size())
        throw EICDMemoryVerifyFailed("The ICD did not return the request amount of data");
      if (first_difference < 0) first_difference = expected.Address;
    }
    done += static_cast<int>(block.Data.size());
    // Cancelling the verification only leaves the loop; a difference already found is still raised
    // below.
    if (!report("Verify Firmware: " + ImageName, verify_from, verify_cancel_allowed)) break;
  }
  if (first_difference >= 0) {
    char text[80];
    std::snprintf(text, sizeof text, "The firmware did not verify in the block at 0x%X", first_difference);
    throw EICDMemoryVerifyFailed(text);
  }
}

}  // namespace jx::dbg
