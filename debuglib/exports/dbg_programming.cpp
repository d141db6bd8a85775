// Programming operations: download of a HEX or COFF file (also preparing the part for
// debugging), verification against a file and its report, blank check, erase, read-back into a
// HEX file, the checksum of the target, and the erase, program and memory modes.
#include <cctype>
#include <cstring>

#include "devicedb/coff/jx_coff_devices.h"
#include "common/hex/jx_hex_file.h"
#include "common/paths/jx_paths.h"
#include "debuglib/exports/dbg_library.h"
#include "debuglib/exports/operation_support.h"
#include "debuglib/targets/target_factory.h"
#include "debuglib/targets/target_sequences.h"

namespace jx::dbg {

using namespace ops;

namespace {

constexpr const char* kNoTargetChip = "Could not detect the target chip";

// The library's device database as the COFF readers' source of parts, read at each lookup so
// that a database chosen later is the one used.
class LibraryCoffDevices final : public coff::CoffDeviceSource {
 public:
  explicit LibraryCoffDevices(const std::string& file) : file_(file) {}
  bool FindByProcessorId(uint32_t proc_type, coff::CoffDeviceRecord& record) const override {
    return coff::DeviceDbCoffSource(file_).FindByProcessorId(proc_type, record);
  }

 private:
  const std::string& file_;
};

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Extension(const std::string& file_name) {
  const std::string name = FileNameWithoutFolder(file_name);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : Upper(name.substr(dot));
}

bool IsCoffFile(const std::string& file_name) {
  const std::string ext = Extension(file_name);
  return ext == ".COF" || ext == ".O" || ext == ".OUT";
}

// Whether erase kind ERASE and program mode PROGRAM suit programming algorithm ALGORITHM
// (negative: any part); the refusal's text in ERROR.
bool ModesFit(int algorithm, uint8_t erase, uint8_t program, std::string& error) {
  static constexpr int kNoEraseAndProgram[] = {6,  7,  12, 13, 16, 18, 19, 21, 22, 23,
                                               24, 25, 26, 27, 28, 29, 32, 33, 34, 35};
  constexpr const char* kProgramMode = "This program mode is not supported for this chip";
  constexpr const char* kEraseMode = "This erase mode cannot be used with the programming mode selected";
  if (program == 1) {
    for (int a : kNoEraseAndProgram) {
      if (a == algorithm) {
        error = kProgramMode;
        return false;
      }
    }
    if (algorithm == 9 && erase == 2) {
      error = kEraseMode;
      return false;
    }
  } else if (program == 0) {
    if (erase == 2) {
      error = kEraseMode;
      return false;
    }
    if (algorithm == 10) {
      error = kProgramMode;
      return false;
    }
  }
  return true;
}

}  // namespace

bool TDebuggerLibrary::Download(const std::string& given, uint8_t& debug, bool erase_flag,
                                const TDbgProgressCallbackFn& progress, std::string& error) {
  // The host's file name is a name of this system: a '\' in it is a character of the name
  // where a file of that name exists (the progress line names the file as it is).
  const std::string file_name = NameAsGiven(given);
  if (unit_kind_ == ikNoAnswer) return McDownload(file_name, debug, progress, error);
  return DownloadPackets(file_name, debug, erase_flag, progress, error);
}

bool TDebuggerLibrary::DownloadPackets(const std::string& file_name, uint8_t& debug, bool erase_flag,
                                       const TDbgProgressCallbackFn& progress, std::string& error) {
  // A download attempt settles the changes queued for it, however it ends: merged into the
  // image it wrote, or dropped with a file refused, a part not found or a link that failed. A
  // change left queued went into the next download, of another file, or piled up behind the
  // same change queued again.
  struct SettleQueue {
    TDebuggerLibrary& library;
    ~SettleQueue() {
      if (TGetPic* pics = library.Pics())
        if (TFPIC* target = pics->CurrentTarget()) target->ClearPendingChanges();
    }
  } settle{*this};
  EnsureLink();
  std::string reason;
  TFPIC* target = IdentifyPic(true, reason);
  LibraryCoffDevices devices(services_.device_file);
  if (target == nullptr) {
    // Which family the file is for tells whether the unit's firmware could have found it.
    std::string part;
    if (IsCoffFile(file_name)) {
      TCoff2 coff(&devices);
      try {
        coff.LoadFromFile(file_name);
      } catch (const std::exception&) {
      }
      if (!coff.IsLoaded()) {
        error = "Error loading the COF file: " + file_name;
        return false;
      }
      if (coff.DeviceFound) part = coff::DeviceRecordName(coff.DeviceRecord);
    } else {
      part = hex::THEXLoader::HexFileChipName(file_name);
    }
    error = NoPartText(reason, kNoTargetChip);
    if (part.empty() || identify_link_failed_) return false;
    const std::string name = Upper(part);
    uint8_t needed = 0;
    if (name.find("PIC16") != std::string::npos) {
      needed = 0x01;
    } else if (name.find("PIC18") != std::string::npos) {
      needed = 0x02;
    } else if (name.find("DSPIC") != std::string::npos) {
      needed = 0x04;
    }
    try {
      if (needed != 0 && !(commands_.CmdGetTargetFamily() & needed)) {
        error = std::string("The ICD cannot detect the target.") + "\n\r" +
                "It may be that the firmware of the connected ICD does not support the " + "\n\r" +
                "target you are trying to program. Make sure you update to firmware that supports " + "\n\r" +
                name.substr(0, 5) + " target chips.";
      }
    } catch (const EICDException&) {
      // The unit cannot tell what it supports: the plain text stands.
    }
    return false;
  }
  auto loaders = TGetFileLoader::WithStandardLoaders(&devices);
  DownloadToTarget(*loaders, *target, file_name, debug, erase_flag, progress);
  return true;
}

bool TDebuggerLibrary::VerifyHexFile(const std::string& given, const TDbgProgressCallbackFn& progress,
                                     std::string& error) {
  const std::string file_name = NameAsGiven(given);
  EnsureLink();
  TFPIC* target = IdentifyPic(true, error);
  if (target == nullptr) return false;
  LibraryCoffDevices devices(services_.device_file);
  auto loaders = TGetFileLoader::WithStandardLoaders(&devices);
  VerifyFile(*loaders, *target, file_name, progress);
  return true;
}

bool TDebuggerLibrary::GetVerificationResults(char* buffer, int32_t buf_size, int32_t& len, std::string& error) {
  TGetPic* pics = Pics();
  const std::string text = pics ? pics->Environment().Results.GetText() : std::string();
  len = text.empty() ? 0 : static_cast<int32_t>(text.size() + 1);
  if (buffer == nullptr) return true;
  if (buf_size < len) {
    error = "Internal memory error in function: GetVerificationResultsTAV";
    return false;
  }
  if (len > 0) {
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
  }
  if (pics) pics->Environment().Results.Clear();
  return true;
}

bool TDebuggerLibrary::VerifyBlank(uint8_t blank, uint8_t cancel_allowed, const TDbgProgressCallbackFn& progress,
                                   std::string& error) {
  EnsureLink();
  TFPIC* target = IdentifyPic(true, error);
  if (target == nullptr) return false;
  jx::dbg::VerifyBlank(*target, blank, cancel_allowed != 0, progress);
  return true;
}

bool TDebuggerLibrary::EraseChip(uint8_t what, std::string& error) {
  TFPIC* target = IdentifyPic(true, error);
  if (target == nullptr) return false;
  jx::dbg::EraseChip(*target, what);
  return true;
}

bool TDebuggerLibrary::Upload(const std::string& given, const TDbgProgressCallbackFn& progress,
                              std::string& error) {
  const std::string file_name = NameAsGiven(given);
  EnsureLink();
  std::string reason;
  TFPIC* target = IdentifyPic(false, reason);
  if (target == nullptr) {
    error = NoPartText(reason, kNoTargetChip);
    return false;
  }
  UploadFromTarget(*target, file_name, progress);
  return true;
}

bool TDebuggerLibrary::CalcChecksum(uint16_t& checksum, const TDbgProgressCallbackFn& progress, std::string& error) {
  EnsureLink();
  std::string reason;
  TFPIC* target = IdentifyPic(true, reason);
  if (target == nullptr) {
    error = NoPartText(reason, kNoTargetChip);
    return false;
  }
  checksum = jx::dbg::CalcChecksum(*target, progress);
  return true;
}

bool TDebuggerLibrary::SetEraseMode(uint8_t erase_mode, uint8_t program_mode, std::string& error) {
  TGetPic* pics = Pics();
  if (pics == nullptr) return true;
  if (program_mode > 1) return true;
  TFPIC* target = pics->CurrentTarget();
  // Without a part the pair is kept for the parts found later, so that a download does not use
  // an older pair; only the refusal that holds for every part applies now.
  if (!ModesFit(target ? target->Algorithm() : -1, erase_mode, program_mode, error)) return false;
  pics->SetEraseKind(erase_mode);
  pics->SetProgramEraseMode(program_mode);
  return true;
}

bool TDebuggerLibrary::SetBurnMode(uint8_t mode, std::string&) {
  if (TGetPic* pics = Pics()) pics->SetMemoryFlags(mode);
  return true;
}

}  // namespace jx::dbg
