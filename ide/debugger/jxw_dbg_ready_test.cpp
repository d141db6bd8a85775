// Whether a project can be debugged: the symbol file's compile settings, the two questions that
// switch the debug file to COFF and build with the debugger's provisions, and the one recompile.
#include <gtest/gtest.h>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "ide/debugger/jxw_dbg_ready.h"
#include "ide/shell/jxw_scripted_ui.h"

namespace jx::ide {
namespace {

struct DebugReadyRun {
  bool ready = false;
  int coff = 0, compiles = 0;
  std::vector<bool> force;
};

DebugReadyRun RunCheck(const std::string& sym_text, ScriptedUi& ui, bool compile_clean = true, bool write = true) {
  std::string dir = test::MakeTempDir("dbgready");
  if (write) EXPECT_TRUE(WriteFileAtomic(dir + "/p.sym", sym_text));
  DebugReadyRun run;
  DebugReadyHooks hooks;
  hooks.set_coff = [&run] { ++run.coff; };
  hooks.force_debugger_build = [&run](bool on) { run.force.push_back(on); };
  hooks.compile = [&run, compile_clean] {
    ++run.compiles;
    return compile_clean;
  };
  run.ready = CheckDebugReady(dir + "/p", ui, hooks);
  return run;
}

constexpr const char* kReadySym =
    "Project Files:\n    /w/p.c\n\nCompiler Settings:\n    ICD Provisions: Yes\n    Debug/COFF: Yes\n";

TEST(DebugReady, ACompiledProjectForTheDebuggerIsReadyAtOnce) {
  ScriptedUi ui;
  DebugReadyRun run = RunCheck(kReadySym, ui);
  EXPECT_TRUE(run.ready);
  EXPECT_EQ(run.compiles, 0);
  EXPECT_TRUE(ui.asked.empty());
  // A symbol file without the settings block says nothing against debugging.
  EXPECT_TRUE(RunCheck("Project Files:\n    /w/p.c\n", ui).ready);
}

TEST(DebugReady, WithoutASymbolFileTheProjectMustBeCompiled) {
  ScriptedUi ui;
  DebugReadyRun run = RunCheck("", ui, true, false);
  EXPECT_FALSE(run.ready);
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.asked[0].text, "Project must be compiled first.");
}

TEST(DebugReady, YesSwitchesToCoffAndRecompilesOnce) {
  ScriptedUi ui;
  ui.box_answers = {BoxAnswer::kYes, BoxAnswer::kYes};
  DebugReadyRun run = RunCheck("Compiler Settings:\n    Debug/MAP: Yes\n", ui);
  EXPECT_TRUE(run.ready);
  EXPECT_EQ(run.coff, 1);
  EXPECT_EQ(run.compiles, 1);
  EXPECT_EQ(run.force, (std::vector<bool>{true, false}));
  ASSERT_EQ(ui.asked.size(), 2u);
  EXPECT_EQ(ui.asked[0].caption, "Jxw");
  EXPECT_TRUE(ui.asked[0].text.starts_with("The debugger only supports the Expanded COD format or COFF."));
  EXPECT_EQ(ui.asked[1].text,
            "Your code does not have ICD mode enable. To recompile with this mode click YES, otherwise you have to "
            "add \"#device icd=true\" to your code.");

  // A compile error leaves the debugger off.
  ScriptedUi again;
  again.box_answers = {BoxAnswer::kYes};
  DebugReadyRun failed = RunCheck("Compiler Settings:\n    ICD Provisions: Yes\n", again, false);
  EXPECT_FALSE(failed.ready);
  EXPECT_EQ(failed.compiles, 1);
  EXPECT_EQ(failed.force, std::vector<bool>{false});
}

TEST(DebugReady, NoEndsTheCheckWithoutACompile) {
  ScriptedUi ui;
  ui.box_answers = {BoxAnswer::kNo};
  DebugReadyRun run = RunCheck("Compiler Settings:\n", ui);
  EXPECT_FALSE(run.ready);
  EXPECT_EQ(run.compiles, 0);
  EXPECT_EQ(run.coff, 0);
  EXPECT_EQ(ui.asked.size(), 1u);
}

}  // namespace
}  // namespace jx::ide
