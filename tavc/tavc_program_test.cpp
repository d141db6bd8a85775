// Runs the tavc program from an install tree of its own, with a stand-in compiler library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

TEST_F(TavcProgram, VersionsOptionErrorsAndSetup) {
  EXPECT_EQ(Run({"+V"}), 0);
  EXPECT_EQ(out_, "JXM version 9.876\n");
  EXPECT_EQ(Run({"+K", "x.c", "+V"}), 2);
  EXPECT_EQ(err_, "tavc: Invalid option: +K\n");
  EXPECT_EQ(out_, "");
  EXPECT_EQ(Run({"+SETUP"}), 0);
  EXPECT_EQ(out_, "Created TAVC.INI\nLooking for MPLAB\nDid not find MPLAB.INI\nSetup utility complete\n");
  EXPECT_TRUE(fs::exists(base_ + "/tavc.ini"));
}

TEST_F(TavcProgram, NoSourceInABatchRunIsAnErrorNotAPrompt) {
  EXPECT_EQ(Run({}), 2);
  EXPECT_EQ(err_, "tavc: no source file given\n");
}

}  // namespace
}  // namespace jx
