// What happens before a file goes into the target: the file must be meant for the part in the
// socket, parts that cannot be identified are named to the library, the supply voltage and the
// programming mode must fit, the burn-time ID is merged into the image; after the download an
// optional confirmation. Also the step that hands the user's erase and program modes to the
// library, with its fallback when the library refuses them.
#pragma once

#include <functional>
#include <string>

#include "common/dbgsettings/jx_program_modes.h"
#include "common/hexcomment/jx_hex_comment_info.h"
#include "devicedb/jx_devdb.h"
#include "vilmo/core/vl_debugger.h"
#include "vilmo/core/vl_messages.h"
#include "vilmo/core/vl_target_state.h"

namespace jx::vilmo {

struct DownloadContext {
  Debugger& api;
  TargetState& state;
  Messages& messages;
  DeviceDb& devices;
  // The port text chosen in the connection dialog.
  std::function<std::string()> port_text;
};

// Parts whose device ID cannot be read electrically.
bool ChipHasNoDeviceId(const std::string& name);
// The part a file was built for: the HEX comment target, or the COFF file's processor; empty
// when neither yields one. DESCRIPTION receives a HEX file's description block.
std::string CodeTargetOf(const std::string& file, const std::string& devices_file, std::string* description);

// Checks the file's part against the target (DETECT_TARGET for a unit of the packet protocol);
// DETECTED receives the detected or assigned part name.
bool CheckCodeTarget(DownloadContext& ctx, const std::string& file, bool detect_target, std::string& detected);
// The supply and programming-mode warnings.
bool CheckSupplyBeforeDownload(DownloadContext& ctx);
// Confirms a download that verified: in a box when the state asks for one, else for a moment in
// the status message.
void ShowDownloadComplete(DownloadContext& ctx);

// Hands the state's modes to the library; on a refusal tries the fallback and stores it.
void ApplyEraseProgramMode(DownloadContext& ctx);

// The settings texts of the erase and program modes and the fallback are the shared ones.
using jx::EraseModeFallback;
using jx::EraseModeText;
using jx::ParseEraseMode;
using jx::ParseProgramMode;
using jx::ProgramModeText;

// A burn-time ID written into the image; its log line is written once the download's outcome is
// known.
struct BurnTimeOutcome {
  bool proceed = true;
  std::string log_file;  // empty: nothing to log
  std::string value;
  // Why the value source could not be moved on (empty when it was): the next download is
  // offered the same ID.
  std::string source_kept;
};

// Whether FILE gives anything to program: a HEX file a data record with bytes, a COFF file a
// code section with bytes. A file the library reads in no other way, or one that cannot be read
// through, counts as giving data: the library says what is wrong with it.
bool FileGivesData(const std::string& file);

// Reads the HEX file's BURNTIME directive, asks for a value when needed, moves the value source
// on and merges the ID into the next download.
BurnTimeOutcome ApplyBurnTimeId(DownloadContext& ctx, const std::string& file);
// Appends the log line of OUTCOME: the value, and "NOT PROGRAMMED" when the download failed.
// Nothing to log or the line written: empty; else why the log could not be written.
std::string FinishBurnLog(const BurnTimeOutcome& outcome, const std::string& file, bool programmed);

}  // namespace jx::vilmo
