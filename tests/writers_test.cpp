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
#include "common/testsupport/jx_writer_trace.h"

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
  outcome.killed = test::KilledBy(r.exit_code, fault);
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
    std::ofstream(*inputs_ + "/w.c") << "device=PIC18F452\n";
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

// Compiles the source whose output FILE is (its name with ".c"), named by its whole path (the
// folder's links on the way are the compile's to follow; a folder entered by a link is where
// the program stands, which it reaches by no name).
WriteOutcome Compile(const std::string& file, WriteFault fault) {
  const std::string folder = FolderOf(file);
  const std::string source = folder + "/" + fs::path(file).stem().string() + ".c";
  std::ofstream(source) << kProgram;
  return RunProgram({Staged("tavc/tavc"), "+FH", "+DC", source}, folder, fault);
}

// The compiler's interface passes file names of up to 255 characters.
constexpr const char* kNoLongPaths = "a compile takes paths of up to 255 characters";

TEST_F(Writers, TheCompilersHexFile) {
  AttackedWriter hex{"tavc: the HEX file", Compile, IsHexFile, "p.hex"};
  hex.no_long_names = kNoLongPaths;
  // The HEX file a link to the source (by each of its names).
  hex.inputs = {{Input("p.c"), [](const std::string& input, const std::string& output) {
                   const std::string folder = FolderOf(input);
                   std::error_code ec;
                   fs::remove(folder + "/p.hex", ec);
                   fs::create_symlink(output, folder + "/p.hex", ec);
                   return RunProgram({Staged("tavc/tavc"), "+FH", "+DC", "p.c"}, folder, WriteFault::kNone);
                 }}};
  Attack(hex);
}

// The compile's other outputs, each attacked alone: the error file (the last of the set), the
// list file, the debug file and the symbol file.
TEST_F(Writers, TheCompilersOtherOutputs) {
  const auto compile = Compile;
  auto contains = [](const char* part) { return [part](const std::string& bytes) { return bytes.find(part) != std::string::npos; }; };
  std::vector<AttackedWriter> outputs = {
      {"tavc: the error file", compile, contains("No Errors"), "p.err"},
      {"tavc: the list file", compile, contains("ROM used:"), "p.lst"},
      {"tavc: the debug file (.cod)", compile, [](const std::string& bytes) { return bytes.size() >= 1024 && bytes[0] == 1; },
       "p.cod"},
      {"tavc: the symbol file", compile, contains("@SCRATCH"), "p.sym"}};
  for (AttackedWriter& output : outputs) {
    output.no_long_names = kNoLongPaths;
    Attack(output);
  }
}

// An output that names an input, by any name, is refused: the COD file, the list file and a
// source file the dump shows, the image and the symbol file the disassembler reads.
TEST_F(Writers, TheCodDump) {
  AttackedWriter coddump{"coddump -o", [](const std::string& file, WriteFault fault) {
                           return RunProgram({Staged("coddump"), "-o", file, Input("p.cod")}, FolderOf(file), fault);
                         },
                         [](const std::string& bytes) { return bytes.find("main") != std::string::npos; }};
  // A COD file whose line table names p.c in its own folder: the dump reads it.
  auto dump = [](const std::vector<std::string>& extra) {
    return [extra](const std::string& input, const std::string& output) {
      const std::string folder = FolderOf(input);
      for (const char* name : {"p.cod", "p.lst", "p.c"})
        if (!fs::exists(folder + "/" + name)) fs::copy_file(Input(name), folder + "/" + name);
      std::vector<std::string> argv = {Staged("coddump")};
      argv.insert(argv.end(), extra.begin(), extra.end());
      argv.insert(argv.end(), {"-o", output, folder + "/p.cod"});
      return RunProgram(argv, folder, WriteFault::kNone);
    };
  };
  // The COD file names its source by its whole path: compiled in the case's folder, so that the
  // dump reads the source there.
  auto dump_of_compile = [](const std::string& input, const std::string& output) {
    const std::string folder = FolderOf(input);
    const WriteOutcome compiled = RunProgram({Staged("tavc/tavc"), "+FH", "+DC", "p.c"}, folder, WriteFault::kNone);
    if (!compiled.ok) return compiled;
    return RunProgram({Staged("coddump"), "-o", output, folder + "/p.cod"}, folder, WriteFault::kNone);
  };
  coddump.inputs = {{Input("p.cod"), dump({})}, {Input("p.lst"), dump({})}, {Input("p.c"), dump_of_compile}};
  Attack(coddump);
}

TEST_F(Writers, TheCodDumpWithTheListFileNamed) {
  AttackedWriter with_list{"coddump -l LIST -o", [](const std::string& file, WriteFault fault) {
                             return RunProgram({Staged("coddump"), "-l", Input("p.lst"), "-o", file, Input("p.cod")},
                                               FolderOf(file), fault);
                           },
                           [](const std::string& bytes) { return bytes.find("main") != std::string::npos; }};
  with_list.inputs = {{Input("p.lst"), [](const std::string& input, const std::string& output) {
                         return RunProgram({Staged("coddump"), "-l", input, "-o", output, Input("p.cod")}, FolderOf(input),
                                           WriteFault::kNone);
                       }}};
  Attack(with_list);
}

TEST_F(Writers, TheDisassembly) {
  AttackedWriter dasm{"jxwdasm OUTPUT", [](const std::string& file, WriteFault fault) {
                        return RunProgram({Staged("jxwdasm"), "--core", "16", Input("p.hex"), file}, FolderOf(file), fault);
                      },
                      [](const std::string& bytes) { return bytes.find("GOTO") != std::string::npos; }};
  for (const char* core : {"12"}) {
    dasm.inputs.push_back({Input("p.hex"), [core](const std::string& input, const std::string& output) {
                             return RunProgram({Staged("jxwdasm"), "--core", core, input, output}, FolderOf(input),
                                               WriteFault::kNone);
                           }});
  }
  // The symbol file beside the image tells how its records count.
  dasm.inputs.push_back({Input("p.sym"), [](const std::string& input, const std::string& output) {
                           const std::string hex = FolderOf(input) + "/p.hex";
                           if (!fs::exists(hex)) fs::copy_file(Input("p.hex"), hex);
                           return RunProgram({Staged("jxwdasm"), "--core", "16", hex, output}, FolderOf(input),
                                             WriteFault::kNone);
                         }});
  Attack(dasm);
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
  // The project the wizard writes for FILE (its .c, .h or .pjt).
  auto wizard = [](const std::string& file, WriteFault fault) {
    const std::string folder = FolderOf(file);
    return RunProgram({Staged("jxwwiz"), "--overwrite", Input("choices.txt"), folder + "/" + fs::path(file).stem().string()},
                      folder, fault);
  };
  // Its choices file named as the project's source.
  const std::vector<test::InputCase> choices = {{Input("w.c"), [](const std::string& input, const std::string& output) {
                                                   return RunProgram({Staged("jxwwiz"), "--overwrite", input, output},
                                                                     FolderOf(input), WriteFault::kNone);
                                                 }}};
  AttackedWriter source{"jxwwiz --overwrite: the source", wizard,
                        [](const std::string& bytes) { return bytes.find("void main()") != std::string::npos; }, "w.c"};
  source.inputs = choices;
  // Its project file's name is two bytes longer.
  source.long_names = {250, 253};
  Attack(source);
  Attack({"jxwwiz --overwrite: the project file", wizard,
          [](const std::string& bytes) { return bytes.find("[PROJECT]") != std::string::npos; }, "w.pjt"});
  AttackedWriter gcal{"jxwgcal OUTPUT", [](const std::string& file, WriteFault fault) {
                        return RunProgram({Staged("jxwgcal"), "--device", "2048", Input("part.hex"), file}, FolderOf(file),
                                          fault);
                      },
                      [](const std::string& bytes) { return bytes == "#rom 0x7ff={0x0C7E}\r\n"; }};
  gcal.inputs = {{Input("part.hex"), [](const std::string& input, const std::string& output) {
                    return RunProgram({Staged("jxwgcal"), "--device", "2048", input, output}, FolderOf(input),
                                      WriteFault::kNone);
                  }}};
  Attack(gcal);
}

// Every writer of the command-line programs under a system-call trace
// (common/testsupport/jx_writer_trace.h): each file they write, truncate, rename or change the
// mode of is the save routine's, one of its temporary files, or a place the list of writers
// names; each run writes what it is run for.
TEST_F(Writers, EveryWriteOfTheCommandLineProgramsIsTheRoutines) {
  if (const std::string why = test::WriterTraceUnavailable(); !why.empty()) JX_MISSING_TOOL() << why;
  const char* const k14 = "#include <16F877A.h>\n#fuses HS,NOWDT\nint8 x;\nvoid main() {\n   x = 3;\n   while (1) ++x;\n}\n";
  const struct {
    const char* name;
    std::vector<std::string> argv;  // the program's name in the staged tree, then its arguments
    std::vector<std::string> expected;
    bool in_ci;  // CI traces each program once (a traced run of the sanitizer build costs seconds)
  } runs[] = {
      {"tavc +FH +DC +T +A", {"tavc/tavc", "+FH", "+DC", "+T", "+A", "t.c"},
       {"/t\\.hex$", "/t\\.lst$", "/t\\.sym$", "/t\\.err$", "/t\\.cod$", "/t\\.pjt$", "/t\\.tre$", "/t\\.sta$"}, true},
      {"tavc +FM +DF", {"tavc/tavc", "+FM", "+DF", "q.c"}, {"/q\\.cof$", "/q\\.hex$"}, false},
      {"coddump -o", {"coddump", "-o", "dump.txt", "p.cod"}, {"/dump\\.txt$"}, true},
      {"jxwdasm", {"jxwdasm", "--core", "16", "p.hex", "p.asm"}, {"/p\\.asm$"}, true},
      {"jxwwiz --overwrite", {"jxwwiz", "--overwrite", "choices.txt", "w"}, {"/w\\.c$", "/w\\.pjt$"}, true},
      {"jxwgcal", {"jxwgcal", "--device", "2048", "part.hex", "cal.inc"}, {"/cal\\.inc$"}, true},
      {"devdb -f import", {"utils/devdb", "-f", "base.dat", "import", "part.txt"}, {"/base\\.dat$"}, true},
      {"devdb build", {"utils/devdb", "build", "built.dat", "part.txt"}, {"/built\\.dat$"}, true},
      {"devdb export -o", {"utils/devdb", "-f", "base.dat", "export", "-o", "export.txt"}, {"/export\\.txt$"}, false},
      {"devdb headers", {"utils/devdb", "headers", "base.dat", "headers"}, {"/headers/README\\.md$"}, true},
  };
  // What every run finds in its folder: the compile's outputs (a COFF file too), a database.
  const std::string inputs = test::MakeTempDir("writer-trace-inputs");
  for (const char* input : {"p.c", "choices.txt", "part.hex"}) fs::copy_file(Input(input), inputs + "/" + input);
  std::ofstream(inputs + "/q.c") << k14;
  std::ofstream(inputs + "/t.c") << kProgram;
  ASSERT_TRUE(RunProgram({Staged("tavc/tavc"), "+FH", "+DF", "p.c"}, inputs, WriteFault::kNone).ok);
  ASSERT_TRUE(RunProgram({Staged("tavc/tavc"), "+FH", "+DC", "p.c"}, inputs, WriteFault::kNone).ok);
  std::ofstream(inputs + "/part.txt") << "Device = PTRACED\nFamily = 14 Bit\nStack = 8\nFuse = HS 0003 0002 1\n";
  ASSERT_TRUE(RunProgram({Staged("utils/devdb"), "build", "base.dat", "part.txt"}, inputs, WriteFault::kNone).ok);
  std::ofstream(inputs + "/part.txt") << "Device = PTRACED2\nFamily = 14 Bit\nStack = 4\n";
  std::vector<std::string> rows;
  for (const auto& r : runs) {
    if (test::InCi() && !r.in_ci) continue;
    SCOPED_TRACE(r.name);
    const std::string dir = test::MakeTempDir("writer-trace-run");
    for (const fs::directory_entry& e : fs::directory_iterator(inputs)) fs::copy_file(e.path(), fs::path(dir) / e.path().filename());
    test::WriterTrace trace(r.name);
    std::vector<std::string> argv = r.argv;
    argv[0] = Staged(argv[0]);
    const WriteOutcome o = RunProgram(trace.Argv(argv), dir, WriteFault::kNone);
    EXPECT_TRUE(o.ok) << o.said;
    for (const std::string& row : trace.Judge(dir, r.expected)) rows.push_back(row);
  }
  std::cout << test::WriterTraceHeading() << "\n";
  for (const std::string& row : rows) std::cout << row << "\n";
}

}  // namespace
}  // namespace jx
