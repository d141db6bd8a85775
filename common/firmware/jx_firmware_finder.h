// The debugger unit's firmware files: which files count as firmware, what they describe, which
// unit and target families they are for, and which is the newest for a unit.
//
// Hardware codes (the unit's revision byte, top three bits unless the unit runs version-2
// firmware): 0 and 128 ICDK, 2 KORVO, 32 ICDK-20, 64 ICDV, 96/97/99 ICDV-40, 160/163 ICDK-40.
// Firmware files:
//  - current firmware: a HEX file whose comment header holds FIRMWARE_MAJOR, FIRMWARE_MINOR,
//    FIRMWARE_TYPES (hardware codes in hexadecimal) and TARGET_TYPES (masks: 1 PIC16, 2 PIC18,
//    4 dsPIC);
//  - legacy firmware by name without that header: tavicd.hex, tavicd20.hex, tavicd40.hex;
//  - the other maker's debugger firmware "mpl876.hex";
//  - ".fw" archives whose ".HEX" members are any of these.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/firmware/jx_fw_archive.h"

namespace jx {

// Target-family bits of a firmware header's TARGET_TYPES.
constexpr uint16_t kFirmwareTargetPic16 = 1, kFirmwareTargetPic18 = 2, kFirmwareTargetDsPic = 4;
// Target-family bits the debugger library reports for the unit's firmware.
constexpr uint8_t kSupportedPic16 = 0x02, kSupportedPic18 = 0x04, kSupportedDsPic = 0x10;

struct TFirmwareInfo {
  bool IsMakerFirmware = false;
  std::string Version;      // major "." minor, or "MPL"
  std::string Description;
  uint16_t TargetMask = 0;
  std::string TypesText;    // the FIRMWARE_TYPES list
  bool IsLegacy = false;    // a firmware known by its name (no header)
};

// "ICDK or ICDV" for the codes of a comma-separated hexadecimal list.
std::string IcdTypesText(const std::string& list);
// "PIC16, PIC18" for a TARGET_TYPES mask.
std::string FirmwareTargetsText(uint16_t mask);
// " for PIC16 PIC18" for the library's supported-target bits; empty when none is set.
std::string SupportedTargetsText(uint8_t bits);
// The major and minor number of a "major.minor" text of hexadecimal numbers (0 for missing parts).
void SplitVersion(const std::string& version, int64_t& major, int64_t& minor);

class TFirmwareFinder {
 public:
  // COMPILER_DIR: the folder the firmware files are found in; ARCHIVES: serves archive members.
  TFirmwareFinder(std::string compiler_dir, TFWArchiveAccess& archives)
      : compiler_dir_(std::move(compiler_dir)), archives_(archives) {}

  // Appends FOLDER's "*.hex" files, then every ".HEX" member of its "*.fw" archives as
  // "<folder><archive>|<member>". Names sorted within each kind.
  void ScanFirmwareFiles(const std::string& folder, std::vector<std::string>& list) const;
  // The firmware files of the compiler folder whose description begins with "TAV".
  void ListFirmwareFiles(std::vector<std::string>& list);
  // What a file (a path or a member reference) is; files of no kind leave INFO as given.
  void ReadFirmwareInfo(const std::string& file, TFirmwareInfo& info);
  TFirmwareInfo ReadFirmwareInfo(const std::string& file) {
    TFirmwareInfo info;
    ReadFirmwareInfo(file, info);
    return info;
  }
  std::string DescribeFirmwareFile(const std::string& file);
  // The maker's firmware for unit CODE whose target mask lies within MASK, in folder order.
  void CompatibleFiles(int code, uint16_t mask, std::vector<std::string>& list);
  // The newest of them (the first of equal versions); empty when none.
  std::string NewestCompatible(int code, uint16_t mask);
  // Whether that file is newer than VERSION ("major.minor", hexadecimal).
  bool IsNewerAvailable(int code, uint16_t mask, const std::string& version);
  // The newest compatible file per target family, in family order.
  void LatestPerTarget(int code, std::vector<std::string>& list);
  // Whether FILE may go into unit CODE with targets within MASK.
  bool IsFileForUnit(const std::string& file, int code, bool keep_full_revision, uint16_t mask);

 private:
  // The header's major and minor (0 when absent, -1 when unreadable).
  void ReadVersion(const std::string& file, int64_t& major, int64_t& minor);

  std::string compiler_dir_;
  TFWArchiveAccess& archives_;
};

// The version part of the unit's firmware text, the library's "ICD F/W" option: behind "KORVO "
// for a production programmer (K as the fifth character: "TAV KORVO 1.02" gives "1.02"), else
// without the maker's prefix and its blank ("TAV 2.15" gives "2.15"); blanks around it dropped.
std::string FirmwareVersionText(const std::string& firmware_text);

// Version rules.
// "tavicd.hex", "tavicd20.hex", "tavicd40.hex" for a revision; empty for 255 and other codes.
std::string LegacyFirmwareFileName(int revision, bool keep_full_revision);
bool IsLegacyFileForRevision(int revision, const std::string& file, bool keep_full_revision);
inline bool IsRevisionReadable(int revision) { return revision < 192 || revision > 255; }
inline bool IsOldSerialUnit(int revision) { return revision < 32; }
// The other maker's firmware file for an old serial unit: the file named in the settings file
// [ICD Paths] "MPLAB Firmware" when it exists, else empty (nothing to look up on this system).
std::string GetMplabFirmwarePath(int revision, const std::string& ini_file);
inline bool IsMplabFirmwareAvailable(const std::string& ini_file) {
  return !GetMplabFirmwarePath(0, ini_file).empty();
}
// MESSAGE is empty when FILE may be sent to the unit; with ASK_ONLY it is a Yes/No question.
void CheckFirmwareCompatibility(TFirmwareFinder& finder, int revision, const std::string& file,
                                bool keep_full_revision, bool connected_to_mc_firmware, std::string& message,
                                bool& ask_only);

}  // namespace jx
