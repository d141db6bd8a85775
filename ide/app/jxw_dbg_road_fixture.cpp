/*
 * Drives the real main window, offscreen, as a debugger against a simulated unit that runs in a
 * process of its own. Control passes from the unit to the window to the compile to Enable: the
 * unit's terminal path becomes the port in a settings file, the window is built on that file's
 * folder, and the compiled program is what the debugger loads. The steps share the folder root_,
 * the window, its Debug form and the scripted answers in ui_. A test must set the part, compiler,
 * formats and library settings before these steps, which read them as they run.
 */
#include "ide/app/jxw_dbg_road_fixture.h"

#include <QComboBox>
#include <filesystem>
#include <utility>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "ide/debugger/qt/jxw_dbg_configure_window.h"

namespace jx::ide {

namespace fs = std::filesystem;

namespace {

// MISSING must come in empty, since the result is just whether it still is. Only the first absent
// tool is named.
bool ToolsPresent(std::string& missing) {
  if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable()) missing = "pseudo-terminals";
  else if (!jx::test::GpsimAvailable()) missing = "gpsim";
  return missing.empty();
}

}  // namespace

DebugRoadFixture::DebugRoadFixture(std::string tag, int unit_seconds, QSize window_size)
    : tag_(std::move(tag)), unit_seconds_(unit_seconds), window_size_(window_size) {}

void DebugRoadFixture::SetUp() {
  std::string missing;
  if (!ToolsPresent(missing)) {
    // FAIL and GTEST_SKIP both return from SetUp, so without the tools no folder is made and
    // window_ and unit_ stay null; TearDown copes with that.
    if (jx::test::InCi()) FAIL() << missing << " missing";
    GTEST_SKIP() << missing << " missing";
  }
  root_ = test::MakeTempDir(tag_) + "/";
  work_ = root_ + "work/";
  fs::create_directories(work_);
  fs::create_directories(root_ + "config");
  shots_ = std::string(JX_BINARY_DIR) + "/screenshots/";
  fs::create_directories(shots_);
}

void DebugRoadFixture::TearDown() {
  if (window_) {
    DebugForm* form = window_->Debugger();
    if (form->Session().IsDebuggerLoaded()) {
      form->Session().StopDebugger(true, nullptr);
      // The stop may finish later through the event loop, so it is pumped here, for at most 20
      // seconds, while the unit can still answer.
      WaitFor([&] { return !form->Session().StopPending(); });
    }
    window_->close();
  }
  window_.reset();
  unit_.reset();
}

void DebugRoadFixture::StartUnit(const std::string& part, const std::vector<std::string>& extra) {
  std::vector<std::string> args{"--part",          part, "--database",   std::string(JX_STAGE_DIR) + "/utils/devices.dat",
                                "--reopen-resets", "1",  "--max-seconds", std::to_string(unit_seconds_)};
  // EXTRA goes after the fixture's own arguments, such as "--damage-at" "0x10".
  args.insert(args.end(), extra.begin(), extra.end());
  unit_ = std::make_unique<jx::dbg::sim::UnitProcess>(std::string(JX_BINARY_DIR) + "/tools/jx_dbg_simunit", args);
  ASSERT_FALSE(unit_->Path().empty());
}

void DebugRoadFixture::OpenWindow(const std::string& port) {
  IniFile ini(root_ + "config/jxw.ini");
  ini.WriteBool("jxwform", "userini", true);
  ini.WriteInteger("fileformats", "stayupne", 0);
  ini.WriteBool("fileformats", "forcecoff", false);
  ini.WriteInteger("fileformats", "debug", debug_format_);
  ini.WriteInteger("fileformats", "object", object_format_);
  ini.WriteString("jxwdebug", "Debugger-type", "ICD-KLINK");
  ini.WriteString("ICD-KLINK", "PORT", port);
  ini.WriteString("ICD-KLINK", "BAUD_RATE", "115200");
  // These come after PORT and BAUD_RATE, so an entry with one of those keys replaces the value
  // written above.
  for (const auto& [key, value] : library_settings_) ini.WriteString("ICD-KLINK", key, value);
  dirs_ = std::make_unique<InstallDirs>(std::string(JX_STAGE_DIR) + "/jxw", root_ + "config");
  trace_ = std::make_unique<TraceLog>(root_ + "state");
  window_ = std::make_unique<MainWindow>(WindowServices{*dirs_, *trace_, ui_, opener_});
  window_->ShowFirst({});
  window_->showNormal();
  window_->resize(window_size_);
  form_ = window_->Debugger();
  form_->show_verification = [this](const std::string& text) { verification_.push_back(text); };
  form_->ask_warning = [](const std::string&, const std::string&, bool&) { return true; };
  QApplication::processEvents();
}

void DebugRoadFixture::CompileProgram(const std::string& source) {
  ASSERT_TRUE(WriteFileAtomic(work_ + "prog.c", source));
  MainController& c = window_->Controller();
  ASSERT_EQ(c.DoOpenFile(work_ + "prog.c", 'R'), 0);
  c.SetForceDebuggerBuild(true);
  QComboBox* box = window_->CompilerSelect();
  const int compiler = box->findText(QString::fromStdString(compiler_));
  // findText gives -1 for a name the box lacks; stopping here keeps the compile from running with
  // no compiler chosen.
  ASSERT_GE(compiler, 0) << compiler_;
  box->setCurrentIndex(compiler);
  window_->NamedAction("ActionCompile")->trigger();
  // As after Enable Debugger's recompile: the flag is for that compile alone.
  c.SetForceDebuggerBuild(false);
  ASSERT_FALSE(c.LastCompileFailed());
  // Format 3 expects prog.cod; any other value, such as the default 4, expects prog.cof.
  ASSERT_TRUE(fs::exists(work_ + (debug_format_ == 3 ? "prog.cod" : "prog.cof")));
}

// Checks nothing itself, so tests of a failing start can examine the state afterwards.
void DebugRoadFixture::EnableDebugger() {
  form_->Action("ActionDbgEnable")->trigger();
  QApplication::processEvents();
}

void DebugRoadFixture::StartSession(const std::string& source, const std::vector<std::string>& extra) {
  // An ASSERT inside a helper leaves only that helper; the wrapper ends this method too, before
  // unit_->Path() is used.
  ASSERT_NO_FATAL_FAILURE(StartUnit(part_, extra));
  OpenWindow(unit_->Path());
  ASSERT_NO_FATAL_FAILURE(CompileProgram(source));
  EnableDebugger();
  ASSERT_EQ(form_->Session().State(), dsReady)
      << (Errors().empty() ? form_->StateText().toStdString() : Errors().front());
}

void DebugRoadFixture::ApplyOption(const std::string& name, const std::string& value) {
  ConfigureWindow* configure = form_->Configure();
  // Stays -1 when no row has the name, which the assertion below reports.
  int row = -1;
  for (int r = 0; r < configure->Grid()->rowCount(); ++r)
    if (configure->Grid()->item(r, 0) && configure->Grid()->item(r, 0)->text().toStdString() == name) row = r;
  ASSERT_GE(row, 0) << name;
  configure->SetGridValue(row, QString::fromStdString(value));
  ASSERT_EQ(configure->GridValues().at(static_cast<size_t>(row)), value) << name;
  configure->ApplyButton()->click();
}

std::vector<std::string> DebugRoadFixture::Errors() const {
  std::vector<std::string> texts;
  for (const MessageRequest& m : ui_.asked)
    if (m.icon == BoxIcon::kError) texts.push_back(m.text);
  return texts;
}

}  // namespace jx::ide
