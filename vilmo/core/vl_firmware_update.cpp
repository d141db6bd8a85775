/*
 * Lets the user pick a firmware file for the connected unit and has the library load it.
 * RunFirmwareUpdate drives the sequence: connect, read the revision, list matching files, let
 * FirmwareSelection choose, connect again, check the choice, confirm, update and reconnect.
 * FirmwareSelection holds the dialog's state, which the click methods change and GetSelectedFile
 * turns into one path; UpdateTAVList has to fill its lists before Execute. A file inside an
 * archive travels as a reference of archive and member until it is extracted to a local copy.
 * SplitFirmwareNotice is separate and shows a notice that the user can switch off.
 */
#include "vilmo/core/vl_firmware_update.h"

#include <filesystem>
#include <stdexcept>

#include "common/dirs/jx_dirs.h"
#include "common/hexcomment/jx_hex_comment_info.h"
#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"
#include "vilmo/core/vl_main_controller.h"

namespace jx::vilmo {

namespace {

std::string UpperExtension(const std::string& file) {
  const std::filesystem::path p(file);
  return ToUpperAscii(p.extension().string());
}

}  // namespace

void FirmwareSelection::UpdateTAVList(const std::vector<std::string>& new_files,
                                      const std::vector<std::string>& new_descriptions,
                                      const std::vector<size_t>& latest_indices) {
  // The two lists run in parallel, since one combo index selects from both; different lengths
  // would pair a file with the wrong description.
  if (new_files.size() != new_descriptions.size()) throw std::logic_error("Internal error: In UpdateTAVList");
  files = new_files;
  descriptions = new_descriptions;
  latest = latest_indices;
  latest_visible = !latest.empty();
  // A choice made from an earlier list is dropped here, because its index could now point to a
  // different file.
  latest_choice = -1;
  combo_index = descriptions.empty() ? -1 : 0;
}

FileDialogRequest FirmwareSelection::FirmwareDialog() const {
  FileDialogRequest request;
  request.title = "Update ICD Firmware";
  request.filter = "Firmware Files|*.fw|Intel HEX files|*.hex";
  request.folder = ctx_.paths.programmer_dir;
  return request;
}

// The state's UpdateFirmwareMode can settle the choice without the selection window: 1 takes the
// first of the latest files, 2 the MPLAB firmware, 3 asks only for a file. When mode 1 finds no
// latest file, or mode 2 is not allowed by the mask, the window opens after all.
int FirmwareSelection::Execute(int choice_mask, int revision, bool keep_full_revision) {
  chosen_file.clear();
  if (choice_mask & kMaskMaker) {
    const int mode = ctx_.state.UpdateFirmwareMode;
    if (mode == 1 && !files.empty() && !latest.empty() && latest[0] < files.size() && !files[latest[0]].empty()) {
      chosen_file = files[latest[0]];
      return kChooseMaker;
    }
    if (mode == 2 && (choice_mask & kMaskMplab)) return kChooseMplab;
    if (mode == 3) {
      const std::optional<FileDialogAnswer> answer = ctx_.Ui().OpenFile(FirmwareDialog());
      if (!answer || answer->file.empty()) return kChooseCancelled;
      if (ToUpperAscii(answer->file).find(".FW") != std::string::npos) {
        const std::string member = SelectArchiveMember(ctx_, answer->file, revision, keep_full_revision, 0xFFFF);
        if (member.empty()) return kChooseCancelled;
        // chosen_file stays empty on this path, so GetSelectedFile has to reach the member through
        // other_checked. That works as long as latest_choice is still -1, as UpdateTAVList leaves
        // it.
        archive_member = member;
        other_checked = true;
        tav_checked = mplab_checked = false;
        return kChooseOther;
      }
      chosen_file = answer->file;
      return kChooseOther;
    }
  }
  tav_enabled = choice_mask & kMaskMaker;
  mplab_enabled = choice_mask & kMaskMplab;
  other_enabled = choice_mask & kMaskOther;
  // The first source the mask allows is preselected, in the order maker, MPLAB, other file, so at
  // most one of the three flags is set.
  tav_checked = tav_enabled;
  mplab_checked = !tav_checked && mplab_enabled;
  other_checked = !tav_checked && !mplab_checked && other_enabled;
  combo_enabled = tav_checked;
  other_panel_enabled = other_checked;
  // When there are latest files the first is preselected as well, and GetSelectedFile prefers it
  // to the combo entry until a click on one of the three sources clears it.
  latest_choice = latest_visible ? 0 : -1;
  combo_index = descriptions.empty() ? -1 : 0;
  if (!ctx_.Ui().RunFirmwareSelection(*this)) return kChooseCancelled;
  return AfterOk(revision, keep_full_revision);
}

int FirmwareSelection::AfterOk(int revision, bool keep_full_revision) {
  if (tav_enabled && tav_checked) return kChooseMaker;
  // ClickLatest clears the three source flags, so a choice from the latest list is recognised by
  // its index alone.
  if (latest_choice >= 0) return kChooseMaker;
  if (mplab_enabled && mplab_checked) return kChooseMplab;
  if (other_enabled && other_checked) {
    if (UpperExtension(other_file) != ".FW") {
      // A member left from an earlier archive would otherwise be returned by GetSelectedFile in
      // place of this file.
      archive_member.clear();
      return kChooseOther;
    }
    archive_member = SelectArchiveMember(ctx_, other_file, revision, keep_full_revision, 0xFFFF);
    return archive_member.empty() ? kChooseCancelled : kChooseOther;
  }
  return kChooseCancelled;
}

// The order of the tests is the priority: a file settled without the window, then the latest list,
// the combo and the other file. latest_choice goes through two lists: with latest holding 3 and 0,
// choice 1 gives files[0]. An index out of range is never used to read a list.
std::string FirmwareSelection::GetSelectedFile() const {
  if (!chosen_file.empty()) return chosen_file;
  if (latest_choice >= 0 && static_cast<size_t>(latest_choice) < latest.size() && latest[latest_choice] < files.size())
    return files[latest[latest_choice]];
  if (tav_checked) return combo_index >= 0 && static_cast<size_t>(combo_index) < files.size() ? files[combo_index] : "";
  if (other_checked) return archive_member.empty() ? other_file : archive_member;
  return {};
}

void FirmwareSelection::ClickTav() {
  tav_checked = true;
  mplab_checked = other_checked = false;
  combo_enabled = true;
  other_panel_enabled = false;
  // Without this reset GetSelectedFile would go on returning the file from the latest list.
  latest_choice = -1;
}

void FirmwareSelection::ClickMplab() {
  mplab_checked = true;
  tav_checked = other_checked = false;
  combo_enabled = other_panel_enabled = false;
  latest_choice = -1;
}

void FirmwareSelection::ClickOther() {
  other_checked = true;
  tav_checked = mplab_checked = false;
  other_panel_enabled = true;
  combo_enabled = false;
  latest_choice = -1;
}

void FirmwareSelection::ClickLatest(int index) {
  latest_choice = index;
  combo_enabled = other_panel_enabled = false;
  tav_checked = mplab_checked = other_checked = false;
}

void FirmwareSelection::SetOtherFile(const std::string& file) {
  other_file = file;
  // Only marks the description as outdated; RefreshDescription reads it anew when it is next
  // called, and does nothing while the mark is clear.
  refresh_needed = true;
}

void FirmwareSelection::Browse() {
  const std::optional<FileDialogAnswer> answer = ctx_.Ui().OpenFile(FirmwareDialog());
  if (answer && !answer->file.empty()) SetOtherFile(answer->file);
}

bool FirmwareSelection::OkClicked() {
  if (other_checked && !FileExists(other_file)) {
    ctx_.messages.Box("Please select a valid firmware file.", "ICD Error");
    return false;
  }
  return true;
}

void FirmwareSelection::RefreshDescription() {
  if (!refresh_needed) return;
  refresh_needed = false;
  other_description.clear();
  if (!FileExists(other_file)) return;
  const std::string ext = UpperExtension(other_file);
  if (ext == ".HEX") {
    other_description = ctx_.finder.DescribeFirmwareFile(other_file);
  } else if (ext == ".FW") {
    const std::string temp = ctx_.archives.ExtractMember(other_file, "ver.txt");
    if (temp.empty()) return;
    const std::optional<std::string> text = ReadNamedFile(temp, bounds::kFirmware);
    // The text is already in memory, so the extracted copy is released whether or not the read
    // succeeded.
    ctx_.archives.ReleaseMember(other_file, "ver.txt");
    if (text) other_description = "TAV Firmware " + *text;
  }
}

void FirmwareSelection::LoadSettings(IniFile& ini, const std::string& section) {
  // A file of the install tree (its firmware folder) is stored relative to it.
  other_file = ResolvedInstallPath(ini.ReadString(section, "other firmware file", ""), ctx_.paths.base_dir);
}

void FirmwareSelection::SaveSettings(IniFile& ini, const std::string& section) {
  ini.WriteString(section, "other firmware file", StoredInstallPath(other_file, ctx_.paths.base_dir));
}

// Offers only the members that fit the unit and returns the choice as archive|member, for example
// a.fw|b.hex. An empty result means that nothing was chosen, which is also what ConsoleUi leads
// to.
std::string SelectArchiveMember(VilmoContext& ctx, const std::string& archive, int revision, bool keep_full_revision,
                                uint16_t mask) {
  std::vector<std::string> members, refs, descriptions;
  ctx.archives.ListMembers(archive, members, true);
  for (const std::string& member : members) {
    // refs and descriptions grow together, so the index picked from the descriptions also finds
    // the reference. An index into members would be off as soon as one had been skipped.
    const std::string ref = archive + "|" + member;
    if (!ctx.finder.IsFileForUnit(ref, revision, keep_full_revision, mask)) continue;
    refs.push_back(ref);
    descriptions.push_back(ctx.finder.DescribeFirmwareFile(ref));
  }
  const std::optional<size_t> chosen = ctx.Ui().SelectArchiveMember(descriptions);
  if (!chosen || *chosen >= refs.size()) return {};
  return refs[*chosen];
}

void SplitFirmwareNotice::ShowIfNeeded() {
  uint8_t revision = 0;
  std::string err;
  // Only the top three bits are compared: revision 0x65 gives 0x60, which is 96, and needs no
  // notice. A failed read gives 255, which matches neither code, so the notice is shown then too.
  const int code = ctx_.Api().ReadRevision(revision, err) ? (revision & 0xE0) : 255;
  if (code == 96 || code == 160) return;
  IniFile& ini = ctx_.Settings();
  if (ToUpperAscii(ini.ReadString("Global Warnings", "SplitFW", "True")) != "TRUE") return;
  bool show_again = true;
  Start();
  ctx_.Ui().ShowSplitFirmwareNotice(show_again);
  timer_running = false;
  ini.WriteString("Global Warnings", "SplitFW", show_again ? "True" : "False");
}

// The first attempt to close while the timer runs is refused with a message. It also clears the
// flag, so the next attempt succeeds.
bool SplitFirmwareNotice::CanClose() {
  if (!timer_running) return true;
  timer_running = false;
  ctx_.messages.Box(
      "This is an important message. Please read it entirely, or deselect the option that shows this message on "
      "start up.",
      "ICD");
  return false;
}

void RunFirmwareUpdate(MainController& main) {
  VilmoContext& ctx = main.Context();
  // Two ways out: finish gives the controls back and keeps the program open, lost is for a failed
  // connection and asks the main window to close. Both release the extracted archive files.
  auto finish = [&] {
    main.EnableControls(false);
    ctx.archives.ReleaseAll();
  };
  auto lost = [&] {
    ctx.archives.ReleaseAll();
    if (main.request_close) main.request_close();
  };
  main.SaveTargetSettings();
  main.DisableControls();
  if (!main.Connect(true)) return lost();
  std::string err;
  int revision = 255;
  if (main.connection.IcdKind == kKindPacket) {
    uint8_t rev = 0;
    if (ctx.Api().ReadRevision(rev, err)) revision = rev;
  }
  bool chosen_by_hand = false;
  // 255 stands for an unknown revision. The user is then asked for the type, except with kKindMc,
  // which goes on without a question and gets 0 further down.
  if (!IsRevisionReadable(revision)) {
    revision = 255;
    if (main.connection.IcdKind != kKindMc) {
      const std::optional<int> code = ctx.Ui().SelectIcdType();
      if (!code) return finish();
      revision = *code;
      chosen_by_hand = true;
    }
  }
  int mask = kMaskMaker | kMaskMplab | kMaskOther;
  // MPLAB firmware is offered only while the top three bits of the revision are zero: 0x05
  // qualifies, 0x25 (37) does not. The test has to precede the next line, which turns an unknown
  // kKindMc revision into 0 and would let it pass.
  if (!(revision < 32 && IsMplabFirmwareAvailable(ctx.paths.ini_file))) mask &= ~kMaskMplab;
  if (main.connection.IcdKind == kKindMc && revision == 255) revision = 0;
  const bool v2 = main.connection.FirmwareV2;
  // Without FirmwareV2 only the top three bits take part in the search, so 0x65 becomes 0x60.
  if (!v2) revision &= 0xE0;

  std::vector<std::string> files, descriptions, latest_files;
  ctx.finder.CompatibleFiles(revision, 0xFFFF, files);
  for (const std::string& f : files) descriptions.push_back(ctx.finder.DescribeFirmwareFile(f));
  ctx.finder.LatestPerTarget(revision, latest_files);
  std::vector<size_t> latest;
  // Translates the latest files into positions in files, as UpdateTAVList expects. Their order is
  // kept, because Execute takes the first one in mode 1; a file missing from files is left out.
  for (const std::string& f : latest_files)
    for (size_t i = 0; i < files.size(); ++i)
      if (files[i] == f) {
        latest.push_back(i);
        break;
      }
  if (!main.firmware_selection) return finish();
  FirmwareSelection& selection = *main.firmware_selection;
  selection.UpdateTAVList(files, descriptions, latest);

  std::string file;
  switch (selection.Execute(mask, revision, v2)) {
    case kChooseMaker: file = selection.GetSelectedFile(); break;
    case kChooseMplab: file = GetMplabFirmwarePath(revision, ctx.paths.ini_file); break;
    case kChooseOther:
      file = selection.GetSelectedFile();
      if (file.empty()) return finish();
      break;
    default: return finish();
  }
  if (!main.Connect(true)) return lost();
  // The connection is new, so the revision is read again, this time with all its bits. A type
  // picked by hand is kept, since the unit could not supply a readable one before.
  if (!chosen_by_hand) {
    uint8_t rev = 0;
    if (ctx.Api().ReadRevision(rev, err)) revision = rev;
  }
  std::string message;
  bool ask_only = false;
  // An empty message means no objection. Otherwise ask_only decides whether the user may overrule
  // it or the update ends here.
  CheckFirmwareCompatibility(ctx.finder, revision, file, v2, main.connection.IcdKind == kKindMc, message, ask_only);
  if (!message.empty()) {
    if (!ask_only) {
      ctx.messages.Error(message);
      return finish();
    }
    if (!ctx.messages.YesNo(message, "ICD Error")) return finish();
  }
  // From here on the path is a real file, which reading the header needs. The question below uses
  // ArchiveOfTempFile to name the source and not the temporary copy.
  file = ctx.archives.GetLocalFile(file);
  if (file.empty()) {
    ctx.messages.Error("The firmware file could not be read from its archive");
    return finish();
  }
  THexCommentInfo header;
  header.LoadFromFile(file);
  if (!header.GetDescription().empty() &&
      !ctx.messages.YesNo(header.GetDescription() + "\n\nAre you sure you want to continue?", "ICD"))
    return finish();
  // What the status bar says of the unit and its link now, which stays true when no update
  // runs after all.
  const std::string status_before = main.status[0], comm_before = main.status[4];
  main.SetStatus("Updating firmware");
  if (main.connection.IcdKind == kKindPacket || main.connection.IcdKind == kKindReload) main.SetCOMM("19200");
  if (!ctx.messages.YesNo("Are you sure you want to update your firmware to: " + ctx.archives.ArchiveOfTempFile(file) +
                              "?",
                          "ICD")) {
    main.SetStatus(status_before);
    main.SetCOMM(comm_before);
    return finish();
  }
  main.DisableControls();
  const bool ok = ctx.Api().UpdateFirmware(file, main.ProgressCallback(), err);
  // The copy may go only now, after UpdateFirmware has returned, because the library was given its
  // path.
  ctx.archives.ReleaseRef(ctx.archives.CacheEntryOfTempFile(file));
  main.progress.active = false;
  // The flag is remembered before it is cleared, so that a failed update closes the progress
  // display only if it was showing.
  const bool was_visible = main.progress.visible;
  main.progress.visible = false;
  ctx.Ui().ProgressChanged(main.progress);
  if (!ok) {
    if (was_visible) main.CloseProgress();
    ctx.messages.Error(err);
  }
  // The link is set up again after a failed update as well; if that does not work, the program is
  // asked to close.
  if (!main.Connect(true)) return lost();
  finish();
}

}  // namespace jx::vilmo
