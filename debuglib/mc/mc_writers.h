// The MC family's device images: TFMCICD writes the debugger unit's own firmware, TFMCTARGET
// programs a 14-bit target part, both over the MC link's write streams; McDownload is the MC
// body of the download export. The images are the library's device images with the steps that
// touch the link replaced. Their block addresses are word addresses of the unit or the target.
#pragma once

#include <cstdint>
#include <string>

#include "debuglib/protocol/mc_link.h"
#include "debuglib/targets/device_object.h"

namespace jx::dbg {

// Rebuilds LIST into blocks of at most PACKET_BYTES bytes (whole words), joining blocks whose
// word addresses follow each other; a block never spans one of the word addresses of BREAKS.
void RepackWordBlocks(TBlockList& list, int packet_bytes, const std::vector<int32_t>& breaks = {});

class TFMCICD final : public TFPIC {
 public:
  TFMCICD(TTargetEnvironment& env, TMcLink& link) : TFPIC(env), link_(link) {}

  // The firmware's switch code as the HEX file's comment lines give it (word addresses).
  int32_t SwitchCodeStart = 0;
  int32_t SwitchCodeLength = 0;

  bool VerifiesAfterWrite() override { return false; }
  bool StoreFileRecord(const memdata& block, const hex::THEXLoader* loader) override;
  void AfterLoad() override;
  int FileToDeviceAddress(int address) override { return address; }
  // Writes the program blocks into the unit's memory, the switch code last; the EEPROM blocks
  // are never written. Raises EICDException when the file declares no switch code.
  void ProgramImage(const TDbgProgressCallback& progress, bool cancel_allowed, bool verify_cancel_allowed,
                    int write_from, int write_to, int verify_from, int verify_to, bool erase_flag) override;

 private:
  TMcLink& link_;
};

class TFMCTARGET final : public TFPIC {
 public:
  TFMCTARGET(TTargetEnvironment& env, TMcLink& link) : TFPIC(env), link_(link) {}

  bool VerifiesAfterWrite() override { return false; }
  bool StoreFileRecord(const memdata& block, const hex::THEXLoader* loader) override;
  void AfterLoad() override;
  void BeforeProgramWrite(int address, bool erase_flag) override;
  void WriteProgramBlock(const memdata& block) override;
  void WriteEEPROMBlock(const memdata& block) override;
  void EndConfigWrite() override;
  void EndEEPROMWrite() override;
  void BeforeEEPROMWrite(int address, bool erase_flag) override;
  // The programming flow of the device images, with the blocks cut by whole words; the unit is
  // not asked for a packet size (it speaks no packets) and nothing is verified.
  void ProgramImage(const TDbgProgressCallback& progress, bool cancel_allowed, bool verify_cancel_allowed,
                    int write_from, int write_to, int verify_from, int verify_to, bool erase_flag) override;

 private:
  TMcLink& link_;
};

// Programs FILE_NAME (Intel HEX) into the target of an MC unit: program memory and data EEPROM,
// the program stream closed at the end. OPTION becomes 0 once the file loaded. False with ERROR
// on a load failure or a failure of the link.
bool McDownload(TMcLink& link, TTargetEnvironment& env, const std::string& file_name, uint8_t& option,
                const TDbgProgressCallback& progress, std::string& error);

}  // namespace jx::dbg
