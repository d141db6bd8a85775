// The debugger's writers in the IDE offscreen, on a session with the simulated unit: a snapshot
// that overwrites its file, one that appends to it, the Break Log's output and the profile of
// every debugger setting, each against the user's own link, another user's link, a FIFO with and
// without a reader, a folder, a full disk and a kill in the middle
// (common/testsupport/jx_writer_attacks.h). Every question is answered Yes.
#include <gtest/gtest.h>

#include <QAction>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "common/testsupport/jx_writer_attacks.h"
#include "ide/app/jxw_dbg_road_fixture.h"
#include "ide/debugger/jxw_dbg_snapshot.h"
#include "ide/debugger/qt/jxw_dbg_breaklog_window.h"
#include "ide/debugger/qt/jxw_dbg_configure_window.h"
#include "ide/debugger/qt/jxw_dbg_form.h"
#include "ide/debugger/qt/jxw_dbg_snapshot_dialog.h"

namespace jx::ide {
namespace {

constexpr const char* kWritersProgram =
    "#device PIC18F452\n"
    "#fuses HS,NOWDT,NOLVP,DEBUG\n"
    "unsigned int8 counter;\n"
    "void main() {\n"
    "   counter = 0;\n"
    "   while (1) counter++;\n"
    "}\n";

// What a break log holds once the breakpoint was passed (the write is what is attacked here).
constexpr const char* kLoggedLine = "01:02\t6\t9\tthe line the break log logged";

class DebugWriters : public DebugRoadFixture {
 protected:
  DebugWriters() : DebugRoadFixture("idedebugwriters", 600, QSize(1280, 860)) {}

  // Runs COMMAND under FAULT (in a child process for a full disk or a kill); the outcome by the
  // boxes it showed: any box but a question is a failure the command reported.
  test::WriteOutcome Run(const std::function<void()>& command, test::WriteFault fault) {
    auto body = [&] {
      ui_.asked.clear();
      ui_.box_answers.assign(8, BoxAnswer::kYes);
      command();
      test::WriteOutcome outcome;
      outcome.ok = true;
      for (const MessageRequest& m : ui_.asked) {
        outcome.said += m.text + "\n";
        if (m.style != BoxStyle::kYesNo) outcome.ok = false;
      }
      return outcome;
    };
    return fault == test::WriteFault::kNone ? body() : test::RunUnderFault(fault, body);
  }

  // A snapshot of the status and a few RAM bytes into FILE, overwriting or appending (WHERE).
  void Snapshot(const std::string& file, int where) {
    SnapshotSettings settings;
    settings.status = true;
    settings.ram = true;
    settings.ramstart = 0;
    settings.ramend = 0x0F;
    settings.where = where;
    settings.filename = file;
    form_->Snapshots()->Model().settings = settings;
    form_->run_snapshot_dialog = [](SnapshotDialog&) { return true; };
    QAction* action = form_->Action("ActionDbgSnapshot");
    EXPECT_TRUE(action->isEnabled());
    action->trigger();
  }
};

TEST_F(DebugWriters, EveryDebuggerWriterSurvivesLinksFifosFoldersAFullDiskAndAKill) {
  ASSERT_NO_FATAL_FAILURE(StartSession(kWritersProgram));
  auto contains = [](const char* part) {
    return [part](const std::string& bytes) { return bytes.find(part) != std::string::npos; };
  };
  const std::vector<test::AttackedWriter> writers = {
      {"jxw Snapshot: Overwrite file",
       [&](const std::string& file, test::WriteFault fault) { return Run([&] { Snapshot(file, kSnapOverwrite); }, fault); },
       contains("   PC="), "snap.txt"},
      {"jxw Snapshot: Append",
       [&](const std::string& file, test::WriteFault fault) { return Run([&] { Snapshot(file, kSnapAppend); }, fault); },
       contains("   PC="), "snap.txt"},
      {"jxw Break Log: Save",
       [&](const std::string& file, test::WriteFault fault) {
         return Run([&] {
           form_->BreakLog()->Model().results = {kLoggedLine};
           ui_.save_answers = {file};
           form_->BreakLog()->Save();
         }, fault);
       },
       contains(kLoggedLine), "log.txt"},
      {"jxw Configure: Save profile",
       [&](const std::string& file, test::WriteFault fault) {
         return Run([&] {
           ui_.save_answers = {file};
           form_->Configure()->SaveProfile();
         }, fault);
       },
       contains("[snapshot]"), "all.dbg"},
  };
  std::string table = test::AttackTableHeading() + "\n";
  for (test::AttackedWriter w : writers) {
    w.in_process = true;
    table += test::AttackWriter(w) + "\n";
  }
  std::cout << table;
  EXPECT_EQ(table.find("FAIL"), std::string::npos) << table;
}

}  // namespace
}  // namespace jx::ide
