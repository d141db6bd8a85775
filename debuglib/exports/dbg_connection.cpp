// Connection and unit identification: opening the link, classifying the unit that answered,
// confirming the link before an operation, and identifying the target part behind the unit.
#include <algorithm>
#include <exception>
#include <vector>

#include "common/ini/jx_ini.h"
#include "debuglib/exports/dbg_library.h"
#include "debuglib/exports/operation_support.h"
#include "debuglib/protocol/command_utils.h"
#include "debuglib/protocol/icd_exceptions.h"
#include "debuglib/targets/target_factory.h"

namespace jx::dbg {

using namespace ops;

namespace {

// Where each target family keeps its device ID.
struct IdPlace {
  uint8_t supported_bit;  // bit of the supported-target byte
  int access_family;
  int access_index;
  int address;
  int bytes;
};
constexpr IdPlace kPic16Id{0x01, 0, 0, 0x2006, 2};
constexpr IdPlace kPic18Id{0x02, 1, 7, 0x3FFFFE, 2};
constexpr IdPlace kDsPicId{0x04, 2, 34, 0xFF0000, 3};

constexpr const char* kUnknownIdTail =
    " if this is a valid id, then make sure the algorithm inside Devsmith is set correctly.";
constexpr const char* kNotSupported =
    "The currently selected chip does not support ICD debugging. Edit the device database to provide this "
    "support.";

}  // namespace

void TDebuggerLibrary::DestroyTransport() {
  holder_.CommDevice = nullptr;
  transport_.reset();
}

void TDebuggerLibrary::PutBackBreakWords() noexcept {
  if (!transport_ || !transport_->IsOpen() || (unit_kind_ != ikIcd && unit_kind_ != ikKorvo)) return;
  TGetPic* pics = Pics();
  TDebugCapable* target = pics ? Debuggable(pics->CurrentTarget()) : nullptr;
  if (target == nullptr) return;
  std::vector<int> software;
  for (int i = 0; i < target->Breakpoints.Count(); ++i)
    if (target->Breakpoints.Items(i).Kind == TBreakPoint::kSoftware) software.push_back(target->Breakpoints.Items(i).Address);
  for (const int address : software) {
    try {
      target->RemoveBreakpoint(address);
    } catch (const std::exception&) {
      // A unit that does not answer any more keeps what it has; the link closes all the same.
    }
  }
}

// --- Confirming the link -------------------------------------------------------------------

void TDebuggerLibrary::EnsureLink() {
  TIcdTransport& device = holder_.Device();
  const int rate = device.BaudRate();
  try {
    TAVPacket request;
    BuildPacket(request, 0x10);
    link_.SendPacket(request);
    TAVPacket reply;
    link_.ExpectEitherReply(0x90, 0xA1, 200, reply);
    return;
  } catch (const EICDTAVDifferentCommand&) {
    // The unit answered something: it is alive, whatever it runs.
    firmware_text_ = "Unknown";
    return;
  } catch (const EICDException&) {
    // No acknowledgement, no reply or the wrong-mode reply: repair the link below.
  }
  holder_.ResetLink();
  try {
    link_.ProbeFirmwareMode();
  } catch (const EICDTAVFirmwareNeedsReloading&) {
    firmware_text_ = "Unknown";
    return;
  }
  commands_.CmdChangeBaudRate(rate, 1000);
}

TIcdKind TDebuggerLibrary::ClassifyIcd() {
  holder_.ResetLink();
  holder_.Delay(500);
  uint8_t code = 0;
  try {
    code = link_.ProbeFirmwareMode();
  } catch (const EICDTAVNoRsp&) {
    return ikNoAnswer;
  } catch (const EICDTAVBadRsp&) {
    return ikBadResponse;
  } catch (const EICDTAVFirmwareNeedsReloading&) {
    return ikFirmwareReload;
  }
  return code == 0xA1 ? ikKorvo : ikIcd;
}

// --- Opening the link ----------------------------------------------------------------------

bool TDebuggerLibrary::EstablishCommunication(const std::string& ini_file, std::string& error) {
  // A new connection meets the unit as it is now: nothing of the last session's target (its
  // breakpoint list above all) carries over; the identification makes the part's object anew.
  // The words the last session's software breakpoints replaced go back first, while its link is
  // still open.
  PutBackBreakWords();
  if (TGetPic* pics = Pics()) pics->ForgetTarget();
  if (config_.SerialBuild) return EstablishSerial(ini_file, error);
  // Runs under the lock, so a refused call from the host's idle routine changes nothing here.
  holder_.StartedFromBootloader = false;
  holder_.IsKorvo = false;
  settings_file_ = Cut(ini_file, kMaxText);
  MakeTransportIfNone();
  ReadLinkSettings();
  transport_->Close();
  transport_->SetBaudRate(baud_rate_);
  link_rate_ = baud_rate_;
  if (!transport_->Open(UsbDeviceNumber())) {
    error = "Could not open the USB port. " + transport_->LastErrorText();
    return false;
  }
  unit_kind_ = ClassifyIcd();
  commands_.UnitKind = unit_kind_;
  switch (unit_kind_) {
    case ikIcd:
    case ikKorvo: return EstablishIcd(error);
    case ikFirmwareReload: error = "The TAV firmware needs to be reloaded"; return true;
    case ikNoAnswer: error = "No response from icd"; return false;
    default: error = "The current ICD firmware is not supported"; return false;
  }
}

bool TDebuggerLibrary::EstablishIcd(std::string& error) {
  try {
    TIcdTransport& device = holder_.Device();
    device.PurgeRx();
    if (unit_kind_ == ikIcd) {
      firmware_text_ = "TAV " + commands_.CmdGetFirmwareVersion(500);
    } else if (holder_.IsKorvo) {
      firmware_text_ = "TAV KORVO " + commands_.CmdGetFirmwareVersion(500);
    }
    commands_.CmdChangeBaudRate(link_rate_, 1000);
    if (unit_kind_ == ikIcd) {
      std::string reason;
      TTarget* target = IdentifyTarget(false, reason);
      processor_text_ = target ? target->GetPartName() : std::string();
      // No part found is no failure of the connection; the reason stays in the error text. A
      // unit that stopped answering while it was asked is one.
      if (!target && identify_link_failed_) throw EICDException(reason);
      if (!target) error = reason;
    } else {
      processor_text_.clear();
    }
    return true;
  } catch (const std::exception& e) {
    error = e.what();
  }
  DestroyTransport();
  return false;
}

bool TDebuggerLibrary::Disconnect(std::string& error) {
  if (!transport_) return true;
  PutBackBreakWords();
  if (config_.SerialBuild) {
    // The port is closed and given time to close before it is freed.
    transport_->Close();
    for (int wait = 0; wait < 50 && transport_->IsOpen(); ++wait) holder_.Delay(100);
    holder_.Delay(100);
    DestroyTransport();
    return true;
  }
  transport_->SetDTR(false);
  if (transport_->IsOpen()) transport_->Close();
  // A plain wait: the host's messages are not pumped while the unit powers down.
  clock_.SleepMs(1000);
  DestroyTransport();
  return true;
}

bool TDebuggerLibrary::IcdReset(std::string&) {
  if (unit_kind_ != ikIcd && unit_kind_ != ikKorvo) {
    holder_.ResetLink();
    return true;
  }
  // The reset unit announces itself: a connected link reads the announcement and goes back to
  // the connection's speed, so the next command meets its own reply (the announcement was taken
  // for the next command's reply, and every command after it for the one before). A unit that
  // does not answer so is left to the next command.
  ResumeConnectedLink();
  return true;
}

// --- The target part -----------------------------------------------------------------------

uint16_t TDebuggerLibrary::ReadTargetId(int address, int count) {
  const memdata block = commands_.CmdReadTargetROM(address, count);
  return static_cast<uint16_t>(ByteAt(block.Data, 0) | ByteAt(block.Data, 1) << 8);
}

void TDebuggerLibrary::SwitchProgrammingVoltageOn() {
  if (!holder_.IsKorvo) SelectProgrammingVoltage(commands_, GetHardwareRevision(commands_), true);
  holder_.Delay(1000);
}

TTarget* TDebuggerLibrary::IdentifyTarget(bool keep_voltage, std::string& error) {
  identify_link_failed_ = false;
  if (!factory_) {
    error = "Could not detect target chip";
    return nullptr;
  }
  uint16_t ids[3] = {0, 0, 0};
  try {
    EnsureLink();
    if (!forced_part_.empty()) {
      TTarget* target = factory_->TargetByName(forced_part_);
      if (target && keep_voltage) target->BeginProgramRead(0);
      return target;
    }
    uint8_t supported = 3;
    try {
      supported = commands_.CmdGetTargetFamily();
    } catch (const EICDException&) {
      supported = 3;  // PIC12/16 and PIC18
    }
    SwitchProgrammingVoltageOn();
    TTarget* found = nullptr;
    if ((supported & kPic16Id.supported_bit) && !found) {
      commands_.CmdSetTargetAccess(kPic16Id.access_family, kPic16Id.access_index);
      ids[0] = ReadTargetId(kPic16Id.address, kPic16Id.bytes);
      found = factory_->TargetByDeviceID(ids[0], 2);
      if (!found) found = factory_->TargetByDeviceID(ids[0], 128);
    }
    if ((supported & kPic18Id.supported_bit) && !found) {
      commands_.CmdSetTargetAccess(kPic18Id.access_family, kPic18Id.access_index);
      ids[1] = ReadTargetId(kPic18Id.address, kPic18Id.bytes);
      found = factory_->TargetByDeviceID(ids[1], 8);
      // The dsPIC's ID is read next with the voltage still on: a part read without it answers
      // nothing.
      if (!keep_voltage && (found || !(supported & kDsPicId.supported_bit))) commands_.CmdProgrammingVoltageOff();
    }
    if ((supported & kDsPicId.supported_bit) && !found) {
      commands_.CmdSetTargetAccess(kDsPicId.access_family, kDsPicId.access_index);
      ids[2] = ReadTargetId(kDsPicId.address, kDsPicId.bytes);
      if (!keep_voltage) commands_.CmdProgrammingVoltageOff();
      found = factory_->TargetByDeviceID(ids[2], 64);
    }
    if (found) {
      if (!keep_voltage) commands_.CmdProgrammingVoltageOff();
      return found;
    }
    if (ids[0] != 0 && ids[0] != 0x3FFF) {
      error = "Unknown PIC12/16 device, ID: " + Hex4(ids[0]) + kUnknownIdTail;
    } else if (ids[1] != 0 && ids[1] != 0xFFFF) {
      error = "Unknown PIC18 device, ID: " + Hex4(ids[1]) + kUnknownIdTail;
    } else if (ids[2] != 0 && ids[2] != 0xFFFF) {
      error = "Unknown DSPIC device, ID: " + Hex4(ids[2]) + kUnknownIdTail;
    } else {
      error = "Could not detect target chip";
    }
  } catch (const EICDException& e) {
    error = e.Message();
    identify_link_failed_ = true;
    return nullptr;
  }
  try {
    const uint8_t supported = commands_.CmdGetTargetFamily();
    if (supported != 3) {
      error = Cut(error + "\r\n" + "Make sure you update the ICD to firmware that supports the target", kMaxText - 1);
      error = Cut(error + "\n\r" + "chip's device family.", kMaxText);
    }
  } catch (const EICDException&) {
    // The hint is left out when the unit cannot tell.
  }
  return nullptr;
}

bool TDebuggerLibrary::GetTargetName(std::string& name, bool keep_voltage, std::string& error) {
  if (unit_kind_ == ikNoAnswer) {
    name.clear();
    return true;
  }
  EnsureLink();
  std::string reason;
  TTarget* target = IdentifyTarget(keep_voltage, reason);
  if (!target) {
    name.clear();
    error = NoPartText(reason, "Could not detect target chip");
    return false;
  }
  name = target->GetPartName();
  return true;
}

bool TDebuggerLibrary::ForceChip(const std::string& part_name, std::string& error) {
  const std::string old = forced_part_;
  forced_part_ = Cut(part_name, kMaxText);
  if (forced_part_.empty()) return true;
  std::string reason;
  if (!IdentifyTarget(false, reason)) {
    forced_part_ = old;
    error = kNotSupported;
    return false;
  }
  return true;
}

bool TDebuggerLibrary::TestTarget(std::string& part_name, std::string& error) {
  try {
    EnsureLink();
    std::string reason;
    TTarget* target = IdentifyTarget(false, reason);
    if (!target) {
      error = forced_part_.empty() ? reason : kNotSupported;
      return false;
    }
    part_name = target->GetPartName();
    if (!forced_part_.empty() && part_name != forced_part_) {
      error = "The ICD's advanced options has selected a different chip thanthe one detected. A " + part_name +
              " was detected";
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    error = std::string("Could not test target: ") + e.what();
    return false;
  }
}

bool TDebuggerLibrary::GetDeviceId(uint8_t families, std::string& text, std::string& error) {
  EnsureLink();
  SwitchProgrammingVoltageOn();
  struct Family {
    uint8_t bit;
    const char* label;
    IdPlace place;
  };
  const Family order[] = {{DBG_FAMILY_PIC16, "PIC16=", kPic16Id},
                          {DBG_FAMILY_PIC18, "PIC18=", kPic18Id},
                          {DBG_FAMILY_DSPIC, "DSPIC=", kDsPicId}};
  std::string lines;
  for (const Family& f : order) {
    if (!(families & f.bit)) continue;
    commands_.CmdSetTargetAccess(f.place.access_family, f.place.access_index);
    lines += f.label + Hex4(ReadTargetId(f.place.address, f.place.bytes)) + "\r\n";
  }
  commands_.CmdProgrammingVoltageOff();
  text = Cut(lines, kMaxText);
  return true;
}

bool TDebuggerLibrary::GetSupportedTargets(uint8_t& targets, uint8_t& raw, std::string&) {
  EnsureLink();
  raw = commands_.CmdGetTargetFamily();
  targets = 0;
  if (raw & 0x01) targets |= DBG_FAMILY_PIC16;
  if (raw & 0x02) targets |= DBG_FAMILY_PIC18;
  if (raw & 0x04) targets |= DBG_FAMILY_DSPIC;
  return true;
}

bool TDebuggerLibrary::ReadRevision(uint8_t& revision, std::string& error) {
  if (unit_kind_ == ikKorvo) {
    if (holder_.IsKorvo) revision = holder_.BootloaderRevision;
    return true;
  }
  if (holder_.StartedFromBootloader) {
    revision = holder_.BootloaderRevision;
    return true;
  }
  return ReadRevisionFromUnit(revision, error);
}

bool TDebuggerLibrary::ReadRevisionFromUnit(uint8_t& revision, std::string& error) {
  TIcdTransport& device = holder_.Device();
  const int rate = device.BaudRate();
  Bytes read;
  bool linked = true;
  try {
    EnsureLink();
  } catch (const EICDException&) {
    linked = false;
  }
  if (linked) {
    try {
      read = commands_.CmdReadICDData(0, 1).Data;
    } catch (const EICDException&) {
      // Nothing read: the revision reads as 255.
    }
  } else {
    try {
      holder_.ResetLink();
      link_.ProbeFirmwareMode();
      read = commands_.CmdReadICDData(0, 1).Data;
      // The serial build stays at the reset's rate.
      if (!config_.SerialBuild) commands_.CmdChangeBaudRate(rate, 500);
    } catch (const EICDException& e) {
      error = "Could not read the revision number: " + e.Message();
      return false;
    }
  }
  revision = read.empty() ? 255 : read[0];
  return true;
}

}  // namespace jx::dbg
