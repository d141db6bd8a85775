// A test host: loads each compiler library from the staged tree with dlopen, as the IDE and Tavc
// do, compiles small sources and checks what comes back through the interface and the files.
#include <dlfcn.h>
#include <utility>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "common/compdriver/jx_compile_api.h"
#include "common/paths/jx_paths.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"

#include "compiler/driver/jx_library_host_testing.h"

namespace jx {
namespace {

using namespace host_testing;
namespace fs = std::filesystem;

TEST_F(CompileLibrary, CleanCompileTranscriptResultsAndFiles) {
  std::string src = Write("main.c", "// a part and an empty main\n#device PIC18F452\nvoid main() { }\n");
  Outcome o = Compile(jxh_, src);
  EXPECT_EQ(o.status, 169);
  EXPECT_EQ(o.text,
            "No errors.\r\n\nMemory usage:  \r\n          ROM=0%\r\n      RAM=0% - 0%");
  EXPECT_EQ(o.file, "");
  EXPECT_EQ(o.processor, 0x452F);
  EXPECT_FALSE(o.overrun);
  EXPECT_EQ(Normalised(o.progress, dir_),
            "10 1 Compiling: main.c\n"
            "11 1 in <dir>/\n"
            "0 1   \n"
            "75 1 Compiling:  <dir>/main.c\n"
            "70 1      Linking\n"
            "80 1      Writing <dir>/main.hex\n"
            "90 1      Writing main.sym\n"
            "100 2 Memory usage:\n"
            "101 0           ROM=0%\n"
            "102 0       RAM=0% - 0%\n"
            "20 1 Files: 1,  Statements: 0,  Time: T Sec,  Lines: 4\n"
            "21 1 0 Errors,  0 Warnings,  Time: T Seconds\n");
  EXPECT_EQ(Read(dir_ + "/main.err"), "No Errors\r\n");
  // The scratch listing is removed unless asked to keep it.
  EXPECT_FALSE(fs::exists(dir_ + "/main.$$$"));
  // The HEX file holds the part's configuration words and the end record.
  // An empty main(): the reset vector's GOTO to main (word 2), the start-up code main()
  // begins with (the analog pins made digital: PCFG of ADCON1 0111) and main's closing SLEEP,
  // then the end record and the part's name (read back with gpdasm: goto 0x4; clrf 0xf8;
  // bcf 0xd0,7; clrf 0xea; clrf 0xe9; bsf 0xc1,0; bsf 0xc1,1; bsf 0xc1,2; bcf 0xc1,3; sleep).
  EXPECT_EQ(Read(dir_ + "/main.hex"),
            ":020000040000FA\r\n:1000000002EF00F0F86AD09EEA6AE96AC180C18214\r\n"
            ":06001000C184C19603004B\r\n:00000001FF\r\n;PIC18F452\r\n");
  // GET_LINES counts lines read from 0; code 20 the running line count from 1.
  EXPECT_EQ(jxh_.lines(), 3);
}

TEST_F(CompileLibrary, FileReportsFollowTheIncludeFiles) {
  Write("inc/part.h", "#device PIC18F452\n");
  std::string src = Write("top.c", "#include \"inc/part.h\"\n\nvoid main() { }\n");
  Outcome o = Compile(jxh_, src);
  EXPECT_EQ(o.status, 169) << o.text;
  std::string files;
  for (const std::string& line : o.progress)
    if (line.substr(0, 3) == "75 ") files += line + "\n";
  EXPECT_EQ(files, "75 1 Compiling:  " + src + "\n75 1 Compiling:  " + dir_ +
                       "/inc/part.h\n75 1 Compiling:  " + src + "\n");
  // Two files, four lines read: the running count ends at 5.
  ASSERT_GE(o.progress.size(), 2u);
  EXPECT_EQ(o.progress[o.progress.size() - 2],
            "20 1 Files: 2,  Statements: 0,  Time: " + std::to_string(Seconds(o)) + " Sec,  Lines: 5");
}

TEST_F(CompileLibrary, WithoutTheMarkerNoFileLineOrSummaryReports) {
  std::string body = "#device PIC18F452\n";
  for (int k = 0; k < 140; ++k) body += "\n";
  body += "void main() { }\n";
  std::string src = Write("ticks.c", body);
  Request req;
  req.hex_format = 255;  // no HEX file: no code 80
  Outcome with = Compile(jxh_, src, req);
  req.marker = false;
  Outcome without = Compile(jxh_, src, req);
  auto codes = [](const Outcome& o) {
    std::string s;
    for (const std::string& line : o.progress) s += line.substr(0, line.find(' ')) + ",";
    return s;
  };
  EXPECT_EQ(codes(with), "10,11,0,75,213,213,70,90,100,101,102,20,21,");
  EXPECT_EQ(with.progress[4], "213 0 <null>");
  EXPECT_EQ(codes(without), "10,11,0,70,90,100,101,102,");
  EXPECT_EQ(with.text, without.text);
  EXPECT_FALSE(fs::exists(dir_ + "/ticks.hex"));
  // Without the marker the end column still comes back.
  EXPECT_EQ(without.end, 1);
}

TEST_F(CompileLibrary, SourceWithoutExtensionIsReadWithTheDefaultOne) {
  Write("my.proj/main.c", "#device PIC18F452\nvoid main() { }\n");
  Outcome o = Compile(jxh_, dir_ + "/my.proj/main");
  EXPECT_EQ(o.status, 169) << o.text;
  ASSERT_GE(o.progress.size(), 2u);
  EXPECT_EQ(o.progress[0], "10 1 Compiling: main.C");
  EXPECT_EQ(o.progress[1], "11 1 in " + dir_ + "/my.proj/");
  EXPECT_EQ(Read(dir_ + "/my.proj/main.err"), "No Errors\r\n");
}

TEST_F(CompileLibrary, ErrorsThroughTheInterfaceAndTheErrorFile) {
  struct Case {
    const char* name;
    std::string source;  // empty: the source file is not there
    uint16_t status;
    std::string text;
    uint16_t line, start, end;
    std::string err;  // <dir> stands for the folder
  } cases[] = {
      {"missing.c", "", 13, " File can not be opened   <dir>/missing.c: No such file or directory", 1, 0, 1,
       "Error[18]   <dir>/missing.c 1 : File can not be opened   <dir>/missing.c: No such file or directory\r\n"
       "     File: <dir>/missing.c\r\n"},
      {"nodevice.c", "\n  int x;\n", 113, "A #DEVICE required before this line", 2, 2, 5,
       "Error[128]   <dir>/nodevice.c 2 : A #DEVICE required before this line\r\n"},
      {"error.c", "#device PIC18F452\n\n#error Stop here\n", 105, " Stop here", 3, 6, 16,
       "Error[119]   <dir>/error.c 3 :  Stop here\r\n"},
      {"nodecl.c", "#device PIC18F452\n  17;\n", 35, "Expecting a declaration", 2, 2, 4,
       "Error[43]   <dir>/nodecl.c 2 : Expecting a declaration\r\n"},
      {"unknown.c", "#device PIC99X1\n", 19, "Unknown device type  \"PIC99X1\"", 1, 8, 15,
       "Error[300]   <dir>/unknown.c 1 : More info:   Device database: \"" + kStage +
           "/utils/devices.dat\"\r\n"
           "Error[24]   <dir>/unknown.c 1 : Unknown device type  \"PIC99X1\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir_ + "/" + c.name;
    if (!c.source.empty()) Write(c.name, c.source);
    Outcome o = Compile(jxh_, path);
    EXPECT_EQ(o.status, c.status);
    std::string text = o.text;
    for (size_t p; (p = text.find(dir_)) != std::string::npos;) text.replace(p, dir_.size(), "<dir>");
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(o.file, path);
    EXPECT_EQ(o.line, c.line);
    EXPECT_EQ(o.start, c.start);
    EXPECT_EQ(o.end, c.end);
    EXPECT_EQ(o.processor, c.status == 105 || c.status == 35 ? 0x452F : 0);
    if (!c.err.empty()) {
      std::string err = Read(dir_ + "/" + fs::path(c.name).stem().string() + ".err");
      for (size_t p; (p = err.find(dir_)) != std::string::npos;) err.replace(p, dir_.size(), "<dir>");
      EXPECT_EQ(err, c.err);
    }
    // No link stage ran after the error.
    for (const std::string& line : o.progress) EXPECT_NE(line.substr(0, 3), "70 ") << line;
  }
}

TEST_F(CompileLibrary, EachErrorStyle) {
  std::string src = Write("style.c", "#device PIC18F452\n#error/warning Careful\n  #error Stop\n");
  struct Case {
    uint16_t style;
    std::string err;
  } cases[] = {
      {0, "*** \"<dir>/style.c\" Line 3: Error #119:  Stop\r\n"},
      {1, "Error[119]   <dir>/style.c 3 :  Stop\r\n"},
      {2, "*** Error 119 \"<dir>/style.c\" Line 3(8,13):  Stop\r\n      1 Errors,  0 Warnings.\r\n"},
      // Warnings reported: the warning does not end the compile; the error after it counts.
      {2 | 0x4000,
       ">>> Warning 224 \"<dir>/style.c\" Line 2(6,22): #error/warning   Careful\r\n"
       "*** Error 119 \"<dir>/style.c\" Line 3(8,13):  Stop\r\n"
       "      1 Errors,  1 Warnings.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    Request req;
    req.error_style = c.style;
    Outcome o = Compile(jxh_, src, req);
    EXPECT_EQ(o.status, 105);
    std::string err = Read(dir_ + "/style.err");
    for (size_t p; (p = err.find(dir_)) != std::string::npos;) err.replace(p, dir_.size(), "<dir>");
    EXPECT_EQ(err, c.err);
  }
  // After a clean compile: style 0 leaves one empty line, style 1 "No Errors", style 2 the
  // memory-usage line.
  std::string clean = Write("clean.c", "#device PIC18F452\nvoid main() { }\n");
  const char* expected[] = {"\r\n", "No Errors\r\n",
                            "      Memory usage:   ROM=0%      RAM=0% - 0%\r\n"};
  for (uint16_t style = 0; style <= 2; ++style) {
    Request req;
    req.error_style = style;
    EXPECT_EQ(Compile(jxh_, clean, req).status, 169);
    EXPECT_EQ(Read(dir_ + "/clean.err"), expected[style]) << style;
  }
}

TEST_F(CompileLibrary, LongMessageAndFileNameAreCutTo255Characters) {
  std::string message(400, 'm');
  std::string deep = "d" + std::string(120, 'x') + "/" + std::string(120, 'y');
  std::string src = Write(deep + "/long.c", "#device PIC18F452\n#error " + message + "\n");
  ASSERT_GT(src.size(), 255u);
  Outcome o = Compile(jxh_, src);
  EXPECT_EQ(o.status, 105);
  EXPECT_FALSE(o.overrun);
  EXPECT_EQ(o.text, " " + std::string(254, 'm'));
  EXPECT_EQ(o.file, src.substr(0, 255));
  // The error file keeps the whole message.
  EXPECT_NE(Read(fs::path(src).replace_extension(".err").string()).find(message), std::string::npos);
}

TEST_F(CompileLibrary, TwoCompilesInOneLoadedLibraryAreIndependent) {
  std::string bad = Write("bad.c", "#device PIC18F452\n#define TWO 2\n#error TWO\n");
  // The interrupt handler must not be a duplicate of the one the compile before declared.
  std::string good = Write("good.c",
                           "#device PIC18F452\n#ifdef TWO\n#error leaked\n#endif\n"
                           "int ticks;\n#int_timer0\nvoid tick() { ticks++; }\nvoid main() { }\n");
  std::string none = Write("none.c", "int x;\n");
  Outcome first_bad = Compile(jxh_, bad);
  Outcome first_good = Compile(jxh_, good);
  Outcome first_none = Compile(jxh_, none);
  Outcome second_bad = Compile(jxh_, bad);
  Outcome second_good = Compile(jxh_, good);
  Outcome second_none = Compile(jxh_, none);
  EXPECT_EQ(first_bad.status, 105);
  EXPECT_EQ(first_good.status, 169) << first_good.text;
  // The device of the compile before does not count for this one.
  EXPECT_EQ(first_none.status, 113);
  EXPECT_EQ(first_none.processor, 0);
  for (auto [a, b] : {std::pair{&first_bad, &second_bad}, {&first_good, &second_good},
                      {&first_none, &second_none}}) {
    EXPECT_EQ(a->status, b->status);
    EXPECT_EQ(a->text, b->text);
    EXPECT_EQ(a->file, b->file);
    EXPECT_EQ(a->line, b->line);
    EXPECT_EQ(a->start, b->start);
    EXPECT_EQ(a->end, b->end);
    EXPECT_EQ(a->processor, b->processor);
    EXPECT_EQ(Normalised(a->progress, dir_), Normalised(b->progress, dir_));
  }
  EXPECT_EQ(Read(dir_ + "/good.err"), "No Errors\r\n");
  // Nor does it after a clean compile when the next source is missing.
  EXPECT_EQ(Compile(jxh_, good).processor, 0x452F);
  Outcome missing = Compile(jxh_, dir_ + "/absent.c");
  EXPECT_EQ(missing.status, 13);
  EXPECT_EQ(missing.processor, 0);
  EXPECT_EQ(jxh_.lines(), 0);
}

// One compile's results, transcript and error file as text, the folder replaced.
std::string Describe(const Outcome& o, const std::string& dir, const std::string& err_path) {
  std::string s = std::to_string(o.status) + "|" + o.text + "|" + o.file + "|" +
                  std::to_string(o.line) + "|" + std::to_string(o.start) + "|" +
                  std::to_string(o.end) + "|" + std::to_string(o.processor) + "\n" +
                  Normalised(o.progress, dir) + Read(err_path);
  for (size_t p; (p = s.find(dir)) != std::string::npos;) s.replace(p, dir.size(), "<dir>");
  return s;
}

// Declarations that clash with those of the compile before, the identifier table dumped into
// the log at the end.
const char kProbeSource[] =
    "#device PIC18F452\n#ifdef TWO\n#error leaked\n#endif\n#cdebug6\n#cdebug0\n"
    "int a;\nstruct s { int m; } v;\nvoid main() { int local; }\n  17;\n";

// Run by the test below in a fresh process: compiles probe.c of the working folder once.
TEST(FreshProcess, DISABLED_Probe) {
  Library jxh("jxh");
  ASSERT_TRUE(jxh.Ok());
  std::string dir = fs::current_path().string();
  Outcome o = Compile(jxh, dir + "/probe.c");
  std::ofstream(dir + "/probe.out", std::ios::binary) << Describe(o, dir, dir + "/probe.err");
}

TEST_F(CompileLibrary, SecondCompileMatchesAFreshProcess) {
  std::string probe = Write("probe.c", kProbeSource);
  std::string bad = Write("first.c", "#device PIC16F877A\n#define TWO 2\n#error TWO\n");
  std::string declares = Write("declares.c",
                               "#device PIC18F452\nint a;\nstruct s { long m; } v;\n"
                               "typedef int T;\nvoid main() { T local; }\n#define TWO 2\n#error TWO\n");
  Compile(jxh_, declares);
  Compile(jxh_, bad);
  Outcome second = Compile(jxh_, probe);
  std::string here = Describe(second, dir_, dir_ + "/probe.err");
  // The macro table with the compile's date and time made fixed.
  auto log_of = [this] {
    return std::regex_replace(Read(dir_ + "/probe.clog"),
                              std::regex("(__DATE__|__TIME__) => \"[^\"]*\""), "$1 => T");
  };
  std::string here_log = log_of();

  ProcessOptions options;
  options.working_dir = dir_;
  options.stdout_file = dir_ + "/child.txt";
  options.stderr_file = "&1";
  ProcessResult r = RunProcess({fs::read_symlink("/proc/self/exe").string(),
                                "--gtest_also_run_disabled_tests",
                                "--gtest_filter=FreshProcess.DISABLED_Probe"},
                               options);
  ASSERT_TRUE(r.started && r.exit_code == 0) << Read(dir_ + "/child.txt");
  EXPECT_EQ(here, Read(dir_ + "/probe.out"));
  EXPECT_EQ(here_log, log_of());
  EXPECT_NE(here_log.find("__TIME__ => T"), std::string::npos) << here_log;
  // The identifier table is in the log, the local of main() included.
  EXPECT_NE(here_log.find(">   LOCAL "), std::string::npos) << here_log;
  EXPECT_EQ(second.status, 35);
}

TEST_F(CompileLibrary, ReenteringFromTheProgressCallbackIsRefused) {
  std::string src = Write("outer.c", "#device PIC18F452\nvoid main() { }\n");
  std::string inner_src = Write("inner.c", "#device PIC18F452\nvoid main() { }\n");
  Outcome inner;
  std::function<void(int32_t)> reenter = [&](int32_t code) {
    if (code != 70) return;
    g_on_progress = nullptr;
    inner = Compile(jxh_, inner_src);
  };
  g_on_progress = &reenter;
  Outcome outer = Compile(jxh_, src);
  g_on_progress = nullptr;
  EXPECT_EQ(inner.status, 36);
  EXPECT_EQ(inner.text, "Internal Error - Contact TAV  COMPILE called during a compile");
  EXPECT_TRUE(inner.progress.empty());
  EXPECT_FALSE(fs::exists(dir_ + "/inner.err"));
  // The running compile is not disturbed.
  EXPECT_EQ(outer.status, 169) << outer.text;
  EXPECT_EQ(Read(dir_ + "/outer.err"), "No Errors\r\n");
}

TEST_F(CompileLibrary, DebugLogOfTheCompilerDirective) {
  std::string src =
      Write("dbg.c", "#device PIC18F452\nvoid main() { }\n#define ANSWER 42\n#cdebug6\n#cdebug9\n#cdebug0\n#cdebug1\n"
                     "ANSWER \"AB\" ;\n");
  Outcome o = Compile(jxh_, src);
  EXPECT_EQ(o.status, 169) << o.text;
  std::string log = Read(dir_ + "/dbg.clog");
  EXPECT_EQ(log.substr(0, log.find("  1   __JXH__")),
            "Number:   42\r\n"
            "String:   0    String: L2    65  66\r\n"
            ";   0\r\n");
  // The macro table lists each macro after its name id (the part's built-in names, interned at
  // #DEVICE, come before ANSWER's).
  EXPECT_NE(log.find("   ANSWER => 42\r\n"), std::string::npos) << log;
  // The log closes with the identifier table.
  EXPECT_NE(log.find(" 17    8>   _RETURN_ "), std::string::npos) << log;
  // Mode 6 alone writes the macro table into a fresh log.
  std::string only6 = Write("dbg6.c", "#device PIC18F452\n#cdebug6\nvoid main() { }\n");
  EXPECT_EQ(Compile(jxh_, only6).status, 169);
  EXPECT_EQ(Read(dir_ + "/dbg6.clog").substr(0, 26), "  1   __JXH__ => \"3.230\"\r\n");
}

TEST_F(CompileLibrary, DebuggerOptionReachesTheFirstDeviceLine) {
  std::string src = Write("icd.c",
                          "#device PIC18F452\n#device ADC=10\n#if GETENV(\"ICD\")\n#error debugger\n#endif\nvoid main() { }\n");
  Request req;
  EXPECT_EQ(Compile(jxh_, src, req).status, 169);
  req.option_bits |= JX_OPT_DEBUGGER;
  Outcome o = Compile(jxh_, src, req);
  EXPECT_EQ(o.status, 105);
  EXPECT_EQ(o.text, " debugger");
  EXPECT_EQ(o.line, 4);
  // A part without a debugger style refuses it with a warning and compiles for the part alone.
  Library jxb("jxb");
  ASSERT_TRUE(jxb.Ok());
  req.error_style = 2 | 0x4000;
  o = Compile(jxb, Write("noicd.c", "#device PIC12F509\nvoid main() { }\n"), req);
  EXPECT_EQ(o.status, 169);
  EXPECT_EQ(Read(dir_ + "/noicd.err"),
            ">>> Warning 223 \"" + dir_ + "/noicd.c\" Line 1(8,17): Selected part does not have ICD "
            "debug capability\r\n      Memory usage:   ROM=0%      RAM=20% - 20%\r\n"
            "      0 Errors,  1 Warnings.\r\n");
}

struct CoreCase {
  const char* library;
  const char* device;
  uint16_t processor;
  const char* other_device;
  const char* other_family;
};

class EachLibrary : public ::testing::TestWithParam<CoreCase> {};

TEST_P(EachLibrary, ExportsVersionAndACompileOfItsOwnPart) {
  const CoreCase& c = GetParam();
  Library lib(c.library);
  ASSERT_TRUE(lib.Ok()) << dlerror();

  // Only the three exports are visible.
  std::string dir = test::MakeTempDir("driver_nm");
  ProcessOptions options;
  options.stdout_file = dir + "/nm.txt";
  ProcessResult r = RunProcess({"nm", "-D", "--defined-only", lib.path}, options);
  ASSERT_TRUE(r.started && r.exit_code == 0) << r.error;
  std::set<std::string> names;
  for (const std::string& line : SplitLines(Read(dir + "/nm.txt"))) {
    if (line.empty()) continue;
    names.insert(line.substr(line.find_last_of(' ') + 1));
  }
  EXPECT_EQ(names, (std::set<std::string>{"COMPILE", "GET_LINES", "GET_VERSION32"}));

  char version[JX_COMPILE_VERSION_CAPACITY];
  std::memset(version, 0x5A, sizeof version);
  lib.version(version);
  EXPECT_STREQ(version, "3.230");
  EXPECT_EQ(version[6], 0x5A);

  std::string src = dir + "/own.c";
  std::ofstream(src) << "#device " << c.device << "\nvoid main() { }\n";
  Outcome o = Compile(lib, src);
  EXPECT_EQ(o.processor, c.processor);
  EXPECT_EQ(o.status, 169) << o.text;
  EXPECT_TRUE(fs::exists(dir + "/own.hex"));

  // A part of another core names the compiler to try.
  std::string other = dir + "/other.c";
  std::ofstream(other) << "#device " << c.other_device << "\n";
  o = Compile(lib, other);
  EXPECT_EQ(o.status, 19);
  EXPECT_EQ(o.text, std::string("Unknown device type    -- Try ") + c.other_family);
}

INSTANTIATE_TEST_SUITE_P(
    Cores, EachLibrary,
    ::testing::Values(CoreCase{"jxh", "PIC18F452", 0x452F, "PIC16F877A", "JXM"},
                      CoreCase{"jxm", "pic16f877a", 0x877A, "PIC18F452", "JXH"},
                      CoreCase{"jxb", "PIC12F509", 0xF509, "PIC16F877A", "JXM"}),
    [](const auto& info) { return std::string(info.param.library); });

#ifdef JX_TAVC_PROGRAM
// Tavc loads dll/libjxh.so of the staged tree through the shared compiler binding.
TEST(TavcWithTheStagedLibrary, CompilesASmallFile) {
  std::string dir = test::MakeTempDir("driver_tavc");
  std::ofstream(dir + "/small.c") << "#device PIC18F452\nvoid main() { }\n";
  ProcessOptions options;
  options.stdout_file = dir + "/out.txt";
  options.stderr_file = dir + "/err.txt";
  options.working_dir = dir;
  ProcessResult r = RunProcess({kStage + "/tavc/tavc", "+FH", "small.c"}, options);
  ASSERT_TRUE(r.started) << r.error;
  EXPECT_EQ(r.exit_code, 0) << Read(dir + "/out.txt") << Read(dir + "/err.txt");
  EXPECT_EQ(Read(dir + "/small.err"), "No Errors\r\n");
  EXPECT_TRUE(fs::exists(dir + "/small.hex"));
}
#endif

}  // namespace
}  // namespace jx
