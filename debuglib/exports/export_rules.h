// The frame rows of the exports: the name each records under the busy lock (none: the export
// takes no lock), the connection gate and the unit kinds it accepts. The exports unit and the
// tests take them from here.
#pragma once

#include "debuglib/exports/dbg_library.h"

namespace jx::dbg::rules {

// Connection and identification.
inline constexpr TExportRule kSetWarningCallback{"DBG_SET_WARNING_CALLBACK", false, kAnyKind};
// This call makes the connection, so it cannot require one.
inline constexpr TExportRule kEstablish{"DBG_ESTABLISH_COMMUNICATION", false, kAnyKind};
// Passes the connection gate even when nothing is connected.
inline constexpr TExportRule kDisconnect{"DBG_DISCONNECT", false, kAnyKind};
// The recorded name is what a refused caller sees: a launch tried during this command fails with a
// message ending in DBG_ICD_RESET.
inline constexpr TExportRule kIcdReset{"DBG_ICD_RESET", true, kAnyKind};
// The only row with this set of kinds; the ID exports below take a different one.
inline constexpr TExportRule kGetTargetName{"DBG_GET_TARGET_NAME", true, kKinds014};
inline constexpr TExportRule kForceChip{"DBG_FORCE_CHIP_ID", true, kKinds14};
inline constexpr TExportRule kGetDeviceId{"DBG_GET_DEVICE_ID", true, kKinds14};
// Needs a connection but puts no limit on the unit kind.
inline constexpr TExportRule kGetSupportedTargets{"DBG_GET_SUPPORTED_TARGETS", true, kAnyKind};
// Reading the revision has a kind set of its own, and writing it further down accepts a single
// kind.
inline constexpr TExportRule kReadRevision{"DBG_READ_REVISION", true, kKinds124};
inline constexpr TExportRule kTestTarget{"DBG_TEST_TARGET", true, kKinds14};

// Target control.
inline constexpr TExportRule kReset{"DBG_RESET", true, kKinds14};
inline constexpr TExportRule kHalt{"DBG_HALT", true, kKinds14};
inline constexpr TExportRule kRun{"DBG_RUN", true, kKinds14};
inline constexpr TExportRule kMclrVdd{"DBG_MCLR_VDD", true, kKinds14};
inline constexpr TExportRule kGo1{"DBG_GO1", true, kKinds14};
inline constexpr TExportRule kGo{"DBG_GO", true, kKinds14};
inline constexpr TExportRule kStep{"DBG_STEP", true, kKinds14};
// With no name the export takes no lock, so the name of a command already running stays recorded.
// The connection is still required.
inline constexpr TExportRule kStop{nullptr, true, kKinds14};
// Setting and clearing a breakpoint take the lock but pass without a connection, whereas the break
// mode below needs one.
inline constexpr TExportRule kSetBreak{"DBG_SET_BREAK", false, kKinds14};
inline constexpr TExportRule kClearBreak{"DBG_CLEAR_BREAK", false, kKinds14};
inline constexpr TExportRule kSetBreakMode{"DBG_SET_BREAK_MODE", true, kKinds14};
inline constexpr TExportRule kSetProgrammingVoltage{"DBG_SET_PROGRAMMING_VOLTAGE", true, kKinds14};
// Neither locks nor needs a connection; only the unit kind is restricted.
inline constexpr TExportRule kSendTargetInput{nullptr, false, kKinds14};
// The one row of this group that is open to any kind.
inline constexpr TExportRule kGetClockSpeed{"DBG_GET_CLOCK_SPEED", true, kAnyKind};

// Memory access.
inline constexpr TExportRule kReadRam{"DBG_READ_RAM", true, kKinds14};
inline constexpr TExportRule kWriteRam{"DBG_WRITE_RAM", true, kKinds14};
inline constexpr TExportRule kValidRam{"DBG_VALID_RAM", true, kKinds14};
inline constexpr TExportRule kReadRom{"DBG_READ_ROM", true, kKinds14};
inline constexpr TExportRule kWriteRom{"DBG_WRITE_ROM", true, kKinds14};
inline constexpr TExportRule kReadEeprom{"DBG_READ_EEPROM", true, kKinds14};
inline constexpr TExportRule kWriteEeprom{"DBG_WRITE_EEPROM", true, kKinds14};
// The only memory row without a name, so it takes no lock, unlike the hardware stack rows that
// follow.
inline constexpr TExportRule kReadStack{nullptr, true, kKinds14};
inline constexpr TExportRule kReadHStack{"DBG_READ_HSTACK", true, kKinds14};
inline constexpr TExportRule kWriteHStack{"DBG_WRITE_STACK", true, kKinds14};
inline constexpr TExportRule kModifyRom{"DBG_MODIFY_ROM", true, kKinds14};
inline constexpr TExportRule kModifyEeprom{"DBG_MODIFY_EEPROM", true, kKinds14};
inline constexpr TExportRule kReadConfiguration{"DBG_READ_CONFIGURATION", true, kKinds14};

// Programming.
inline constexpr TExportRule kDownload{"DBG_DOWNLOAD_TO_TARGET", true, kAnyKind};
inline constexpr TExportRule kDownload1{"DBG_DOWNLOAD_TO_TARGET1", true, kAnyKind};
inline constexpr TExportRule kVerifyHexFile{"DBG_VERIFY_HEX_FILE", true, kKinds14};
// The only programming row that passes without a connection, and it takes no lock either.
inline constexpr TExportRule kGetVerificationResults{nullptr, false, kKinds14};
inline constexpr TExportRule kVerifyBlank{"DBG_VERIFY_BLANK", true, kKinds14};
inline constexpr TExportRule kEraseChip{"DBG_ERASE_CHIP", true, kKinds14};
inline constexpr TExportRule kUpload{"DBG_UPLOAD_FROM_TARGET", true, kKinds14};
inline constexpr TExportRule kCalcChecksum{"DBG_CALC_CHECKSUM", true, kKinds14};
inline constexpr TExportRule kSetEraseMode{"DBG_SET_ERASE_MODE", true, kKinds14};
inline constexpr TExportRule kSetBurnMode{"DBG_SET_BURN_MODE", true, kKinds14};

// Firmware and unit service.
inline constexpr TExportRule kUpdateFirmware{"DBG_UPDATE_FIRMWARE", true, kAnyKind};
// Limited to a single kind, as is writing the revision below, though the firmware update above is
// open to any.
inline constexpr TExportRule kStartBootloader{"DBG_START_BOOTLOADER", true, kKind1};
inline constexpr TExportRule kTestIcd{"DBG_TEST_ICD", true, kKinds14};
inline constexpr TExportRule kTestIcd1{"DBG_TEST_ICD1", true, kKinds14};
inline constexpr TExportRule kTestProduction{"DBG_TEST_PRODUCTION", true, kKinds14};
inline constexpr TExportRule kWriteRevision{"DBG_WRITE_REVISION", true, kKind1};
inline constexpr TExportRule kReadVdd{"DBG_READ_VDD", true, kKinds14};
// Open to any kind, unlike the supply reading before it, but a connection is still required.
inline constexpr TExportRule kCalibrateTarget{"DBG_CALIBRATE_TARGET", true, kAnyKind};
// A port is tested without a connection as well (it may be the port another program holds).
inline constexpr TExportRule kTestComm{"DBG_TEST_COMM", false, kAnyKind};

// Production programmer.
inline constexpr TExportRule kKorvoSetTarget{"DBG_KORVO_SET_TARGET", true, kKind4};
inline constexpr TExportRule kKorvoDeactivate{"DBG_KORVO_DEACTIVATE", true, kKind4};
// The one row of the group that takes no lock, so asking for the button records no command name.
inline constexpr TExportRule kKorvoButtonPressed{nullptr, true, kKind4};
inline constexpr TExportRule kKorvoSetStatus{"DBG_KORVO_SET_STATUS", true, kKind4};
inline constexpr TExportRule kKorvoProduction{"DBG_KORVO_PRODUCTION", true, kKind4};
inline constexpr TExportRule kKorvoButtonControl{"DBG_KORVO_BUTTON_CONTROL", true, kKind4};
inline constexpr TExportRule kKorvoProductionTest{"DBG_KORVO_PRODUCTION_TEST", true, kKind4};

// Launcher, low-level commands, log.
inline constexpr TExportRule kSendLowLevelCommand{"DBG_SEND_LL_COMMAND", false, kAnyKind};
// Taking no lock does not let it through while another command holds it: the launch is then
// refused and the link stays open.
inline constexpr TExportRule kLaunchConfiguration{nullptr, false, kAnyKind};
// The least restricted form of a row: no lock, no connection, any kind.
inline constexpr TExportRule kLog{nullptr, false, kAnyKind};

}  // namespace jx::dbg::rules
