// Runs the tavc program from an install tree of its own, with a stand-in compiler library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "common/paths/jx_paths.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"

namespace jx {
namespace {

namespace fs = std::filesystem;

class TavcProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = test::MakeTempDir("tavcprog");
    fs::create_directories(base_ + "/dll");
    fs::create_directories(base_ + "/tavc");
    fs::copy_file(JX_TAVC_PROGRAM, base_ + "/tavc/tavc");
    fs::permissions(base_ + "/tavc/tavc", fs::perms::owner_all);
    fs::create_symlink(JX_FAKE_COMPILER, base_ + "/dll/libjxm.so");
    // The user's own settings and display stay out of the runs.
    fs::create_directories(base_ + "/config");
    setenv("XDG_CONFIG_HOME", (base_ + "/config").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
  int Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {base_ + "/tavc/tavc"};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    options.stdout_file = base_ + "/out.txt";
    options.stderr_file = base_ + "/err.txt";
    options.working_dir = base_;
    ProcessResult r = RunProcess(argv, options);
    EXPECT_TRUE(r.started) << r.error;
    out_ = ReadFileBytes(base_ + "/out.txt").value_or("");
    err_ = ReadFileBytes(base_ + "/err.txt").value_or("");
    return r.exit_code;
  }
  std::string base_, out_, err_;
};

// A relative source in a current folder that was removed meanwhile: a clear message and a
// failing exit status, never an abort.
TEST_F(TavcProgram, ARelativeSourceInARemovedFolderIsReported) {
  const std::string gone = base_ + "/gone";
  fs::create_directories(gone);
  ProcessOptions options;
  options.stdout_file = base_ + "/out.txt";
  options.stderr_file = base_ + "/err.txt";
  ProcessResult r = RunProcess({"/bin/sh", "-c", "cd \"$1\" && rmdir \"$1\" && exec \"$2\" prog.c", "sh", gone,
                                base_ + "/tavc/tavc"},
                               options);
  ASSERT_TRUE(r.started) << r.error;
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_NE(ReadFileBytes(base_ + "/err.txt").value_or("").find("tavc: cannot find prog.c: "), std::string::npos)
      << ReadFileBytes(base_ + "/err.txt").value_or("");
}

TEST_F(TavcProgram, CompilesARelativeSourceThroughTheFamilyLibrary) {
  std::ofstream(base_ + "/prog.c") << "progress 1 20 Files: 1,  Statements: 0,  Time: 1 Sec,  Lines: 1\n";
  EXPECT_EQ(Run({"prog.c", "+T"}), 0) << err_;
  EXPECT_NE(out_.find("TAV JXM C Compiler, Version 9.876"), std::string::npos) << out_;
  EXPECT_NE(out_.find("Project:  " + base_ + "/prog.c"), std::string::npos) << out_;
  // The library got the absolute source, the install base and the option bits.
  std::string args = ReadFileBytes(base_ + "/prog.args").value_or("");
  EXPECT_EQ(args.substr(0, args.find('|', args.find('|') + 1)), base_ + "/prog.c|" + base_ + "/");
  EXPECT_NE(args.find("|3|0|0|1|9|1|HEX|LST|"), std::string::npos) << args;
}

TEST_F(TavcProgram, CompileErrorsGiveAFailingExitCodeAndEcho) {
  std::ofstream(base_ + "/bad.c") << "error 3 4 Expecting a declaration\n";
  EXPECT_EQ(Run({"bad.c", "+ST"}), 1);
  EXPECT_NE(out_.find("ERROR " + base_ + "/bad.c,  Line 3"), std::string::npos) << out_;
  EXPECT_NE(err_.find("Expecting a declaration"), std::string::npos) << err_;
}

TEST_F(TavcProgram, MissingCompilerIsReportedInTheErrorFile) {
  std::ofstream(base_ + "/p.c") << "";
  EXPECT_EQ(Run({"+FH", "p.c"}), 3);
  EXPECT_NE(err_.find("Can not open " + base_ + "/dll/libjxh.so"), std::string::npos) << err_;
  EXPECT_EQ(ReadFileBytes(base_ + "/p.err").value_or(""),
            "Error: The selected compiler: \"JXH\" is not installed on this PC\r\n");
}

TEST_F(TavcProgram, Versions) {
  EXPECT_EQ(Run({"+V"}), 0);
  EXPECT_EQ(out_, "JXM version 9.876\n");
}

// What a newcomer tries first: the summary, and a clear word on every mistyped option.
TEST_F(TavcProgram, OptionHandling) {
  Run({"+?"});
  const std::string summary = out_.substr(0, out_.find("Exit status:"));
  ASSERT_NE(summary.find("+SETUP"), std::string::npos) << out_;
  std::ofstream(base_ + "/x.c") << "";
  struct Case {
    std::vector<std::string> args;
    int status;
    bool shows_summary;
    std::string err;  // standard error, whole
  } cases[] = {
      {{}, 2, true, ""},
      {{"-h"}, 2, true, ""},
      {{"--help"}, 2, true, ""},
      {{"-H", "x.c"}, 2, true, ""},
      // The help and then the device list, which names the missing database of this tree.
      {{"+?"}, 4, true, "tavc: there is no device database at " + base_ + "/devices.dat\n"},
      {{"-?"}, 4, true, "tavc: there is no device database at " + base_ + "/devices.dat\n"},
      {{"-bogus"}, 2, false, "tavc: Invalid option: -bogus\n"},
      {{"--x", "x.c"}, 2, false, "tavc: Invalid option: --x\n"},
      {{"+OXX", "x.c"}, 2, false, "tavc: Invalid option: +OXX\n"},
      {{"/K", "x.c", "-bogus"}, 2, false, "tavc: Invalid option: /K\ntavc: Invalid option: -bogus\n"},
      {{"x=1", "x.c"}, 2, false, "tavc: Invalid option: x=1\n"},
      {{"-X", "-V", "-Q", "x.c"}, 0, false, ""},
      {{"+FM"}, 2, false, "tavc: no source file given (tavc -h shows the options)\n"},
      // A compiler letter no compiler has is a mistyped option, as the word is given.
      {{"+fx", "x.c"}, 2, false, "tavc: Invalid option: +fx\n"},
      {{"+F", "x.c"}, 2, false, "tavc: Invalid option: +F\n"},
      {{"+FH", "x.c"}, 3, false,
       "tavc: Can not open " + base_ + "/dll/libjxh.so: no such file (the compiler JXH of +FH is not installed)\n"},
      {{"+fg", "x.c"}, 3, false,
       "tavc: Can not open " + base_ + "/dll/libjxg.so: it is not a compiler library (the compiler JXG of +FG)\n"},
  };
  std::ofstream(base_ + "/dll/libjxg.so") << "not a library";
  for (const Case& c : cases) {
    std::string args;
    for (const std::string& a : c.args) args += a + " ";
    SCOPED_TRACE(args);
    fs::remove(base_ + "/x.err");
    EXPECT_EQ(Run(c.args), c.status);
    EXPECT_EQ(out_.rfind(summary, 0) == 0, c.shows_summary) << out_;
    EXPECT_EQ(err_, c.err);
    // An option error stops before the compile: no error file.
    if (c.status == 2) { EXPECT_FALSE(fs::exists(base_ + "/x.err")); }
  }
  // The default compiler missing names itself as the default.
  fs::remove(base_ + "/dll/libjxm.so");
  EXPECT_EQ(Run({"x.c"}), 3);
  EXPECT_EQ(err_, "tavc: Can not open " + base_ +
                      "/dll/libjxm.so: no such file (the default compiler JXM is not installed)\n");
  EXPECT_EQ(ReadFileBytes(base_ + "/x.err").value_or(""),
            "Error: The selected compiler: \"JXM\" is not installed on this PC\r\n");
}

// The installation step without a display: status lines on standard output, questions answered
// No on standard error, nothing waited for. The settings file (here base/jxw.ini, as the tree
// has no dorn folder) says where MPLAB 5 is on the second run.
TEST_F(TavcProgram, SetupTwiceOnTheConsole) {
  EXPECT_EQ(Run({"+SETUP"}), 0);
  EXPECT_EQ(out_, "Created TAVC.INI\nLooking for MPLAB\nDid not find MPLAB.INI\nSetup utility complete\n");
  EXPECT_EQ(err_, "tavc: Do you want to interface to MPLAB 5? [No]\n");
  EXPECT_EQ(ReadFileBytes(base_ + "/tavc.ini").value_or(""), "I=\"devices/;drivers/\"\r\n");
  fs::create_directories(base_ + "/mplab");
  std::ofstream(base_ + "/mplab/MPLAB.INI") << "";
  std::ofstream(base_ + "/jxw.ini") << "[outsidetools]\nmplab5dir=" << base_ << "/mplab\n";
  EXPECT_EQ(Run({"+s"}), 0);
  EXPECT_EQ(out_, "Looking for MPLAB\nInstalling into MPLAB 5\nInstalled in " + base_ +
                      "/mplab/\nSetup utility complete\n");
  EXPECT_EQ(err_, "");
  EXPECT_NE(ReadFileBytes(base_ + "/mplab/MPLAB.INI").value_or("").find("C-COMPILER=" + base_ + "/tavc/tavcw"),
            std::string::npos);
  // A file that cannot be written: status 4.
  fs::remove(base_ + "/mplab/TLTAV.INI");
  fs::create_directories(base_ + "/mplab/TLTAV.INI");
  EXPECT_EQ(Run({"+SETUP"}), 4);
  EXPECT_EQ(out_, "Looking for MPLAB\nInstalling into MPLAB 5\n");
  EXPECT_NE(err_.find("TLTAV.INI"), std::string::npos) << err_;
}

TEST_F(TavcProgram, OptionErrorsStopEveryAction) {
  EXPECT_EQ(Run({"+K", "x.c", "+V"}), 2);
  EXPECT_EQ(err_, "tavc: Invalid option: +K\n");
  EXPECT_EQ(out_, "");
  EXPECT_EQ(Run({"+SETUP", "-bogus"}), 2);
  EXPECT_FALSE(fs::exists(base_ + "/tavc.ini"));
}

TEST_F(TavcProgram, NoSourceInABatchRunIsAnErrorNotAPrompt) {
  EXPECT_EQ(Run({"+FH", "+T"}), 2);
  EXPECT_EQ(err_, "tavc: no source file given (tavc -h shows the options)\n");
}

// Device databases that cannot serve: the device list and a compile say what is wrong with the
// file and end with a failing exit code (a size of no whole blocks aborted the list and gave
// the compile an internal error; an empty, missing or foreign file listed nothing and exited 0).
// A damaged file is the compile's error in the device list's words, not an unknown part.
TEST_F(TavcProgram, AnUnusableDeviceDatabaseIsNamed) {
  fs::create_symlink(std::string(JX_STAGE_DIR) + "/dll/libjxh.so", base_ + "/dll/libjxh.so");
  fs::create_directories(base_ + "/utils");
  const std::string db = base_ + "/utils/devices.dat";
  const std::string good = ReadFileBytes(std::string(JX_STAGE_DIR) + "/utils/devices.dat").value_or("");
  ASSERT_GT(good.size(), 4096u);
  std::string foreign;
  for (size_t k = 0; k < good.size(); ++k) foreign.push_back(static_cast<char>(k * 2654435761u >> 24));
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // nothing: no file
    std::string listing;               // what the device list says
    std::string compile;               // the error or more-info line of the compile
    bool unknown_part;                 // the compile says the part is unknown
  } cases[] = {
      {"cut", good.substr(0, good.size() - 100), db + " is damaged: its size",
       "p.c 1 : " + db + " is damaged: its size", false},
      {"appended", good + "x", db + " is damaged: its size",
       "p.c 1 : " + db + " is damaged: its size", false},
      {"empty", std::string(), "the device database " + db + " holds no parts", "More info:   Device database: \"", true},
      {"foreign", foreign, "the device database " + db + " holds no parts", "More info:   Device database: \"", true},
      {"missing", std::nullopt, "there is no device database at " + db, "More info:   Device database: \"", true},
  };
  std::ofstream(base_ + "/p.c") << "#device PIC18F452\nvoid main() { }\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(db);
    if (c.bytes) std::ofstream(db, std::ios::binary) << *c.bytes;
    EXPECT_EQ(Run({"+Q"}), 4);
    EXPECT_EQ(out_, "");
    EXPECT_TRUE(err_.starts_with("tavc: " + c.listing)) << err_;
    EXPECT_EQ(Run({"+FH", "p.c"}), 1) << out_ << err_;
    const std::string err_file = ReadFileBytes(base_ + "/p.err").value_or("");
    EXPECT_NE(err_file.find(c.compile), std::string::npos) << err_file;
    EXPECT_EQ(err_file.find("Unknown device type  \"PIC18F452\"") != std::string::npos, c.unknown_part) << err_file;
    if (!c.unknown_part) EXPECT_NE(out_.find(db + " is damaged: its size"), std::string::npos) << out_;
    EXPECT_EQ(err_file.find("Internal Error"), std::string::npos) << err_file;
  }
}

}  // namespace
}  // namespace jx
