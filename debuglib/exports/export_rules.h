// The frame rows of the connection exports: the name each records under the busy lock, and its
// gates. The exports unit and the tests take them from here.
#pragma once

#include "debuglib/exports/dbg_library.h"

namespace jx::dbg::rules {

inline constexpr TExportRule kSetWarningCallback{"DBG_SET_WARNING_CALLBACK", false, kAnyKind};
inline constexpr TExportRule kEstablish{"DBG_ESTABLISH_COMMUNICATION", false, kAnyKind};
inline constexpr TExportRule kDisconnect{"DBG_DISCONNECT", false, kAnyKind};
inline constexpr TExportRule kIcdReset{"DBG_ICD_RESET", true, kAnyKind};
inline constexpr TExportRule kGetTargetName{"DBG_GET_TARGET_NAME", true, kKinds014};
inline constexpr TExportRule kForceChip{"DBG_FORCE_CHIP_ID", true, kKinds14};
inline constexpr TExportRule kGetDeviceId{"DBG_GET_DEVICE_ID", true, kKinds14};
inline constexpr TExportRule kGetSupportedTargets{"DBG_GET_SUPPORTED_TARGETS", true, kAnyKind};
inline constexpr TExportRule kReadRevision{"DBG_READ_REVISION", true, kKinds124};
inline constexpr TExportRule kTestTarget{"DBG_TEST_TARGET", true, kKinds14};
inline constexpr TExportRule kTestComm{"DBG_TEST_COMM", true, kAnyKind};
inline constexpr TExportRule kSendLowLevelCommand{"DBG_SEND_LL_COMMAND", false, kAnyKind};
inline constexpr TExportRule kDownload{"DBG_DOWNLOAD_TO_TARGET", true, kAnyKind};
inline constexpr TExportRule kDownload1{"DBG_DOWNLOAD_TO_TARGET1", true, kAnyKind};
inline constexpr TExportRule kLaunchConfiguration{nullptr, false, kAnyKind};
inline constexpr TExportRule kLog{nullptr, false, kAnyKind};

}  // namespace jx::dbg::rules
