/*
 * Runs the main window of the debugger program without drawing it: it keeps what the window shows
 * (enabled controls, panel texts, label, progress) in plain fields and signals changes through
 * Changed() or the context's UI object. User commands follow one pattern: DisableControls, calls
 * into the active library through ctx_.Api(), a message or panel text for the outcome, then
 * EnableControls, which works out the control states from the current connection. Connect must
 * have filled that connection before the commands give useful results, and DownloadFile strings
 * together the checks, the burn-time ID, the transfer and the verification. Settings are read by
 * Create and LoadSettings and written back by SaveSettings, SaveTargetSettings and Close.
 */
#include "vilmo/core/vl_main_controller.h"

#include <filesystem>

#include "common/dirs/jx_dirs.h"
#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"
#include "vilmo/core/vl_firmware_update.h"

namespace jx::vilmo {

namespace {

// The bound of the program file FILE's format: a COFF file, else a HEX file.
const FileBound& FileBoundOf(const std::string& file) {
  // Upper-casing makes the match ignore case: "a/main.cof" gives ".COF" and the COFF bound. Every
  // other extension, ".obj" and none at all included, takes the HEX bound.
  const std::string extension = ToUpperAscii(std::filesystem::path(file).extension().string());
  return extension == ".COF" || extension == ".O" || extension == ".OUT" ? bounds::kCoff : bounds::kHex;
}

// The folder of a file the user chose, with its '/': a '\' in a folder's name is part of it.
std::string FolderOf(const std::string& file) {
  // Appending an empty component adds the trailing '/': "/w/p/a.hex" gives "/w/p/". A bare file
  // name has no parent and gives an empty string, not "/".
  const std::filesystem::path parent = std::filesystem::path(file).parent_path();
  return parent.empty() ? std::string() : (parent / "").string();
}

}  // namespace

// True for a regular file only, links followed; a folder or an empty path is false. The error_code
// overload turns a failed lookup into false instead of an exception.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// Replaces each "%t" or "%T" in one pass, so a marker inside the inserted text is not expanded
// again. "Targets Supported: %t" with "PIC16" becomes "Targets Supported: PIC16". Any other '%', a
// last one included, is copied as it stands; there is no escape, so "%%t" yields '%' followed by
// the targets.
std::string ReplaceTargetsMarker(const std::string& text_template, const std::string& targets) {
  std::string out;
  for (size_t i = 0; i < text_template.size(); ++i) {
    if (text_template[i] == '%' && i + 1 < text_template.size() && (text_template[i + 1] == 't' || text_template[i + 1] == 'T')) {
      out += targets;
      ++i;
    } else {
      out += text_template[i];
    }
  }
  return out;
}

// The port callback given to download_ reads dialog_ when it is called, not when it is made,
// because dialog_ is created only in the body below. Nothing may ask for the port text before
// that.
MainController::MainController(VilmoContext& ctx)
    : ctx_(ctx), download_{ctx.Api(), ctx.state, ctx.messages, ctx.devices, [this] { return dialog_->port_text; }} {
  ConnectionEnvironment env{ctx.libraries, ctx.state, ctx.messages, ctx.settings, ctx.paths.ini_file, ctx.paths.devices_file,
                            LibraryChoice{ctx.args.force_serial, ctx.args.force_usb}};
  dialog_ = std::make_unique<ConnectionDialog>(std::move(env), [this](const std::string& part) { ApplyTargetModes(part); });
  // Everything but the picture panel starts disabled; EnableControls opens the rest once the kind
  // of the connected unit is known.
  for (const char* name : kControls) enabled[name] = false;
  enabled[kPicturePanel] = true;
}

MainController::~MainController() = default;

void MainController::Create() {
  caption = std::string("ICD Control Program") + "   V" + kProgramVersion;
  ctx_.state.SetRunning(false);
  const IniFile& ini = ctx_.Settings();
  // The install tree's own folders are stored relative to it (StoredInstallPath): a moved or
  // copied tree opens its own folders, not those of the tree it came from.
  last_path = ResolvedInstallPath(ini.ReadString("ICD Paths", "Last Path", ""), ctx_.paths.base_dir);
  if (last_path.empty()) last_path = ctx_.paths.programmer_dir;
  mru.LoadFromIni(ini, "ICDMRU");
  dialog_->FillPorts();
  Changed();
}

void MainController::SetPanel(int index, const std::string& text) {
  status[index] = text;
  Changed();
}

// The plain list is kept beside the finished label so that AppearanceChanged can build the label
// again when the template text changes.
void MainController::SetTargetsSupported(const std::string& text) {
  supported_targets_text = text;
  label_text = ReplaceTargetsMarker(ctx_.state.TargetMessageText, text);
  Changed();
}

// The dialog works on a copy of the connection. An abort therefore leaves the old port, names and
// kind in place and only clears Connected; any other result replaces the whole record, even one
// that is not connected.
bool MainController::Connect(bool automatic) {
  ConnectionInfo info = connection;
  const ConnectionDialog::Result result = dialog_->Connect(automatic, info);
  if (result == ConnectionDialog::Result::kAborted) {
    connection.Connected = false;
    if (request_close) request_close();
    return false;
  }
  connection = info;
  if (connection.IcdKind == kKindPacket) {
    SetStatus(connection.TargetName.empty() ? "Not Detected" : connection.TargetName);
    uint8_t revision = 0;
    std::string err;
    std::string type = connection.FirmwareText;
    // A revision that cannot be read is no failure of the connection: the error text is dropped
    // and the type is shown without a number.
    if (ctx_.Api().ReadRevision(revision, err)) type += " Rev #" + std::to_string(revision);
    SetICDType(type + SupportedTargetsText(connection.SupportedTargets));
    // Bit 0x02 stands for PIC16 and 0x04 for PIC18, so a mask of 0x06 shows both. With neither bit
    // set the label keeps its former text.
    const bool pic16 = connection.SupportedTargets & 0x02, pic18 = connection.SupportedTargets & 0x04;
    if (pic16 && pic18) SetTargetsSupported("PIC16 and PIC18");
    else if (pic16) SetTargetsSupported("PIC16");
    else if (pic18) SetTargetsSupported("PIC18");
    // A packet unit without a connection stops here: its type and status stay visible, but no
    // modes are applied, the port panel is not updated and the recent files are not stored.
    if (!connection.Connected) return false;
    ApplyTargetModes();
  } else if (connection.IcdKind == kKindReload) {
    label_text.clear();
    SetICDType("TAV");
    SetStatus("Reload firmware");
  } else {
    SetICDType(connection.FirmwareText);
    SetStatus("");
  }
  if (IsSerialPortName(connection.PortName))
    SetCOMM(std::to_string(connection.BaudRate) + " - " + connection.PortName);
  else
    SetCOMM("USB - " + std::to_string(connection.BaudRate));
  if (connection.Connected && !mru.SaveToIni(ctx_.Settings(), "ICDMRU")) ReportSettingsNotSaved("");
  return connection.Connected;
}

void MainController::ApplyTargetModes() { ApplyTargetModes(connection.TargetName); }

// MCP250XX parts get fixed modes, which ModesChanged words as "Fast (5V only)" and "No Erase"; for
// all others ApplyEraseProgramMode decides. The dialog calls this overload with a part name of its
// own, since connection.TargetName is not updated until Connect has the dialog's result.
void MainController::ApplyTargetModes(const std::string& part) {
  if (part == "MCP250XX") {
    ctx_.state.SetProgramMode(0);
    ctx_.state.SetEraseMode(2);
  } else {
    ApplyEraseProgramMode(download_);
  }
}

void MainController::SetAllEnabled(bool on) {
  for (const char* name : kControls) enabled[name] = on;
}

// Starts a command: busy stays set and the actions stay off until EnableControls. Each way out of
// a command that goes on running the window must reach EnableControls, or the window stays locked.
void MainController::DisableControls() {
  busy = true;
  actions_enabled = false;
  SetAllEnabled(false);
  enabled["BitBtn1"] = true;
  Changed();
}

// Builds the control states from nothing by connection kind, so a command need not remember what
// was enabled before it. SHOW_RELOAD_NOTICE matters only for kinds other than kKindMc and
// kKindPacket; callers that have just shown an error pass false to spare the user a second
// message.
void MainController::EnableControls(bool show_reload_notice) {
  actions_enabled = true;
  SetAllEnabled(false);
  switch (connection.IcdKind) {
    case kKindMc:
      for (const char* name : {"configureserialport", "SpeedButton1", "downloadnewfirmware", "downloadtotarget"})
        enabled[name] = true;
      break;
    case kKindPacket:
      SetAllEnabled(true);
      if (connection.TargetName == "MCP250XX") enabled["runprogram"] = false;
      break;
    default:
      enabled["downloadnewfirmware"] = true;
      enabled["configureserialport"] = true;
      if (show_reload_notice) ctx_.messages.Box("Current TAV firmware needs reloading", "ICD");
      break;
  }
  busy = false;
  dialog_->PortChanged();
  // Set last because the packet case above switches everything on; the communication check is left
  // on only for a packet unit on a serial port.
  enabled["checkcomm"] =
      connection.IcdKind == kKindPacket && IsSerialPortName(connection.PortName);
  Changed();
}

// The section is named after the port in the connection, so this must run before a new Connect
// changes that port.
void MainController::SaveTargetSettings() {
  std::string error;
  if (!ctx_.Settings().Update(
          [&](IniFile& ini) { ctx_.state.SaveSettings(ini, ConnectionSection(connection.PortName)); }, &error))
    ReportSettingsNotSaved(error);
}

void MainController::ReportSettingsNotSaved(const std::string& error) {
  const std::string& ini = ctx_.paths.ini_file;
  std::string why = error;
  // The reason alone where the writer named the file too.
  for (const char* what : {"cannot write ", "cannot replace "})
    if (const std::string named = what + ini + ": "; why.rfind(named, 0) == 0) why.erase(0, named.size());
  ctx_.messages.Error("Could not write to the ini file " + ini + (why.empty() ? "" : ": " + why));
}

// Serves both as the library's progress callback and as a direct call. The first call of a phase
// opens the display at 0 with any earlier cancel cleared, later ones update it; the result is
// false once the user has cancelled, which also hides the display.
bool MainController::ShowDownloadProgress(int percent, bool cancel_enabled, const std::string& text) {
  progress.cancel_enabled = cancel_enabled;
  progress.caption = text;
  if (!progress.active) {
    progress.active = true;
    progress.cancelled = false;
    progress.percent_shown = false;
    progress.percent = 0;
    progress.visible = true;
    ctx_.Ui().ProgressChanged(progress);
    ctx_.Ui().ProcessEvents();
  } else {
    // The library calls this while its phase runs: pending window events run here, so a click
    // on Cancel is seen at the next call, whenever it came.
    ctx_.Ui().ProcessEvents();
    if (progress.cancelled) {
      progress.active = false;
      progress.visible = false;
    }
  }
  // Only the low byte is kept: 100 stays 100, while 256 would show as 0.
  progress.percent = percent & 0xFF;
  progress.percent_shown = true;
  ctx_.Ui().ProgressChanged(progress);
  return !progress.cancelled;
}

ProgressFn MainController::ProgressCallback() {
  return [this](int percent, bool cancel_enabled, const std::string& text) {
    return ShowDownloadProgress(percent, cancel_enabled, text);
  };
}

// Clearing active first sends ShowDownloadProgress through its opening branch, which forgets an
// earlier cancel and shows 100. That call sets active and visible again, so both are cleared after
// it.
void MainController::CloseProgress() {
  progress.active = false;
  if (progress.visible) ShowDownloadProgress(100, true, "");
  progress.active = false;
  progress.visible = false;
  ctx_.Ui().ProgressChanged(progress);
}

// The order matters: whatever can refuse the file runs before the steps that use up an ID or touch
// the part. Returns true only when the download succeeded and verification found nothing to
// report.
bool MainController::DownloadFile(const std::string& file) {
  DisableControls();
  download_warned_ = false;
  // Only a regular file of at most a program file's bound holds a program: reading a FIFO
  // would wait for a writer for ever, /dev/zero or a growing file fill memory. A missing file
  // is said further on.
  std::error_code ec;
  std::string why;
  // symlink_status does not follow links, so a link to a missing file counts as present and is
  // reported here by Open.
  if (ReadingFile probe; std::filesystem::exists(std::filesystem::symlink_status(file, ec)) &&
                         !probe.Open(file, FileBoundOf(file), &why)) {
    ctx_.messages.Error(file + " cannot be read: " + why);
    EnableControls(false);
    return false;
  }
  // A file with nothing to program is refused before the part is erased or an ID is used up.
  if (!FileGivesData(file)) {
    ctx_.messages.Error("There is no data to write in " + file);
    EnableControls(false);
    return false;
  }
  std::string detected;
  if (!CheckCodeTarget(download_, file, connection.IcdKind == kKindPacket, detected)) {
    EnableControls(false);
    return false;
  }
  // The detected part is stored before the modes are applied, because ApplyTargetModes() chooses
  // them by that name.
  connection.TargetName = detected;
  ApplyTargetModes();
  mru.Add(file);
  const BurnTimeOutcome burn = ApplyBurnTimeId(download_, file);
  if (!burn.proceed) {
    EnableControls(true);
    return false;
  }
  SetStatus(connection.TargetName);
  if (!CheckSupplyBeforeDownload(download_)) {
    EnableControls(false);
    return false;
  }
  std::string err;
  const bool ok = ctx_.Api().Download(file, ProgressCallback(), err);
  progress.active = false;
  progress.visible = false;
  ctx_.Ui().ProgressChanged(progress);
  // The burn goes on when its log or its ID source cannot be written, but the user is told: a
  // lost log line or an ID offered again would otherwise go unseen.
  std::string lost;
  // The log is finished after a failed download too, with OK telling the outcome. If both the log
  // and the ID source fail, the two sentences share one box, separated by a line break.
  if (const std::string why = FinishBurnLog(burn, file, ok); !why.empty())
    lost = "The burn log " + burn.log_file + " could not be written (" + why + "): the ID " + burn.value +
           " is not logged.";
  if (!burn.source_kept.empty())
    lost += std::string(lost.empty() ? "" : "\n") + "The ID " + burn.value + " was used, but " + burn.source_kept +
            ": the next download is offered the same ID.";
  if (!lost.empty()) {
    ctx_.messages.Box(lost, "ICD Warning");
    download_warned_ = true;
  }
  bool result = false;
  if (!ok) {
    if (progress.visible) ShowDownloadProgress(100, true, "");
    ctx_.messages.Error(err);
  } else {
    ctx_.state.SetRunning(false);
    int32_t length = 0;
    if (!ctx_.Api().VerificationLength(length)) {
      ctx_.messages.Error("Could not read the verification results");
    } else if (length == 0) {
      ApplyTargetModes();
      ShowDownloadComplete(download_);
      result = true;
    } else {
      std::string text;
      if (ctx_.Api().VerificationText(length, text)) ctx_.Ui().ShowVerification(text);
      else ctx_.messages.Error("Could not read the verification results");
    }
  }
  EnableControls(true);
  return result;
}

void MainController::DownloadCommand() {
  FileDialogRequest request;
  request.title = "Download To Target";
  request.filter =
      "COFF or HEX files (*.hex, *.cof, *.o, *.out, *.obj)|*.hex;*.cof;*.o;*.out;*.obj|COFF files (*.cof, *.o, "
      "*.out)|*.cof;*.o;*.out|Intel HEX files (*.hex, *.obj)|*.hex;*.obj|All Files|*.*";
  request.folder = last_path;
  const std::optional<FileDialogAnswer> answer = ctx_.Ui().OpenFile(request);
  if (!answer || answer->file.empty()) return;
  // Remembered before the download starts, so Close stores this folder even when the file is
  // refused.
  chosen_path = FolderOf(answer->file);
  DownloadFile(answer->file);
}

// One command for both directions, chosen by the running state. The state changes only after the
// library has accepted the call, so a refused Halt still counts as running.
void MainController::RunCommand() {
  DisableControls();
  std::string err;
  if (ctx_.state.Running) {
    if (ctx_.Api().Halt(err)) ctx_.state.SetRunning(false);
    else ctx_.messages.Error(err);
  } else {
    if (ctx_.Api().Run(err)) ctx_.state.SetRunning(true);
    else ctx_.messages.Error(err);
  }
  EnableControls(true);
}

void MainController::TestTargetCommand() {
  DisableControls();
  std::string name, err;
  if (ctx_.Api().TestTarget(name, err)) {
    connection.TargetName = name;
    SetStatus(name);
    ApplyTargetModes();
    ctx_.messages.Box("Target test passed", "ICD");
  } else {
    ctx_.messages.Error(err);
    SetStatus("Not Detected");
  }
  EnableControls(true);
}

void MainController::TestIcdCommand() {
  DisableControls();
  std::string err;
  if (ctx_.Api().TestIcd(err)) ctx_.messages.Box("ICD test passed", "ICD");
  else ctx_.messages.Error(err);
  EnableControls(true);
}

void MainController::CheckCommCommand() {
  DisableControls();
  const std::string port = dialog_->port_text;
  // A serial port is passed as -1. Otherwise the last character gives the number: a text ending in
  // '3' gives 3, while one ending in '0' or a letter, or an empty text, gives 0.
  int number = -1;
  if (!IsSerialPortName(port)) {
    const char last = port.empty() ? '\0' : port.back();
    number = last >= '1' && last <= '9' ? last - '0' : 0;
  }
  std::string result;
  if (ctx_.Api().TestComm(number, result)) ctx_.messages.Box(result, "ICD Interface Program");
  else ctx_.messages.Box(result, "ICD");
  EnableControls(true);
}

void MainController::UpdateFirmwareCommand() { RunFirmwareUpdate(*this); }

void MainController::ConfigurePortCommand() {
  SaveTargetSettings();
  busy = true;
  // Connect has already asked for the close when the dialog was aborted; the request here also
  // covers a dialog that ended without a connection.
  if (!Connect(false)) {
    busy = false;
    if (request_close) request_close();
    return;
  }
  EnableControls(true);
}

void MainController::HelpCommand() {
  ctx_.Ui().OpenHelp(ctx_.paths.compiler_dir + kHelpFolder + kHelpContents);
}

void MainController::AdvancedCommand() {
  DisableControls();
  ctx_.Ui().ShowAdvanced();
  // Repeated so that the controls are off during the target test, whatever happened while the
  // window was open.
  DisableControls();
  busy = true;
  std::string name, err;
  // The target may differ after the advanced window, so its name and modes are refreshed. A failed
  // test is silent and keeps the former name.
  if (ctx_.Api().TestTarget(name, err)) {
    connection.TargetName = name;
    SetStatus(name);
    ApplyTargetModes();
  }
  EnableControls(true);
  busy = false;
}

void MainController::ProductionTestCommand() { ctx_.Ui().ShowProductionTest(); }

void MainController::Close() {
  busy = true;
  // The recent files, the last folder and the target's settings go into the file in one write of
  // it, made on the file as it is then (the recent list merges with what another window stored).
  std::string error;
  const bool saved = ctx_.Settings().Update(
      [&](IniFile& ini) {
        mru.SaveToIni(ini, "ICDMRU");
        // The settings writer refuses a folder whose name holds a line break; the old one stays.
        ini.WriteString("ICD Paths", "Last Path",
                        StoredInstallPath(chosen_path.empty() ? last_path : chosen_path, ctx_.paths.base_dir));
        // Target settings are written only for a connected packet unit; otherwise the section in
        // the file keeps its old values.
        if (connection.IcdKind == kKindPacket && connection.Connected)
          ctx_.state.SaveSettings(ini, ConnectionSection(connection.PortName));
      },
      &error);
  // The program ends all the same; the user learns that what it kept is lost (a full disk).
  if (!saved) ReportSettingsNotSaved(error);
  // Without a bound library there is nothing to disconnect. A refusal is ignored, since the
  // program is ending and the archives must still be released.
  if (ctx_.libraries.IsBound()) {
    std::string err;
    ctx_.Api().Disconnect(err);
  }
  ctx_.archives.ReleaseAll();
}

// The caption names what the next RunCommand will do, not the present state.
void MainController::RunningChanged(bool running) {
  run_caption = running ? "Stop Program" : "Run Program";
  Changed();
}

// Keeps the stored picture text as read, apart from the path shown. If that file is missing, the
// default picture appears, but SaveSettings can still write the user's own entry back.
void MainController::LoadSettings(IniFile& ini, const std::string& section) {
  const std::string fallback = ctx_.paths.programmer_dir + "spbu.bmp";
  stored_picture_.reset();
  if (ini.ValueExists(section, "BMP")) stored_picture_ = ini.ReadString(section, "BMP", "");
  std::string bmp = stored_picture_ ? ResolvedInstallPath(*stored_picture_, ctx_.paths.base_dir) : fallback;
  if (!FileExists(bmp)) bmp = fallback;
  shown_picture_ = bmp;
  ctx_.state.SetBackgroundPicture(bmp);
  ctx_.state.SetTargetMessagePos(static_cast<int>(ini.ReadInteger(section, "Target Message X", 208)),
                                 static_cast<int>(ini.ReadInteger(section, "Target Message Y", 114)));
  ctx_.state.SetTargetMessageVisible(ini.ReadBool(section, "Target Message Visible", true));
  ctx_.state.SetTargetMessageText(ini.ReadString(section, "Target Message Text", "Targets Supported: %t"));
  window_left = static_cast<int>(ini.ReadInteger(section, "Left", 208));
  window_top = static_cast<int>(ini.ReadInteger(section, "Top", 114));
  Changed();
}

void MainController::SaveSettings(IniFile& ini, const std::string& section) {
  // While the picture is still the one LoadSettings chose, the text read from the file is written
  // back unchanged. Example: a stored "pics/a.bmp" that is missing shows spbu.bmp, yet
  // "pics/a.bmp" is saved again; only a newly chosen picture replaces it.
  const bool kept = stored_picture_ && ctx_.state.BackgroundPicture == shown_picture_;
  ini.WriteString(section, "BMP", kept ? *stored_picture_ : StoredInstallPath(ctx_.state.BackgroundPicture, ctx_.paths.base_dir));
  ini.WriteInteger(section, "Target Message X", ctx_.state.TargetMessageX);
  ini.WriteInteger(section, "Target Message Y", ctx_.state.TargetMessageY);
  ini.WriteBool(section, "Target Message Visible", ctx_.state.TargetMessageVisible);
  ini.WriteString(section, "Target Message Text", ctx_.state.TargetMessageText);
  // A negative coordinate is not written, so the file keeps the last position stored for that
  // axis.
  if (window_left >= 0) ini.WriteInteger(section, "Left", window_left);
  if (window_top >= 0) ini.WriteInteger(section, "Top", window_top);
}

void MainController::ModesChanged() {
  const int erase = ctx_.state.EraseMode;
  // Panel 2 shows the erase mode, where any value but 0 and 1 reads "No Erase"; panel 1 shows the
  // program mode, where any nonzero value reads as normal.
  status[2] = erase == 0 ? "Bulk" : erase == 1 ? "When needed" : "No Erase";
  status[1] = ctx_.state.ProgramMode != 0 ? "Normal (5V or 3V)" : "Fast (5V only)";
  Changed();
}

void MainController::AppearanceChanged() {
  // An empty name stands for no picture, so the window is never handed a path that did not exist
  // at this check.
  picture = FileExists(ctx_.state.BackgroundPicture) ? ctx_.state.BackgroundPicture : std::string();
  label_visible = ctx_.state.TargetMessageVisible;
  label_x = ctx_.state.TargetMessageX;
  label_y = ctx_.state.TargetMessageY;
  label_text = ReplaceTargetsMarker(ctx_.state.TargetMessageText, supported_targets_text);
  Changed();
}

}  // namespace jx::vilmo
