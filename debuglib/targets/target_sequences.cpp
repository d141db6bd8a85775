#include "debuglib/targets/target_sequences.h"

#include <exception>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_replacing_file.h"
#include "common/paths/jx_reading_file.h"
#include "debuglib/protocol/command_utils.h"
#include "debuglib/targets/debug_capable.h"
#include "debuglib/targets/family_pic16.h"

namespace jx::dbg {
namespace {

// Switches the programming voltage off when a sequence ends, however it ends. A link that is
// gone fails this too, with whatever the transport raises (a serial port raises its own
// exception class); nothing may leave the destructor, which often runs while the sequence's own
// failure is on its way to the host.
class VoltageOffOnExit {
 public:
  explicit VoltageOffOnExit(TFPIC& target) : target_(target) {}
  ~VoltageOffOnExit() {
    try {
      target_.EndProgramming();
    } catch (...) {
    }
  }

 private:
  TFPIC& target_;
};

void LoadInto(TGetFileLoader& loaders, TFPIC& target, const std::string& file_name) {
  auto loader = loaders.LoaderForFile(file_name);
  if (!loader) throw EICDException("Unrecognized file format for file: " + file_name);
  std::string err;
  target.LoadFile(loader.get(), err);
  if (!err.empty()) throw EICDException(err);
}

}  // namespace

bool DebugsWhateverTheConfiguration(const std::string& part) {
  static const char* const kParts[] = {"PIC12F675", "PIC12F629", "PIC16F648A", "PIC16F627A", "PIC16F628A",
                                       "PIC16F676", "PIC16F630", "PIC12F635",  "PIC16F636",  "PIC12F683",
                                       "PIC16F716", "PIC16F785", "PIC16F684",  "PIC16F688"};
  for (const char* p : kParts) {
    if (part == p) return true;
  }
  return false;
}

void DownloadToTarget(TGetFileLoader& loaders, TFPIC& target, const std::string& file_name, uint8_t& debug_option,
                      bool erase_flag, const TDbgProgressCallback& progress) {
  VoltageOffOnExit voltage_off(target);
  LoadInto(loaders, target, file_name);
  target.MaskConfigBits();
  if (target.DeviceRecord.U8(devrec::kIcdStyle) != 0 && debug_option != 1) target.DisableDebugFuse();
  if (debug_option == 1 && !DebugsWhateverTheConfiguration(target.GetPartName()))
    debug_option = target.CanDebugWithConfig() ? 1 : 0;
  target.PreserveCalibrationBits();
  target.SaveCalibrationWord();
  auto* debug = dynamic_cast<TDebugCapable*>(&target);
  try {
    if (debug_option != 0 && debug != nullptr) {
      target.ProgramImage(progress, true, true, 0, 50, 51, 98, true);
      const uint8_t family = target.Family();
      if (family == kFamilyPic18 || family == kFamily14Bit)
        debug->WriteDebugExecutive(progress, true, true, 99, 99, 100, 100, family == kFamilyPic18);
      debug_option = 1;
    } else {
      target.Program(progress, true, true, erase_flag);
    }
  } catch (const std::exception&) {
    // A download cancelled (or failed) after its erase leaves the part without the factory's
    // oscillator calibration word unless it goes back now: nothing else keeps it.
    try {
      target.RestoreCalibrationWord();
    } catch (const std::exception&) {
      // The failure on its way is the one reported.
    }
    throw;
  }
  target.RestoreCalibrationWord();
  target.WriteConfiguration();
}

void VerifyFile(TGetFileLoader& loaders, TFPIC& target, const std::string& file_name,
                const TDbgProgressCallback& progress) {
  VoltageOffOnExit voltage_off(target);
  LoadInto(loaders, target, file_name);
  target.DisableDebugFuse();
  target.MaskConfigBits();
  target.PreserveCalibrationBits();
  target.Verify(progress, true, true, true);
}

void VerifyBlank(TFPIC& target, uint8_t area, bool cancel_allowed, const TDbgProgressCallback& progress) {
  VoltageOffOnExit voltage_off(target);
  switch (area) {
    case 1: target.MakeBlankImage(); break;
    case 2: target.MakeBlankProgramImage(); break;
    case 3: target.MakeBlankEEPROMImage(); break;
    default: break;
  }
  target.Verify(progress, cancel_allowed, true, true);
}

void EraseChip(TFPIC& target, uint8_t what) {
  VoltageOffOnExit voltage_off(target);
  const bool calibration_bits = IsCalibrationBitsPart(target.GetPartName());
  target.SaveCalibrationWord();
  if (calibration_bits) target.ReadConfiguration();
  target.BeginProgramRead(0);
  switch (what) {
    case 0: target.EraseProgramMemory(); break;
    case 1: target.EraseEEPROMMemory(); break;
    case 2: target.EraseMemories(target.MemoryFlags); break;
    default: break;
  }
  target.RestoreCalibrationWord();
  if (calibration_bits) target.RestoreCalibrationBits();
}

void UploadFromTarget(TFPIC& target, const std::string& file_name, const TDbgProgressCallback& progress) {
  VoltageOffOnExit voltage_off(target);
  // A file that cannot be written is refused before the part is read (which takes half a minute
  // on a large part), not after: the write is started and given up (the file stays as it was).
  {
    ReplacingFile probe;
    std::string error;
    if (!probe.Open(file_name, &error)) throw EICDException("Could not write file: " + file_name + ": " + error);
    probe.Abandon();
  }
  target.ImageName = FileNameWithoutFolder(file_name);
  target.ReadTarget(progress, true, true);
  target.SaveAsHex(file_name);
}

uint16_t CalcChecksum(TFPIC& target, const TDbgProgressCallback& progress) {
  VoltageOffOnExit voltage_off(target);
  target.ImageName = "Checksum";
  target.ReadTarget(progress, true, false);
  // The read-back ended programming mode: the configuration is read in it again.
  target.BeginProgramRead(0);
  target.ReadConfiguration();
  return target.Checksum();
}

}  // namespace jx::dbg

namespace jx::dbg {

void UpdateUnitFirmware(TFTAVICD& writer, const std::string& hex_file, const TDbgProgressCallback& progress) {
  std::string why;
  const auto text = ReadNamedFile(hex_file, bounds::kHex, &why);
  if (!text) throw EICDException("Could not open file: " + hex_file + ": " + why);
  std::string last;
  for (const std::string& line : SplitLines(*text)) {
    if (line.find_first_not_of(" \t") != std::string::npos) last = line;
  }
  writer.SetWordMode(ToUpperAscii(last).find("PIC18") != std::string::npos);
  std::string chip_name, err;
  writer.LoadHexFile(hex_file, chip_name, err);
  if (!err.empty()) throw EICDException(err);
  // An image with nothing for the unit's memory writes nothing: no update to report.
  if (writer.ProgramImageSize() == 0) throw EICDException("There is no data to write in " + hex_file);
  writer.RepackBlocks(64);
  writer.ToDeviceAddresses();
  const bool bootloader_image = EqualsNoCase(FileNameWithoutFolder(hex_file), "booload.hex");
  writer.Program(progress, !bootloader_image, true, true);
}

}  // namespace jx::dbg
