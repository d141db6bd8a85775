/*
 * Owns the controllers and walks one run from start to exit code. Run checks the library and the
 * device database, registers the listeners, creates the forms and then takes one path: the
 * troubleshooter, the serial check, or a connection followed by a batch operation or the main
 * window loop. The controllers share one context and its target state, which is given plain
 * pointers to them. Once the forms exist, each path ends in Finish, which stops the frame threads
 * before it ends the logs and clears the listeners.
 */
#include "vilmo/core/vl_program.h"

#include "common/dirs/jx_dirs.h"

#include "vilmo/core/vl_messages.h"
#include "vilmo/core/vl_uploads.h"

namespace jx::vilmo {

namespace {

constexpr const char* kLoadError = "Error loading: TAVICD library";

// What is wrong with the device database, when it is damaged (a size of no whole blocks):
// every form reads it, so the program says so once instead of failing inside.
std::string DatabaseDamage(const DeviceDb& devices) {
  // Opening the file is the whole check: the result is dropped at once and only a DeviceDbError
  // becomes text, so an empty string means no damage was found.
  try {
    DeviceBlockFile::Open(devices.GetDeviceFileName(), DeviceBlockFile::Mode::kRead);
  } catch (const DeviceDbError& e) {
    return e.what();
  }
  return {};
}

}  // namespace

// Splits at either line-break character, so the empty piece inside a CR LF pair is skipped. "Port:
// ok" passes by its last four characters, the baud summary only by an exact match, and a single
// other line fails the report. A report with no text lines fails too.
bool SerialCheckPassed(const std::string& report) {
  bool any = false;
  size_t start = 0;
  while (start < report.size()) {
    size_t end = report.find_first_of("\r\n", start);
    if (end == std::string::npos) end = report.size();
    const std::string line = report.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    any = true;
    const bool ok = line.size() >= 4 && line.compare(line.size() - 4, 4, ": ok") == 0;
    if (!ok && line != "Baud result: ok for all rates") return false;
  }
  return any;
}

VilmoProgram::VilmoProgram(LibrarySet& libraries, TargetState& state, Messages& messages, DeviceDb& devices,
                           TFWArchiveAccess& archives, TFirmwareFinder& finder, VilmoPaths paths, CommandLine args,
                           std::optional<IniFile> settings_read)
    : ctx_{libraries, state, messages, devices, archives, finder, std::move(paths), std::move(args)} {
  // Settings read earlier are taken over only when they come from the file this run uses; this
  // must precede the log folder lookup below, which reads them.
  if (settings_read && settings_read->Path() == ctx_.paths.ini_file) ctx_.settings.Adopt(std::move(*settings_read));
  // The log folder the settings name, from the settings read once.
  if (ctx_.paths.log_dir.empty()) ctx_.paths.log_dir = LogFolder(ctx_.Settings());
  messages.SetBatchLog(ctx_.args.batch_log);
  // The order matters: the Advanced logic takes a reference to the main controller, and the two
  // windows after it take one to the Advanced logic.
  selection_ = std::make_unique<FirmwareSelection>(ctx_);
  main_ = std::make_unique<MainController>(ctx_);
  main_->firmware_selection = selection_.get();
  split_notice_ = std::make_unique<SplitFirmwareNotice>(ctx_);
  advanced_ = std::make_unique<AdvancedController>(ctx_, *main_);
  production_ = std::make_unique<ProductionTest>(*advanced_);
  write_one_ = std::make_unique<WriteOneWord>(*advanced_);
}

VilmoProgram::~VilmoProgram() {
  // The state is only referenced here and may outlive this object, so its pointers to the
  // controllers go before the controllers do.
  ctx_.state.ClearListeners();
  // A test thread of a hardware frame never outlives the program.
  advanced_->StopFrameThreads();
}

void VilmoProgram::CreateForms() {
  // Each controller is registered before its Create, so it is already a listener while it sets
  // itself up.
  ctx_.state.AddListener(main_.get());
  main_->Create();
  ctx_.state.AddListener(advanced_.get());
  advanced_->Create();
}

int VilmoProgram::Run(bool loaded) {
  const CommandLine& args = ctx_.args;
  // Neither early return reaches Finish: no listener, form or log exists yet. A batch run reports
  // 1, an interactive one 0.
  if (!loaded) {
    ctx_.messages.Box(kLoadError, kPlainCaption);
    return args.IsBatch() ? kExitFailed : kExitOk;
  }
  if (const std::string damage = DatabaseDamage(ctx_.devices); !damage.empty()) {
    ctx_.messages.Box(damage, kPlainCaption);
    return args.IsBatch() ? kExitFailed : kExitOk;
  }
  // Noted before any log is started, so that StartLogs and the batch error file can see the path
  // and refuse to replace the file about to be programmed.
  if (!args.download_file.empty()) read_.Note(args.download_file);
  std::string err;
  if (args.debug_log && !ctx_.libraries.StartLogs(ctx_.paths.log_dir, read_, err)) ctx_.messages.Box(err, kPlainCaption);
  // Serial wins when both options are given.
  if (args.force_serial) ctx_.libraries.Select(LibrarySet::kSerial);
  else if (args.force_usb) ctx_.libraries.Select(LibrarySet::kUsb);

  ctx_.state.AddListener(selection_.get());
  // A batch file means a connection first (the serial check makes none).
  if (!args.download_file.empty() || !args.read_all_file.empty() || !args.read_eeprom_file.empty())
    ctx_.Ui().ShowStatusText("ICD", "Connecting to ICD");
  CreateForms();
  if (create_windows) create_windows(*this);

  int code = kExitOk;
  if (args.troubleshooter) {
    if (!ctx_.libraries.Select(LibrarySet::kSerial)) {
      ctx_.messages.Box(kLoadError, kPlainCaption);
    } else {
      ctx_.Ui().ShowTroubleshooter();
    }
    Finish();
    return code;
  }
  if (args.serial_check_port > 0) {
    if (!ctx_.libraries.Select(LibrarySet::kSerial)) {
      ctx_.messages.Box(kLoadError, kPlainCaption);
      code = kExitFailed;
    } else {
      ctx_.Ui().ShowStatusText("Serial test", "Performing serial communication test");
      std::string result;
      // A false result means the test could not be carried out, and the text is the error. A true
      // result only means there is a report, which still has to be judged line by line.
      if (!ctx_.Api().TestComm(args.serial_check_port, result)) {
        ctx_.messages.Box(result, kPlainCaption);
        code = kExitFailed;
      } else if (!SerialCheckPassed(result)) {
        // The test ran and found the link faulty: its report is the reason.
        ctx_.messages.Box(result, "Serial test");
        code = kExitFailed;
      } else {
        ctx_.Ui().ShowStatusText("Serial test", result);
      }
    }
    Finish();
    return code;
  }
  if (!main_->Connect(true)) {
    Finish();
    return args.IsBatch() ? kExitFailed : kExitOk;
  }
  if (main_->connection.IcdKind == kKindPacket && ctx_.Ui().Interactive() && !args.IsBatch())
    split_notice_->ShowIfNeeded();

  // RunBatch sets this to tell a finished batch operation from none requested, since both can
  // return kExitOk.
  bool ran = false;
  code = RunBatch(ran);
  if (!ran) {
    CheckFirmwareAge();
    ctx_.Ui().HideStatusText();
    main_->EnableControls(true);
    if (run_main_window) run_main_window();
  }
  Finish();
  return code;
}

// At most one operation runs: a download comes before a full read, and that before a data EEPROM
// read. RAN is set at the top so that a failed operation also ends the program instead of opening
// the main window.
int VilmoProgram::RunBatch(bool& ran) {
  const CommandLine& args = ctx_.args;
  ran = true;
  UploadContext upload{ctx_.Api(), ctx_.messages, main_->ProgressCallback(), [this] { main_->CloseProgress(); }};
  if (!args.download_file.empty()) {
    ctx_.messages.OpenBatchErrorFile(ctx_.paths.log_dir, read_);
    ctx_.Ui().HideStatusText();
    if (!main_->DownloadFile(args.download_file)) return kExitFailed;
    main_->RunCommand();
    if (ctx_.state.Running) {
      ctx_.Ui().ShowStatusText("ICD", "The program should now be running");
      ctx_.Ui().Wait(1000);
    }
    ctx_.Ui().HideStatusText();
    // Success needs the target running, not just programmed: a download that warned but did not
    // start gives 1, and only one that started gives 2.
    if (!ctx_.state.Running) return kExitFailed;
    return main_->DownloadWarned() ? kExitWarned : kExitOk;
  }
  if (!args.read_all_file.empty()) {
    ctx_.messages.OpenBatchErrorFile(ctx_.paths.log_dir, read_);
    ctx_.Ui().HideStatusText();
    if (!UploadToHexFile(upload, args.read_all_file)) return kExitFailed;
    ctx_.Ui().ShowStatusText("ICD", "The device is read to the supplied file");
    ctx_.Ui().Wait(1000);
    ctx_.Ui().HideStatusText();
    return kExitOk;
  }
  if (!args.read_eeprom_file.empty()) {
    ctx_.messages.OpenBatchErrorFile(ctx_.paths.log_dir, read_);
    ctx_.Ui().HideStatusText();
    if (!UploadDataEepromToHexFile(upload, args.read_eeprom_file)) return kExitFailed;
    ctx_.Ui().ShowStatusText("ICD", "The device data eeprom is read to the supplied file");
    ctx_.Ui().Wait(1000);
    ctx_.Ui().HideStatusText();
    return kExitOk;
  }
  ran = false;
  return kExitOk;
}

void VilmoProgram::CheckFirmwareAge() {
  const ConnectionInfo& c = main_->connection;
  if (c.IcdKind != kKindPacket || c.ProductionUnit) return;
  uint8_t revision = 0;
  std::string err;
  // The age check is only a hint, so a unit whose revision cannot be read is passed over without a
  // message.
  if (!ctx_.Api().ReadRevision(revision, err)) return;
  // A FirmwareV2 unit is looked up by its whole revision byte, others by the top three bits alone:
  // 0x65 becomes 0x60.
  const int code = c.FirmwareV2 ? revision : (revision & 0xE0);
  if (ctx_.finder.IsNewerAvailable(code, 0xFFFF, FirmwareVersionText(c.FirmwareText)))
    ctx_.messages.Box("The connected ICD has an older version of the firmware. It is recomended that you update.", "ICD");
}

void VilmoProgram::Finish() {
  // The libraries stay loaded only as long as the program runs: no test thread may still call them.
  advanced_->StopFrameThreads();
  std::string err;
  if (ctx_.args.debug_log && !ctx_.libraries.FinishLogs(err)) ctx_.messages.Box(err, kPlainCaption);
  ctx_.Ui().HideStatusText();
  ctx_.state.ClearListeners();
}

}  // namespace jx::vilmo
