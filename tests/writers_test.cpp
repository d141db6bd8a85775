// Every writer of the command-line programs against the destinations a save must survive
// (common/testsupport/jx_writer_attacks.h): the staged Tavc's HEX file, coddump -o, jxwdasm's
// output, jxwwiz's source and project files, jxwgcal's include file. Each program runs as a
// user runs it; the table of writers and cases is printed at the end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "common/testsupport/jx_writer_attacks.h"

namespace jx {
namespace {

namespace fs = std::filesystem;
using test::AttackedWriter;
using test::WriteFault;
using test::WriteOutcome;

std::string Staged(const std::string& program) { return std::string(JX_STAGE_DIR) + "/" + program; }

std::string FolderOf(const std::string& file) { return fs::path(file).parent_path().string(); }

// Runs ARGV in FOLDER under FAULT; the outcome by its exit status and what it printed.
WriteOutcome RunProgram(const std::vector<std::string>& argv, const std::string& folder, WriteFault fault) {
  const std::string log_dir = test::MakeTempDir("writer-log"), log = log_dir + "/run.log";
  ProcessOptions options;
  options.working_dir = folder;
  options.stdout_file = log;
  options.stderr_file = "&1";
  options.time_limit = std::chrono::seconds(60);
  const ProcessResult r = RunProcess(test::UnderFault(argv, fault), options);
  WriteOutcome outcome;
  outcome.ok = r.exit_code == 0;
  outcome.killed = r.exit_code == 128 + SIGXFSZ;
  outcome.said = ReadFileBytes(log).value_or("") + (r.timed_out ? "\n(stopped at the time limit)" : "");
  // Made in a child process too (the FIFO cases), which removes no folder at its end.
  std::error_code ec;
  fs::remove_all(log_dir, ec);
  return outcome;
}

const char* const kProgram =
    "#include <18F452.h>\n#fuses HS,NOWDT,NOLVP\nint8 x;\nvoid main() {\n   x = 3;\n   while (1) ++x;\n}\n";

// A compile's outputs, made once: the inputs of coddump and jxwdasm.
class Writers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    inputs_ = new std::string(test::MakeTempDir("writer-inputs"));
    std::ofstream(*inputs_ + "/p.c") << kProgram;
    const WriteOutcome compiled = RunProgram({Staged("tavc/tavc"), "+FH", "+DC", "p.c"}, *inputs_, WriteFault::kNone);
    ASSERT_TRUE(compiled.ok) << compiled.said;
    std::ofstream(*inputs_ + "/choices.txt") << "device=PIC18F452\n";
    // A calibration word where a 2048-word part keeps it.
    std::ofstream(*inputs_ + "/part.hex") << ":020FFE007E0C67\r\n:00000001FF\r\n";
  }
  static void TearDownTestSuite() {
    delete inputs_;
    inputs_ = nullptr;
  }

  static std::string Input(const std::string& name) { return *inputs_ + "/" + name; }

  static std::string* inputs_;
  std::vector<std::string> rows_;

  void Attack(const AttackedWriter& writer) { rows_.push_back(test::AttackWriter(writer)); }

  void TearDown() override {
    std::cout << test::AttackTableHeading() << "\n";
    for (const std::string& row : rows_) std::cout << row << "\n";
  }
};

std::string* Writers::inputs_ = nullptr;

bool IsHexFile(const std::string& bytes) { return bytes.rfind(':', 0) == 0 && bytes.find(":00000001FF") != std::string::npos; }

TEST_F(Writers, TheCompilersHexFile) {
  Attack({"tavc: the HEX file", [](const std::string& file, WriteFault fault) {
            const std::string folder = FolderOf(file);
            std::ofstream(folder + "/p.c") << kProgram;
            return RunProgram({Staged("tavc/tavc"), "+FH", "+DC", "p.c"}, folder, fault);
          },
          IsHexFile, "p.hex"});
}

// The compile's other outputs, each attacked alone: the error file (the last of the set), the
// list file, the debug file and the symbol file.
TEST_F(Writers, TheCompilersOtherOutputs) {
  auto compile = [](const std::string& file, WriteFault fault) {
    const std::string folder = FolderOf(file);
    std::ofstream(folder + "/p.c") << kProgram;
    return RunProgram({Staged("tavc/tavc"), "+FH", "+DC", "p.c"}, folder, fault);
  };
  auto contains = [](const char* part) { return [part](const std::string& bytes) { return bytes.find(part) != std::string::npos; }; };
  Attack({"tavc: the error file", compile, contains("No Errors"), "p.err"});
  Attack({"tavc: the list file", compile, contains("ROM used:"), "p.lst"});
  Attack({"tavc: the debug file (.cod)", compile, [](const std::string& bytes) { return bytes.size() >= 1024 && bytes[0] == 1; },
          "p.cod"});
  Attack({"tavc: the symbol file", compile, contains("@SCRATCH"), "p.sym"});
}

TEST_F(Writers, TheCodDumpAndTheDisassembly) {
  Attack({"coddump -o", [](const std::string& file, WriteFault fault) {
            return RunProgram({Staged("coddump"), "-o", file, Input("p.cod")}, FolderOf(file), fault);
          },
          [](const std::string& bytes) { return bytes.find("main") != std::string::npos; }});
  Attack({"jxwdasm OUTPUT", [](const std::string& file, WriteFault fault) {
            return RunProgram({Staged("jxwdasm"), "--core", "16", Input("p.hex"), file}, FolderOf(file), fault);
          },
          [](const std::string& bytes) { return bytes.find("GOTO") != std::string::npos; }});
}

// The COFF dump program (the IDE's View > COFF Debug File) writes its standard output whole or
// says why not, with a status of its own (3): the IDE then keeps the old text file. A damaged
// file's dump (status 1) is what could be read of it.
TEST_F(Writers, TheCoffDumpSaysWhenItsOutputCannotBeWritten) {
  const std::string dir = test::MakeTempDir("writer-coff");
  std::ofstream(dir + "/p.c") << kProgram;
  ASSERT_TRUE(RunProgram({Staged("tavc/tavc"), "+FH", "+DF", "p.c"}, dir, WriteFault::kNone).ok);
  const std::string out = dir + "/p.cof.txt";
  ProcessOptions options;
  options.working_dir = dir;
  options.stdout_file = out;
  options.stderr_file = dir + "/coffdump.err";
  options.time_limit = std::chrono::seconds(60);
  const ProcessResult whole = RunProcess({Staged("tavcoff"), "p.cof"}, options);
  EXPECT_EQ(whole.exit_code, 0) << ReadFileBytes(dir + "/coffdump.err").value_or("");
  EXPECT_NE(ReadFileBytes(out).value_or("").find("CoffFile ("), std::string::npos);
  // The limit on the dump alone; its messages go through a pipe, which the limit does not reach.
  options.stdout_file = dir + "/coffdump.err";
  options.stderr_file = "&1";
  const ProcessResult full = RunProcess({"bash", "-c",
                                         "set -o pipefail; trap '' XFSZ; (exec prlimit --fsize=16 -- \"$1\" p.cof 2>&1 "
                                         ">\"$2\") | cat",
                                         "bash", Staged("tavcoff"), out},
                                        options);
  EXPECT_EQ(full.exit_code, 3);
  EXPECT_EQ(ReadFileBytes(dir + "/coffdump.err").value_or(""), "coffdump: cannot write the dump: File too large\n");
}

// A FIFO where a tool reads (its input, or a file it reads beside its input) is never waited on:
// an input must be a regular file and is refused with the reason; a file beside it that is none
// is left out, as a missing one is. (Each waited for a writer that never came.)
TEST_F(Writers, NoToolWaitsOnAFifoItReads) {
  const struct {
    const char* what;
    std::vector<std::string> args;  // in a folder of the case's own, with copies of the inputs
    const char* fifo;               // made there
    int exit_code;
    const char* says;               // in what the tool printed ("" when it says nothing)
    const char* writes;             // the output it writes, which holds WRITTEN ("" for none)
    const char* written;
  } cases[] = {
      {"coddump's list file beside the debug file", {"coddump", "-o", "out.txt", "p.cod"}, "p.lst", 0, "", "out.txt", "main"},
      {"coddump's debug file", {"coddump", "-o", "out.txt", "in.cod"}, "in.cod", 1, "not a regular file", "", ""},
      {"jxwdasm's HEX file", {"jxwdasm", "--core", "16", "in.hex", "out.asm"}, "in.hex", 1, "it is not a regular file", "", ""},
      {"jxwdasm's binary file", {"jxwdasm", "--core", "14", "--binary", "in.bin", "out.asm"}, "in.bin", 1,
       "it is not a regular file", "", ""},
      {"jxwdasm's symbol file beside the HEX file", {"jxwdasm", "--core", "16", "p.hex", "out.asm"}, "p.sym", 0, "",
       "out.asm", "GOTO"},
      {"jxwgcal's HEX file", {"jxwgcal", "--device", "2048", "in.hex", "out.inc"}, "in.hex", 1, "it is not a regular file",
       "", ""},
      {"jxwwiz's choices file", {"jxwwiz", "in.txt", "w"}, "in.txt", 1, "it is not a regular file", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = test::MakeTempDir("reader-fifo");
    for (const char* input : {"p.cod", "p.hex", "p.lst", "p.sym"}) fs::copy_file(Input(input), dir + "/" + input);
    fs::remove(dir + "/" + c.fifo);
    ASSERT_EQ(mkfifo((dir + "/" + c.fifo).c_str(), 0666), 0);
    std::vector<std::string> argv = c.args;
    argv[0] = Staged(argv[0]);
    ProcessOptions options;
    options.working_dir = dir;
    options.stdout_file = dir + "/run.log";
    options.stderr_file = "&1";
    options.time_limit = std::chrono::seconds(60);
    const ProcessResult r = RunProcess(argv, options);
    const std::string said = ReadFileBytes(dir + "/run.log").value_or("");
    EXPECT_FALSE(r.timed_out) << said;
    EXPECT_EQ(r.exit_code, c.exit_code) << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    if (*c.writes) EXPECT_NE(ReadFileBytes(dir + "/" + c.writes).value_or("").find(c.written), std::string::npos);
    struct stat st {};
    EXPECT_TRUE(lstat((dir + "/" + c.fifo).c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  }
}

TEST_F(Writers, TheWizardsFilesAndTheCalibrationInclude) {
  Attack({"jxwwiz --overwrite: the source", [](const std::string& file, WriteFault fault) {
            const std::string folder = FolderOf(file);
            return RunProgram({Staged("jxwwiz"), "--overwrite", Input("choices.txt"), folder + "/w"}, folder, fault);
          },
          [](const std::string& bytes) { return bytes.find("void main()") != std::string::npos; }, "w.c"});
  Attack({"jxwwiz --overwrite: the project file", [](const std::string& file, WriteFault fault) {
            const std::string folder = FolderOf(file);
            return RunProgram({Staged("jxwwiz"), "--overwrite", Input("choices.txt"), folder + "/w"}, folder, fault);
          },
          [](const std::string& bytes) { return bytes.find("[PROJECT]") != std::string::npos; }, "w.pjt"});
  Attack({"jxwgcal OUTPUT", [](const std::string& file, WriteFault fault) {
            return RunProgram({Staged("jxwgcal"), "--device", "2048", Input("part.hex"), file}, FolderOf(file), fault);
          },
          [](const std::string& bytes) { return bytes == "#rom 0x7ff={0x0C7E}\r\n"; }});
}

}  // namespace
}  // namespace jx
