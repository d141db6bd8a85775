/*
 * Judges whether a file suits the connected target and prepares the library for the download. A
 * part name read from the file is compared with what the unit detects, and the supply voltage and
 * programming mode may raise questions of their own. The functions work on one DownloadContext:
 * its state holds the modes and warning flags, its messages carry questions and errors. A false
 * return, or proceed set to false, tells the caller to stop. ApplyBurnTimeId comes before the
 * download, and its outcome goes to FinishBurnLog afterwards, because the log line depends on the
 * result.
 */
#include "vilmo/core/vl_download_checks.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "common/coff/jx_coff.h"
#include "common/coff/jx_coff_base.h"
#include "common/hex/jx_hex_file.h"
#include "common/paths/jx_paths.h"
#include "devicedb/coff/jx_coff_devices.h"

namespace jx::vilmo {

namespace {

// The port text is tested first, so a unit of another kind is not asked for its revision here.
// Only the low five bits count: 0x62 gives 2 and is older, 0x63 gives 3 and is not.
bool IsOlderV40(DownloadContext& ctx) {
  if (ToUpperAscii(ctx.port_text()).find("TAV ICD-V40") == std::string::npos) return false;
  uint8_t revision = 0;
  std::string err;
  // A revision that cannot be read is no proof of an old unit.
  return ctx.api.ReadRevision(revision, err) && (revision & 0x1F) < 3;
}

// The file that holds the next ID: the HEX file itself for NEXT, else the NEXTFILE or LISTFILE.
std::string SourceFileName(const THexCommentInfo& info) {
  return info.SourceKind == BurnSourceKind::kNext ? info.FileName : info.SourceText;
}

}  // namespace

bool ChipHasNoDeviceId(const std::string& name) {
  static const char* const kNames[] = {"PIC16F83",  "PIC16F84",  "PIC10F200", "PIC10F202", "PIC10F204", "PIC10F206",
                                       "PIC16F54",  "PIC16F57",  "PIC16F59",  "PIC12F508", "PIC12F509", "PIC16F505"};
  for (const char* n : kNames)
    if (name == n) return true;
  const size_t pic = name.find("PIC");
  if (pic == std::string::npos) return false;
  // The prefix has to go before the search, because its own C would make every name with PIC in it
  // match. PIC16C74 leaves 16C74 and gives true; PIC16F877 leaves 16F877 and gives false.
  std::string rest = name;
  rest.erase(pic, 3);
  return rest.find('C') != std::string::npos;
}

std::string CodeTargetOf(const std::string& file, const std::string& devices_file, std::string* description) {
  const std::string lower = ToLowerAscii(file);
  // Only this branch fills DESCRIPTION; for a COFF file the caller's string stays as it was.
  if (lower.find(".hex") != std::string::npos || lower.find(".obj") != std::string::npos) {
    THexCommentInfo info;
    info.LoadFromFile(file);
    if (description) *description = info.GetDescription();
    return info.GetTargetChip();
  }
  // A file that throws while loading and one whose processor is not found both end as an empty
  // name, which CheckCodeTarget takes as nothing to compare.
  try {
    coff::DeviceDbCoffSource source(devices_file);
    coff::TCoffBase coff(&source);
    coff.LoadFromFile(file);
    return coff.DeviceFound ? coff::DeviceRecordName(coff.DeviceRecord) : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

bool CheckCodeTarget(DownloadContext& ctx, const std::string& file, bool detect_target, std::string& detected) {
  std::string description;
  const std::string code_target = CodeTargetOf(file, ctx.devices.GetDeviceFileName(), &description);
  if (!description.empty()) ctx.messages.Box(description, "ICD");
  detected.clear();
  if (code_target.empty()) return true;
  if (ChipHasNoDeviceId(code_target)) {
    if (ctx.messages.YesNo("The code's target cannot be automatically detected. Would you like to assign the device?",
                           "ICD")) {
      std::string found;
      const std::string wanted = ToUpperAscii(code_target);
      // The callback returns true to go on to the next record and false at the match. Case is
      // ignored in the search, and ForceChip then gets the name as the database spells it.
      ctx.devices.ForEachDevice(
          [&](const TDeviceRecord& rec) {
            if (ToUpperAscii(rec.Name()) != wanted) return true;
            found = rec.Name();
            return false;
          },
          kMicrocontrollerFamilies);
      if (found.empty()) {
        ctx.messages.Box("Code's target not valid", "ICD");
      } else {
        std::string err;
        if (!ctx.api.ForceChip(found, err)) {
          ctx.messages.Error(err);
          ctx.state.SetStatusMessage(err);
        }
      }
      detected = code_target;
    }
    // A part of this kind is not compared with the unit, so declining the assignment does not stop
    // the download.
    return true;
  }
  if (!detect_target) return true;
  std::string err;
  if (!ctx.api.GetTargetName(detected, err)) {
    // This second query tells a silent unit from one whose firmware lacks the part's family. Its
    // own error goes into a separate string, so that the text from GetTargetName is still there to
    // show.
    uint8_t targets = 0, other = 0;
    std::string unused;
    if (!ctx.api.GetSupportedTargets(targets, other, unused)) {
      // The unit does not answer at all: its firmware is not to blame.
      ctx.messages.Error(err + "\n\nThe ICD stopped answering.");
      return false;
    }
    std::string text = err + "\n\nTarget detection problems may be due to the ICD firmware not supporting\n"
                             "your target chip's family type";
    text += "\nThe current ICD firmware supports the following targets:\n";
    // The bits are independent: a value of 0x06 lists both families.
    if (targets & 0x02) text += "PIC16 ";
    if (targets & 0x04) text += "PIC18 ";
    text += "\n\nTo use firmware that does support your target's device family,\n";
    // A batch run has no window whose button could be pressed.
    text += ctx.messages.Ui().Interactive()
                ? "use the Update Firmware button and select the appropriate firmware from\n"
                  "the Latest Compatible Firmware list."
                : "start the programmer without -T, use its Update ICD Firmware button and select\n"
                  "the appropriate firmware from the Latest Compatible Firmware list.";
    ctx.messages.Error(text);
    return false;
  }
  // An empty detected name does not count as a mismatch. With two different names the user's
  // answer becomes the result.
  if (!detected.empty() && detected != code_target) {
    return ctx.messages.YesNo("The detected target name: " + detected + " does not match the code's target: " +
                                  code_target + ". Do you want to continue anyway?",
                              "ICD");
  }
  return true;
}

// Asks up to two questions, and the first No ends the check with false. An older V40 unit is
// warned without a voltage reading, about the mode only when ProgramMode is 0. Other units are
// measured, again only in mode 0: at 3.3 volts both questions appear and the second quotes 3.30,
// at 4.0 or more neither does.
bool CheckSupplyBeforeDownload(DownloadContext& ctx) {
  const bool older = IsOlderV40(ctx);
  if (!ctx.state.LowVoltageWarning) return true;
  const std::string bulk_lines = "**WARNING**\nCode protect fuses can only be erased using bulk erase command.\n"
                                 "Bulk erase command can only operate on targets with 5v VDD  \n"
                                 "There may be problems erasing fuses if target VDD is less than 4.5V\n\n"
                                 "Do you want to continue anyway?";
  if (older && !ctx.messages.YesNo(bulk_lines, "ICD Warning")) return false;
  if (ctx.state.ProgramMode != 0) return true;
  if (older) {
    return ctx.messages.YesNo(
        "**WARNING**\nThe current program mode is set to fast.\nFast mode only works with 5V devices. \n"
        "There may be problems programming target devices if target VDD is less than 4.5V\n"
        "Use the program modes option from the Advanced screen to change the mode to normal\n\n"
        "Do you want to continue anyway?",
        "ICD Warning");
  }
  double volts = 0;
  std::string err;
  // Mode 0 depends on the supply, so a voltage that cannot be read stops the download instead of
  // letting it pass.
  if (!ctx.api.ReadVdd(volts, err)) {
    ctx.messages.Error(err);
    return false;
  }
  if (volts >= 4.0) return true;
  if (!ctx.messages.YesNo("**WARNING**\nCode protect fuses can only be erased at using bulk erase command.\n"
                          "Bulk erase command can only operate on targets with 5v VDD  \n"
                          "There may be problems erasing fuses if target VDD is less than 4.5V\n\n"
                          "Do you want to continue anyway?",
                          "ICD Warning"))
    return false;
  char level[32];
  std::snprintf(level, sizeof level, "%.2f", volts);
  return ctx.messages.YesNo(
      std::string("**WARNING**\nThe current program mode is set to fast.\n"
                  "Fast mode only works with 5V devices. The current voltage level is: ") +
          level +
          "\nThere may be problems programming target devices if you don't change it to normal mode.\n"
          "Use the program modes option from the Advanced screen to change the mode to normal\n\n"
          "Do you want to continue anyway?",
      "ICD Warning");
}

void ShowDownloadComplete(DownloadContext& ctx) {
  constexpr const char* kComplete = "Download completed. 100% success.";
  if (ctx.state.DownloadCompleteMessage) {
    ctx.messages.Box(kComplete, "ICD");
    return;
  }
  // Without the box a verified download still says so, for a moment and without a click (a run
  // of the IDE's Program Chip showed nothing on success).
  VilmoUi& ui = ctx.messages.Ui();
  ui.ShowStatusText("ICD", kComplete);
  ui.Wait(1000);
  ui.HideStatusText();
}

void ApplyEraseProgramMode(DownloadContext& ctx) {
  std::string err;
  if (ctx.api.SetEraseMode(static_cast<uint8_t>(ctx.state.EraseMode), static_cast<uint8_t>(ctx.state.ProgramMode), err))
    return;
  // The fallback is worked out on copies. The state takes the new modes only once the library has
  // accepted them; after a second refusal it keeps the user's choice, and the error shown is the
  // one from the second attempt.
  int erase = ctx.state.EraseMode, program = ctx.state.ProgramMode;
  EraseModeFallback(erase, program);
  if (ctx.api.SetEraseMode(static_cast<uint8_t>(erase), static_cast<uint8_t>(program), err)) {
    ctx.state.SetProgramMode(program);
    ctx.state.SetEraseMode(erase);
  } else {
    ctx.messages.Error(err);
  }
}

BurnTimeOutcome ApplyBurnTimeId(DownloadContext& ctx, const std::string& file) {
  BurnTimeOutcome outcome;
  // For other files the default outcome is returned: the download proceeds and there is nothing to
  // log.
  if (ToLowerAscii(file).find(".hex") == std::string::npos) return outcome;
  THexCommentInfo info;
  info.LoadFromFile(file);
  if (info.BurnTimeValid) {
    std::string name, err;
    // The part name decides how the field's bytes are built and whether its address is halved, so
    // no ID can be placed without it.
    if (!ctx.api.GetTargetName(name, err)) {
      ctx.messages.Error(err);
      outcome.proceed = false;
      return outcome;
    }
    const bool pic18 = ToUpperAscii(name).find("PIC18") != std::string::npos;
    std::string value = info.GetBurnTimeValue() ? info.CurrentValue : std::string();
    const bool fits = info.BurnTimeValueFits(value);
    // Without a value the source moves on from its own current ID, with one it is told what the
    // user entered. A failure does not stop the download; it is only noted in source_kept for the
    // caller.
    auto advance = [&](const std::optional<std::string>& used) {
      if (!info.AdvanceBurnTimeSource(used))
        outcome.source_kept = "the ID source " + SourceFileName(info) + " could not be moved on";
    };
    // The ID goes in unasked only when it fits, is not empty and the directive has no prompt text.
    if (fits && info.PromptText.empty() && !value.empty()) {
      advance(std::nullopt);
    } else {
      std::string message = value.empty() ? "There is a missing or invalid ID code. Please provide one." : info.PromptText;
      // A missing value is reported first, then the directive's own prompt text; the text about a
      // bad ID appears only when neither of them applies.
      if (message.empty() && !fits) message = "There is a problem with the ID please enter a new one";
      // The check is dropped only for list file entries that are not marked Binary.
      const bool decimal_check = !(info.SourceKind == BurnSourceKind::kListFile && !info.Binary);
      std::optional<std::string> answer;
      while (true) {
        // An answer that does not fit brings the same question back. ConsoleUi gives no answer at
        // all, so in a run without windows an ID that needs a prompt ends the download here.
        answer = ctx.messages.Ui().PromptBurnCode(message, value, decimal_check);
        if (!answer) {
          // Nobody can type a value: the download does not go on without its ID.
          ctx.messages.Error(message);
          outcome.proceed = false;
          return outcome;
        }
        if (info.BurnTimeValueFits(*answer)) break;
        ctx.messages.Error("The ID code is too big for the memory location");
      }
      advance(*answer);
      value = *answer;
    }
    const std::vector<uint8_t> bytes = info.FieldBytes(value, pic18);
    // The range is in the HEX file's byte addresses; the library places a change of a 14-bit
    // part's program memory at a word address (two bytes a word), so the field starts at half
    // the byte address there.
    const uint32_t rom_address = pic18 ? info.FieldStart : info.FieldStart / 2;
    // A program memory field at HEX address 0x1000 goes to word 0x800 on a 14-bit part and to
    // 0x1000 on a PIC18. An EEPROM field uses FieldStart undivided.
    const bool ok = info.InEeprom ? ctx.api.ModifyEeprom(static_cast<uint16_t>(info.FieldStart), bytes, err)
                                  : ctx.api.ModifyRom(static_cast<int32_t>(rom_address), bytes, err);
    if (!ok) ctx.messages.Error(err);
    outcome.value = value;
  }
  // Set even when there was no valid directive, in which case the logged value is empty. The early
  // returns above leave it empty, so FinishBurnLog writes nothing for them.
  outcome.log_file = info.LogFile;
  return outcome;
}

std::string FinishBurnLog(const BurnTimeOutcome& outcome, const std::string& file, bool programmed) {
  if (outcome.log_file.empty()) return {};
  TBurnLog log;
  log.SetFile(outcome.log_file);
  std::string why;
  if (log.Append(outcome.value, file, programmed ? std::string() : std::string("\tNOT PROGRAMMED"), &why)) return {};
  return why;
}

bool FileGivesData(const std::string& file) {
  const std::string extension = ToUpperAscii(std::filesystem::path(file).extension().string());
  if (extension == ".HEX") {
    hex::THEXLoader loader;
    if (!loader.Open(file)) return true;
    try {
      hex::memdata block;
      // Type 0 is the data record of Intel HEX. One with bytes settles the question; a file
      // holding only address and end records reads through to the false below.
      while (loader.ReadRecord(false, block))
        if (block.RecordType == 0 && !block.Data.empty()) return true;
    } catch (const hex::THexError&) {
      return true;
    }
    return false;
  }
  if (extension == ".COF" || extension == ".O" || extension == ".OUT") {
    coff::TCoff coff;
    try {
      coff.LoadFromFile(file);
    } catch (const std::exception&) {
      return true;
    }
    if (!coff.IsLoaded()) return true;
    // Both conditions are needed: a code section of size zero, or a filled section without the
    // code flag, gives nothing to program.
    for (const coff::tSectionInfo& section : coff.Sections)
      if ((section.Header.s_flags & coff::kSectionCode) != 0 && section.Header.s_size != 0) return true;
    return false;
  }
  return true;
}

}  // namespace jx::vilmo
