// Operations on the debugger unit itself: reloading its firmware (an MC unit first receives the
// firmware loader), starting its firmware loader, its self-tests, its hardware revision, the
// target supply voltage; and the oscillator calibration of parts with a calibration word.
#include <filesystem>

#include "common/dirs/jx_dirs.h"
#include "common/hex/jx_hex_file.h"
#include "common/paths/jx_paths.h"
#include "debuglib/exports/dbg_library.h"
#include "debuglib/exports/export_rules.h"
#include "debuglib/exports/operation_support.h"
#include "debuglib/protocol/command_utils.h"
#include "debuglib/targets/debug_capable.h"
#include "debuglib/targets/file_loaders.h"
#include "debuglib/targets/target_factory.h"
#include "debuglib/targets/target_sequences.h"

namespace jx::dbg {

using namespace ops;

namespace {

constexpr const char* kLoaderFile = "booload.hex";
// The program word that holds the calibration value of the parts with a calibration program.
constexpr int kCalibrationWord = 1023;

// The calibration program of PART in the utils folder, or empty.
std::string CalibrationProgram(const std::string& part) {
  if (part == "PIC12F629" || part == "PIC12F675") return "tavdbgpic12f629_675-calib.hex";
  if (part == "PIC16F630" || part == "PIC16F676") return "tavdbgpic16f630_676-calib.hex";
  return {};
}

}  // namespace

bool TDebuggerLibrary::Nested(const TExportRule& rule, std::string& error, const TOperation& op) {
  const std::string outer = BusyName();
  ReleaseLock();
  DbgShortString err{};
  const bool result = Run(rule, &err, 255, op);
  error = FromShortString(&err);
  if (!TakeLock(outer.c_str())) throw EICDException(kBusyPrefix + BusyName());
  return result;
}

bool TDebuggerLibrary::UpdateFirmware(const std::string& hex_file, const TDbgProgressCallbackFn& progress,
                                      std::string& error) {
  return UpdateFirmwareOnce(NameAsGiven(hex_file), progress, false, error);
}

bool TDebuggerLibrary::UpdateFirmwareOnce(const std::string& hex_file, const TDbgProgressCallbackFn& progress,
                                          bool loader_done, std::string& error) {
  const TIcdKind kind = unit_kind_;
  const bool loader_image = EqualsNoCase(FileNameWithoutFolder(hex_file), kLoaderFile);
  if (kind != ikNoAnswer) {
    EnsureLink();
  } else {
    mc_link_.McReset();
    // Firmware for a unit of the packet protocol: the MC unit first takes the firmware loader,
    // then the library connects again and the loader takes the firmware.
    if (hex::THEXLoader::HasChipComment(hex_file) && !loader_image) {
      if (loader_done) {
        // The loader went in, yet the unit still answers as an MC unit: writing it again would
        // repeat this without end.
        error = "The ICD did not start the firmware loader";
        return false;
      }
      const std::string loader = HostFile(kLoaderFile);
      if (!Nested(rules::kUpdateFirmware, error,
                  [&](std::string& e) { return UpdateFirmwareOnce(loader, progress, true, e); })) {
        return false;
      }
      const std::string ini = settings_file_;
      std::string reconnect;
      const bool connected =
          Nested(rules::kEstablish, reconnect, [&](std::string& e) { return EstablishCommunication(ini, e); });
      if (config_.SerialBuild && !connected) {
        error = reconnect;
        return false;
      }
      return Nested(rules::kUpdateFirmware, error,
                    [&](std::string& e) { return UpdateFirmwareOnce(hex_file, progress, true, e); });
    }
  }

  // A unit whose loader writes the firmware is reset into it.
  auto reset_into_loader = [&](bool korvo, const char* failure) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      holder_.ResetLink();
      holder_.Delay(1000);
      try {
        if (korvo) {
          link_.ExpectKorvoBootloader();
        } else {
          link_.ExpectIcdBootloader();
        }
        return;
      } catch (const EICDException&) {
      }
    }
    throw EICDException(failure);
  };
  if (kind == ikKorvo) reset_into_loader(true, "Cannot reset Korvo.");
  if (kind == ikIcd && holder_.StartedFromBootloader) reset_into_loader(false, "Cannot reset ICD.");

  TGetPic* pics = Pics();
  TFPIC* writer = pics ? pics->FirmwareWriter(static_cast<uint8_t>(kind)) : nullptr;
  if (writer == nullptr) {
    error = "The current device does not support this operation";
    return false;
  }
  if (auto* unit_image = dynamic_cast<TFTAVICD*>(writer)) {
    UpdateUnitFirmware(*unit_image, hex_file, progress);
  } else {
    std::string chip_name;
    writer->LoadHexFile(hex_file, chip_name, error);
    if (!error.empty()) return false;
    writer->RepackBlocks(64);
    writer->ToDeviceAddresses();
    writer->Program(progress, !loader_image, true, true);
  }

  if (kind == ikKorvo) commands_.CmdStartKorvoFirmware();
  if (kind == ikIcd && holder_.StartedFromBootloader) commands_.CmdStartIcdFirmware();
  if (kind != ikNoAnswer) EnsureLink();
  return true;
}

bool TDebuggerLibrary::StartBootloader(std::string&) {
  EnsureLink();
  commands_.CmdStartFirmwareReload(1000);
  return true;
}

bool TDebuggerLibrary::TestIcd(std::string& error) {
  return Prefixed("ICD test failed: ", error, [&] {
    EnsureLink();
    commands_.CmdGetFirmwareVersion(1000);
    commands_.CmdTestRS232Link(3000);
  });
}

bool TDebuggerLibrary::TestIcd1(std::string& result, std::string& error) {
  return Prefixed("ICD test failed: ", error, [&] {
    EnsureLink();
    if (unit_kind_ == ikIcd) result = "TAV " + commands_.CmdGetFirmwareVersion(500);
    if (unit_kind_ == ikKorvo) result = "TAV KORVO " + commands_.CmdGetFirmwareVersion(500);
    commands_.CmdTestRS232Link(3000);
  });
}

bool TDebuggerLibrary::WriteRevision(uint8_t revision, std::string& error) {
  // The loader owns the revision of a unit it started.
  if (holder_.StartedFromBootloader || holder_.IsKorvo) return true;
  const int rate = holder_.Device().BaudRate();
  const memdata block{0, {revision}, 0};
  try {
    commands_.CmdWriteICDData(block);
    return true;
  } catch (const EICDException&) {
    // Once more after a link reset below.
  }
  return Prefixed("Could not write the revision number: ", error, [&] {
    holder_.ResetLink();
    link_.ProbeFirmwareMode();
    commands_.CmdWriteICDData(block);
    // The serial build stays at the reset's rate.
    if (!config_.SerialBuild) commands_.CmdChangeBaudRate(rate, 500);
  });
}

bool TDebuggerLibrary::ReadVdd(uint8_t mode, double& volts, std::string&) {
  EnsureLink();
  if (unit_kind_ == ikKorvo) {
    volts = commands_.CmdKorvoReadTargetVdd(mode) / 100.0;
  } else {
    volts = ReadTargetVdd(commands_);
  }
  return true;
}

bool TDebuggerLibrary::CalibrateTarget(uint16_t& value, double& mhz, uint8_t direct, std::string& error) {
  EnsureLink();
  std::string reason;
  TFPIC* found = IdentifyPic(true, reason);
  if (found == nullptr) {
    error = "Could not detect target";
    return false;
  }
  const std::string program_name = direct == 0 ? CalibrationProgram(found->GetPartName()) : std::string();
  auto* target = dynamic_cast<TDebugCapable*>(found);
  if (target == nullptr) {
    error = "Cannot calibrate target that does not support debugging";
    return false;
  }
  TTargetEnvironment& env = target->Environment();
  if (direct != 1 || !program_name.empty()) {
    // The part runs a calibration program of ours while the unit measures its clock.
    const std::string file =
        program_name.empty() ? std::string() : InstallDirs(app_info_.ExeName).GetUtilsDir() + program_name;
    // A missing program is named, so an incomplete install can be put right.
    std::error_code ec;
    if (!file.empty() && !std::filesystem::is_regular_file(file, ec)) {
      error = "Could not find the calibration program " + file;
      return false;
    }
    auto loaders = TGetFileLoader::WithStandardLoaders(nullptr);
    auto loader = file.empty() ? nullptr : loaders->LoaderForFile(file);
    if (!loader) {
      error = "Invalid file format. This format is not supported.";
      return false;
    }
    target->LoadFile(loader.get(), error);
    if (!error.empty()) return false;
    target->MaskConfigBits();
    target->PreserveCalibrationBits();
    target->ProgramImage(nullptr, false, false, 0, 100, 0, 100, true);
    target->WriteConfiguration();
    if (env.Results.HasProgramErrors() || env.Results.HasDataErrors()) {
      error = "There were verification errors when downloading the calibration program.";
      return false;
    }
    target->SelectAlgorithm();
    commands_.CmdProgrammingVoltageOff();
    commands_.CmdReleaseReset();
  } else {
    target->SetDebugConfigWord();
    target->PreserveCalibrationBits();
    target->PrepareDebugConfig();
    target->WriteDebugExecutive(nullptr, false, false, 0, 0, 0, 0,
                                target->GetPartName().find("PIC18") != std::string::npos);
    target->WriteConfiguration();
    target->EnterDebugMode();
  }
  target->CalibrateOscillator(value, mhz);
  target->PrepareDebugConfig();
  const uint8_t word[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  target->WriteSingleProgramBlock(nullptr, {}, word, 2, kCalibrationWord);
  uint8_t read[2] = {0, 0};
  target->ReadProgram(kCalibrationWord, 2, read);
  target->RestoreCalibrationBits();
  if ((read[0] | read[1] << 8) != value) {
    error = "Calibration value was not written correctly";
    return false;
  }
  return true;
}

}  // namespace jx::dbg
