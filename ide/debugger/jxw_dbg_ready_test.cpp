// Whether a project can be debugged: the symbol file's compile settings, the two questions that
// switch the debug file to COFF and build with the debugger's provisions, and the one recompile.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/process/jx_process.h"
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
  if (write) { EXPECT_TRUE(WriteFileAtomic(dir + "/p.sym", sym_text)); }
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

// The symbol file is read as every file a user names: a FIFO (which held Enable Debugger for
// ever) with or without a writer that stalls, a device (read until memory ran out), a folder, a
// file past a compiler report's bound or (for a user other than root) a file without read
// permission in its place is named with the reason.
TEST(DebugReady, ASymbolFileThatIsNoFileIsNamedWithTheReason) {
  const std::string dir = test::MakeTempDir("dbgready-sym");
  std::vector<std::pair<std::string, std::string>> cases = {
      {"fifo", "it is not a regular file but a FIFO"},
      {"stalled", "it is not a regular file but a FIFO"},
      {"zero", "it is not a regular file but a device"},
      {"folder", "Is a directory"},
      {"huge", "it holds more than 16 MiB, the most a compiler report file holds"}};
  ASSERT_EQ(mkfifo((dir + "/fifo.sym").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir + "/stalled.sym").c_str(), 0600), 0);
  // A writer that opened it and sends nothing.
  const int stalled = open((dir + "/stalled.sym").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(stalled, 0);
  std::filesystem::create_symlink("/dev/zero", dir + "/zero.sym");
  std::filesystem::create_directory(dir + "/folder.sym");
  std::ofstream(dir + "/huge.sym") << "Compiler Settings:\n";
  std::filesystem::resize_file(dir + "/huge.sym", uint64_t{1} << 30);
  std::filesystem::create_symlink("nowhere", dir + "/dangling.sym");
  if (geteuid() != 0) {
    std::ofstream(dir + "/locked.sym") << "Compiler Settings:\n";
    chmod((dir + "/locked.sym").c_str(), 0);
    cases.emplace_back("locked", "Permission denied");
  }
  for (const auto& k : cases) {
    ScriptedUi ui;
    DebugReadyHooks hooks;
    EXPECT_FALSE(CheckDebugReady(dir + "/" + k.first, ui, hooks)) << k.first;
    ASSERT_EQ(ui.asked.size(), 1u) << k.first;
    EXPECT_EQ(ui.asked[0].text, "The symbol file " + dir + "/" + k.first + ".sym cannot be read: " + k.second);
  }
  close(stalled);
  // A link to nothing is no symbol file yet: the compile writes one (where the link points).
  ScriptedUi ui;
  DebugReadyHooks hooks;
  EXPECT_FALSE(CheckDebugReady(dir + "/dangling", ui, hooks));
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
  EXPECT_EQ(failed.force, (std::vector<bool>{true, false}));
}

TEST(DebugReady, AnotherDebugFileThanTheDebuggerReadsIsCompiledAgain) {
  // Compiled on the command line to the .cod while the IDE reads the COFF file: Yes compiles
  // once with the IDE's own choice, which stays as it is.
  ScriptedUi ui;
  ui.box_answers = {BoxAnswer::kYes};
  DebugReadyRun run = RunCheck("Compiler Settings:\n    ICD Provisions: Yes\n    Debug/eCOD: Yes\n", ui);
  EXPECT_TRUE(run.ready);
  EXPECT_EQ(run.compiles, 1);
  EXPECT_EQ(run.coff, 0);
  // The recompile is the debugger's: its provisions stay (the last compile had them only because
  // Enable asked for them then).
  EXPECT_EQ(run.force, (std::vector<bool>{true, false}));
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.asked[0].text,
            "The project was compiled with the Expanded COD debug file, but the debugger reads the COFF file set in "
            "Options/File Formats. To recompile with the COFF format click YES, otherwise you have to select the "
            "Expanded COD format in Options/File Formats.");
  EXPECT_EQ(ui.asked[0].caption, "Jxw");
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

// The check against the compiler's own symbol file: a program compiled by the staged Tavc with
// the debug file and debugger build chosen by the options, then checked as Enable Debugger
// checks it (every question answered No, so nothing is compiled again).
struct CompiledCase {
  std::vector<std::string> options;
  int wanted;  // the debug file the IDE's options choose (3 expanded .cod, 4 COFF)
  bool ready;
  std::vector<const char*> questions;  // the start of each question asked, in order
};

TEST(DebugReady, TheCompilersSymbolFileDecides) {
  const std::string coff_question = "The debugger only supports the Expanded COD format or COFF.";
  const std::string icd_question = "Your code does not have ICD mode enable.";
  // A compile on the command line wrote the other debug file than the one the debugger loads.
  const std::string cod_written = "The project was compiled with the Expanded COD debug file, but the debugger reads "
                                  "the COFF file set in Options/File Formats.";
  const std::string coff_written = "The project was compiled with the COFF debug file, but the debugger reads the "
                                   "Expanded COD file set in Options/File Formats.";
  const CompiledCase cases[] = {
      {{"+DF", "+ICD"}, 4, true, {}},
      {{"+DC", "+ICD"}, 3, true, {}},
      {{"+DC", "+ICD"}, 4, false, {cod_written.c_str()}},
      {{"+ICD"}, 4, false, {cod_written.c_str()}},
      {{"+DF", "+ICD"}, 3, false, {coff_written.c_str()}},
      {{"+DF", "+ICD"}, 2, false, {coff_question.c_str()}},
      {{"+DS", "+ICD"}, 4, false, {coff_question.c_str()}},
      {{"+DF"}, 4, false, {icd_question.c_str()}},
      {{"+DN"}, 4, false, {coff_question.c_str()}},
  };
  for (const CompiledCase& c : cases) {
    std::string args;
    for (const std::string& o : c.options) args += o + " ";
    SCOPED_TRACE(args);
    const std::string dir = test::MakeTempDir("dbgready_compiled");
    ASSERT_TRUE(WriteFileAtomic(dir + "/p.c", "#include <18F452.h>\nint x;\nvoid main() {\n   x = 1;\n}\n"));
    std::vector<std::string> argv = {std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FH"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back("p.c");
    ProcessOptions options;
    options.working_dir = dir;
    options.stdout_file = dir + "/tavc.txt";
    options.stderr_file = "&1";
    const ProcessResult compiled = RunProcess(argv, options);
    ASSERT_EQ(compiled.exit_code, 0) << compiled.error << ReadFileBytes(dir + "/tavc.txt").value_or("");
    ScriptedUi ui;
    ui.box_answers = {BoxAnswer::kNo, BoxAnswer::kNo};
    int compiles = 0;
    DebugReadyHooks hooks;
    hooks.compile = [&compiles] { return ++compiles, true; };
    hooks.debug_file_format = [&c] { return c.wanted; };
    EXPECT_EQ(CheckDebugReady(dir + "/p", ui, hooks), c.ready) << ReadFileBytes(dir + "/p.sym").value_or("");
    ASSERT_EQ(ui.asked.size(), c.questions.size());
    for (size_t i = 0; i < c.questions.size(); ++i) EXPECT_TRUE(ui.asked[i].text.starts_with(c.questions[i]));
    EXPECT_EQ(compiles, 0);
  }
}

// The block as the compiler writes it: the part, the pointer size, the ADC range of the
// resolution chosen, the optimisation level, the type sizes, #CASE, the debugger build and the
// command-line defines (worked out by hand from the program and the options).
TEST(DebugReady, TheCompilerSettingsBlockOfACompile) {
  const std::string dir = test::MakeTempDir("dbgready_block");
  ASSERT_TRUE(WriteFileAtomic(dir + "/p.c",
                              "#include <18F452.h>\n#device ADC=10\n#case\n#type short=8, int=16, long=32\n"
                              "int x;\nvoid main() {\n   x = 1;\n}\n"));
  ProcessOptions options;
  options.working_dir = dir;
  options.stdout_file = dir + "/tavc.txt";
  options.stderr_file = "&1";
  const ProcessResult compiled = RunProcess(
      {std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FH", "+DF", "+ICD", "+Y5", "#SPEED=3", "p.c"}, options);
  ASSERT_EQ(compiled.exit_code, 0) << compiled.error << ReadFileBytes(dir + "/tavc.txt").value_or("");
  const std::string sym = ReadFileBytes(dir + "/p.sym").value_or("");
  const size_t at = sym.find("\r\nCompiler Settings:\r\n");
  ASSERT_NE(at, std::string::npos) << sym;
  const std::string block = sym.substr(at, sym.find("\r\n\r\n", at + 2) - at);
  EXPECT_EQ(block,
            "\r\nCompiler Settings:\r\n"
            "    Processor:      PIC18F452\r\n"
            "    Pointer Size:   16\r\n"
            "    ADC Range:      0-1023\r\n"
            "    Opt Level:      5\r\n"
            "    Short,Int,Long: 8,16,32\r\n"
            "    Case Sensitive: Yes\r\n"
            "    ICD Provisions: Yes\r\n"
            "    Predefined symbols:\r\n"
            "       #define SPEED 3");
  // The debug file follows in the list of output files, which the check reads as well.
  EXPECT_NE(sym.find("\r\n    Debug/COFF:  " + dir + "/p.cof"), std::string::npos) << sym;
}

}  // namespace
}  // namespace jx::ide
