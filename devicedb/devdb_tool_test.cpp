// Runs the staged devdb tool the way a user does.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/paths/jx_paths.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_writer_attacks.h"

namespace jx {
namespace {

const std::string kTool = std::string(JX_STAGE_DIR) + "/utils/devdb";

struct ToolRun {
  int exit_code;
  std::string out;
};

ToolRun Devdb(const std::vector<std::string>& args) {
  const std::string out = test::MakeTempDir("devdb-tool") + "/out.txt";
  std::vector<std::string> argv{kTool};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOptions opt;
  opt.stdout_file = out;
  opt.stderr_file = "&1";
  const ProcessResult r = RunProcess(argv, opt);
  EXPECT_TRUE(r.started) << r.error;
  return {r.exit_code, ReadFileBytes(out).value_or("")};
}

TEST(DevdbTool, ShowsARecordOfTheStagedDatabase) {
  ASSERT_TRUE(std::filesystem::exists(std::string(JX_STAGE_DIR) + "/utils/devices.dat"))
      << "build the jx_device_data target first";
  const ToolRun r = Devdb({"show", "PIC18F452"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Device = PIC18F452\nFamily = PIC18\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Program (words) = 16384\n"), std::string::npos);
  EXPECT_NE(r.out.find("Fuse = HS "), std::string::npos);
  const ToolRun missing = Devdb({"show", "PIC99X1"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.out.find("PIC99X1 is not in"), std::string::npos) << missing.out;
  const ToolRun walk = Devdb({"walk"});
  EXPECT_EQ(walk.exit_code, 0);
  EXPECT_NE(walk.out.find("    0  name table \"@3\""), std::string::npos) << walk.out;
  EXPECT_NE(walk.out.find("PIC18F4550       device, family 3, 2 blocks"), std::string::npos) << walk.out;
}

// A part looked up in a file that is no database is not "not in" it: an empty file, or one
// whose first block is no fuse-name table, is named with the reason.
TEST(DevdbTool, AFileThatIsNoDatabaseIsNamedWithTheReason) {
  const std::string dir = test::MakeTempDir("devdb-tool");
  ASSERT_TRUE(WriteFileAtomic(dir + "/empty.dat", ""));
  ASSERT_TRUE(WriteFileAtomic(dir + "/text.dat", std::string(4096, 'x')));
  const struct {
    std::string file;
    std::string why;
  } cases[] = {{"empty.dat", "it is empty"},
               {"text.dat", "it is no device database: its first block is no fuse-name table (\"@3\")"}};
  for (const auto& k : cases) {
    const ToolRun r = Devdb({"-f", dir + "/" + k.file, "show", "PIC18F452"});
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_EQ(r.out, "devdb: Cannot read the database " + dir + "/" + k.file + ": " + k.why + "\n");
  }
}

TEST(DevdbTool, CreateImportExport) {
  const std::string dir = test::MakeTempDir("devdb-tool");
  const std::string db = dir + "/t.dat", text = dir + "/in.txt", back = dir + "/back.txt";
  ASSERT_TRUE(WriteFileAtomic(text, "Device = P1\nFamily = 14 Bit\nStack = 8\nFuse = HS 0003 0002 1\n"));
  EXPECT_EQ(Devdb({"create", db}).exit_code, 0);
  EXPECT_EQ(Devdb({"create", db}).exit_code, 1) << "an existing file is not replaced";
  EXPECT_EQ(Devdb({"-f", db, "import", text}).exit_code, 0);
  EXPECT_EQ(Devdb({"-f", db, "export", "-o", back, "P1"}).exit_code, 0);
  const std::string exported = ReadFileBytes(back).value_or("");
  EXPECT_NE(exported.find("Stack = 8\n"), std::string::npos) << exported;
  EXPECT_NE(exported.find("Fuse = HS 0003 0002 1\n"), std::string::npos);
  // A bad text names its line and leaves the database as it was.
  ASSERT_TRUE(WriteFileAtomic(text, "Device = P2\nFamily = 14 Bit\nStack = 900\n"));
  const std::string before = ReadFileBytes(db).value_or("");
  const ToolRun bad = Devdb({"-f", db, "import", text});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.out.find("line 3: \"Stack\" must be 0 to 128"), std::string::npos) << bad.out;
  EXPECT_TRUE(ReadFileBytes(db).value_or("") == before);
  EXPECT_EQ(Devdb({}).exit_code, 2);
}

// An import changes the database the way every writer of the suite replaces a file: a copy
// made beside it, under the database's writer lock, renamed over it when every text went in.
// So another user's link (as the database's name or as a folder on the way) is refused, a full
// disk or a kill leaves the database whole, and the next run removes what a killed one left.
TEST(DevdbTool, AnImportReplacesTheDatabaseWhole) {
  const std::string dir = test::MakeTempDir("devdb-import");
  const std::string text = dir + "/in.txt", base = dir + "/base.dat";
  ASSERT_TRUE(WriteFileAtomic(text, "Device = PIMPORT\nFamily = 14 Bit\nStack = 8\nFuse = HS 0003 0002 1\n"));
  ASSERT_EQ(Devdb({"create", base}).exit_code, 0);
  test::AttackedWriter import{
      "devdb -f DB import",
      [text](const std::string& file, test::WriteFault fault) {
        const std::string log_dir = test::MakeTempDir("devdb-import-run"), log = log_dir + "/run.log";
        ProcessOptions options;
        options.working_dir = std::filesystem::path(file).parent_path().string();
        options.stdout_file = log;
        options.stderr_file = "&1";
        const ProcessResult r = RunProcess(test::UnderFault({kTool, "-f", file, "import", text}, fault), options);
        test::WriteOutcome outcome;
        outcome.ok = r.exit_code == 0;
        outcome.killed = test::KilledBy(r.exit_code, fault);
        outcome.said = ReadFileBytes(log).value_or("");
        std::error_code ec;
        std::filesystem::remove_all(log_dir, ec);
        return outcome;
      },
      // The database with the new record after its name-table blocks.
      [](const std::string& bytes) {
        return bytes.size() == 3 * 1024 && bytes.compare(0, 2, "@3") == 0 && bytes.compare(2 * 1024 + 512, 8, "\x07PIMPORT") == 0;
      },
      "devices.dat"};
  import.old_contents = ReadFileBytes(base).value_or("");
  import.refuses_fifo = true;  // a database is a regular file
  import.no_inputs = "its input is the database it changes";
  const std::string row = test::AttackWriter(import);
  std::cout << test::AttackTableHeading() << "\n" << row << "\n";
}

}  // namespace
}  // namespace jx
