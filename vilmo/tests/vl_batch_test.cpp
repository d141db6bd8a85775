// The staged programmer's batch operations against the simulated unit on a pseudo-terminal (a unit
// serves one host process, so every run has a unit of its own): a program compiled by our compiler
// is programmed, verified and started; corrupted files, a silent unit and a damaged cell end with
// their messages and exit code 1; the burn-time ID is counted on and logged; a second copy ends
// with exit code 5. The read-back of what the unit holds is in vl_unit_readback_test.cpp.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_reader_attacks.h"
#include "common/testsupport/jx_tools.h"
#include "common/testsupport/jx_writer_attacks.h"
#include "common/testsupport/jx_writer_trace.h"
#include "debuglib/api/jx_dbg_log_names.h"
#include "vilmo/tests/vl_unit_process.h"

namespace jx::vilmo::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBatchProgram = R"(#include <18F452.h>
int counter;
long total;
void main() {
   counter = 0;
   total = 0;
   while (1) {
      counter++;
      total += counter;
   }
}
)";

bool ToolsPresent() {
  return jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable() && jx::test::ToolOnPath("srec_cmp") &&
         jx::test::ToolOnPath("gpsim");
}

class Batch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ToolsPresent()) JX_MISSING_TOOL() << "pseudo-terminals, gpsim or srecord missing";
    dir_ = jx::test::MakeTempDir("vilmo_batch");
    config_ = dir_ + "/config";
    runtime_ = dir_ + "/run";
    std::filesystem::create_directories(config_);
    std::filesystem::create_directories(runtime_);
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    // The USB build, remembered from an earlier run (the serial build comes first otherwise).
    std::ofstream(config_ + "/jxw.ini") << "[ICD-K-DEBUGGER]\nICD-KIND=1\n[ICD-VLINK]\nPORT=ICD-V40\n"
        // The simulated unit is an early 40 MHz unit: the supply warning would stop every download.
        "LOW_VOLTAGE_WARNING=False\n";
    std::string why;
    hex_ = CompileProgram(dir_, "count", kBatchProgram, why);
    ASSERT_FALSE(hex_.empty()) << why;
  }
  ProgramRun Vilmo(const std::vector<std::string>& args, const SimulatedUnit& unit) {
    return RunVilmo(args, config_, runtime_, unit.Environment());
  }
  std::string dir_, config_, runtime_, hex_;
};

TEST_F(Batch, ACompiledProgramIsProgrammedVerifiedAndStarted) {
  SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase()});
  ASSERT_FALSE(unit.unit.Path().empty());
  const ProgramRun run = Vilmo({"-T" + hex_}, unit);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Write Data: count.hex"), std::string::npos) << run.out;
  // The verified download says so, then the started program.
  EXPECT_NE(run.out.find("Download completed. 100% success.\nThe program should now be running"), std::string::npos)
      << run.out;
  EXPECT_EQ(run.err, "");
  // The connection was remembered for the next start.
  const std::string ini = jx::test::ReadText(config_ + "/jxw.ini");
  EXPECT_NE(ini.find("PORT=TAV ICD-V40"), std::string::npos) << ini;
  EXPECT_NE(ini.find("ICD-KIND=1"), std::string::npos) << ini;
}

// A batch run's every write under a system-call trace (common/testsupport/jx_writer_trace.h):
// the settings that remember the connection, the communication logs (+DEBUGLOG), the batch
// error file and the instance lock are each the save routine's, one of its temporary files, or
// a place the list of writers names.
TEST_F(Batch, EveryWriteOfABatchRunIsTheRoutines) {
  if (const std::string why = jx::test::WriterTraceUnavailable(); !why.empty()) JX_MISSING_TOOL() << why;
  SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase()});
  ASSERT_FALSE(unit.unit.Path().empty());
  jx::test::WriterTrace trace("vilmo +DEBUGLOG -T");
  const ProgramRun run = RunVilmo({"+DEBUGLOG", "-T" + hex_}, config_, runtime_, unit.Environment(),
                                  [&trace](const std::vector<std::string>& argv) { return trace.Argv(argv); });
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  const std::vector<std::string> rows =
      trace.Judge(dir_, {"/jxw\\.ini$", "/state/jxw/icd\\w*log\\.txt$", "/state/jxw/error\\.txt$"});
  std::cout << jx::test::WriterTraceHeading() << "\n";
  for (const std::string& row : rows) std::cout << row << "\n";
}

TEST_F(Batch, TheSettingsFileIsReadOncePerRun) {
  SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase()});
  ASSERT_FALSE(unit.unit.Path().empty());
  // A settings file of many sections, as years of use leave it.
  {
    std::ofstream ini(config_ + "/jxw.ini", std::ios::app);
    for (int i = 0; i < 5000; ++i) ini << "[Project " << i << "]\nLast=" << i << "\n";
  }
  // The file's opens, taken as they happen (the kernel merges an open into an unread one).
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, config_.c_str(), IN_OPEN), 0);
  std::atomic<bool> done{false};
  std::atomic<int> opens{0};
  std::thread watcher([&] {
    alignas(inotify_event) char buffer[4096];
    while (!done) {
      pollfd fd{watch, POLLIN, 0};
      if (poll(&fd, 1, 50) <= 0) continue;
      for (ssize_t n = 0; (n = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
          const auto* event = reinterpret_cast<const inotify_event*>(at);
          if (event->len > 0 && std::string(event->name) == "jxw.ini") ++opens;
          at += sizeof(inotify_event) + event->len;
        }
      }
    }
  });
  const ProgramRun run = Vilmo({"-T" + hex_}, unit);
  done = true;
  watcher.join();
  close(watch);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // Once by the program and once by the debugger library, which reads it once more after the
  // program wrote the connection it made (writes go through a temporary file of another name).
  EXPECT_GE(opens, 2);
  EXPECT_LE(opens, 3);
  EXPECT_NE(jx::test::ReadText(config_ + "/jxw.ini").find("[Project 4999]\nLast=4999"), std::string::npos);
}

TEST_F(Batch, ACorruptedFileIsRefusedAndLogged) {
  SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase()});
  ASSERT_FALSE(unit.unit.Path().empty());
  std::string text = jx::test::ReadText(hex_);
  // One data digit changed: the record's checksum no longer fits.
  const size_t record = text.find(":10");
  ASSERT_NE(record, std::string::npos);
  text[record + 9] = text[record + 9] == '0' ? '1' : '0';
  const std::string bad = dir_ + "/bad.hex";
  std::ofstream(bad) << text;
  const ProgramRun run = Vilmo({"-T" + bad}, unit);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  // The message names the line of the damaged record.
  const std::string message =
      "Bad file format or checksum: bad checksum in line " +
      std::to_string(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(record), '\n') + 1);
  EXPECT_NE(run.err.find("ICD Error: " + message + "\n"), std::string::npos) << run.err;
  // With +L the message goes to the batch error file instead.
  SimulatedUnit second({"--part", "PIC18F452", "--database", StagedDatabase()});
  const ProgramRun logged = Vilmo({"+L", "-T" + bad}, second);
  EXPECT_EQ(logged.status, 1);
  EXPECT_EQ(logged.err.find("Bad file format"), std::string::npos) << logged.err;
  // The batch error file is in the user's state folder (the install tree may be read-only).
  EXPECT_NE(jx::test::ReadText(config_ + "/state/jxw/error.txt").find(message + "\n"), std::string::npos);
  // A file that is not there at all.
  SimulatedUnit third({"--part", "PIC18F452", "--database", StagedDatabase()});
  const ProgramRun missing = Vilmo({"-T" + dir_ + "/none.hex"}, third);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("ICD Error: "), std::string::npos) << missing.err;
}

// The compiler's "16 Bit HEX" (tavc +OW) is refused before anything is programmed, with the form
// the file is in and the form the library needs (it was refused as a damaged file).
TEST_F(Batch, ASixteenBitHexFileIsRefusedAsSuch) {
  fs::create_directories(dir_ + "/words");
  std::ofstream(dir_ + "/words/count.c") << kBatchProgram;
  const jx::test::ToolRun compiled = jx::test::RunTool(
      {std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FH", "+OW", dir_ + "/words/count.c"}, dir_ + "/tavc16.log", dir_);
  ASSERT_TRUE(compiled.ok) << compiled.output;
  const std::string words = dir_ + "/words/count.hex";
  ASSERT_NE(jx::test::ReadText(dir_ + "/words/count.sym").find("    INHX16:      " + words), std::string::npos);
  SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase()});
  ASSERT_FALSE(unit.unit.Path().empty());
  const ProgramRun run = Vilmo({"-T" + words}, unit);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("ICD Error: The debugger loads 8 Bit HEX files only (records counting bytes); this file is "
                         "16 Bit HEX (records counting words): " + words + "\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("Bad file format"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("100% success"), std::string::npos) << run.out;
}

TEST_F(Batch, DataAtTheTopOfTheAddressesIsNamedAsTheFileGivesIt) {
  SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase()});
  ASSERT_FALSE(unit.unit.Path().empty());
  // Four bytes at 0xFFFFFFF0: the upper address word 0xFFFF, then the record at 0xFFF0.
  const std::string far = dir_ + "/far.hex";
  std::ofstream(far) << ":02000004FFFFFC\n:04FFF0000102030403\n:00000001FF\n";
  const ProgramRun run = Vilmo({"-T" + far}, unit);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("ICD Error: Bad file format or checksum: The file holds data at 0xFFFFFFF0, outside the "
                         "memories of PIC18F452 (line 2)\n"),
            std::string::npos)
      << run.err;
}

TEST_F(Batch, AUnitThatDoesNotAnswerEndsTheRun) {
  SimulatedUnit unit({"--mode", "silent"});
  ASSERT_FALSE(unit.unit.Path().empty());
  const ProgramRun run = Vilmo({"-T" + hex_}, unit);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("Connection: Could not connect: No response from icd"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("should now be running"), std::string::npos);
}

TEST_F(Batch, AUnitThatFallsSilentIsReportedAsSuch) {
  // The unit stops answering after so many packets: during the connection, the identification
  // of the part or the download. The run says so, and names no firmware reload and no window's
  // button (a batch run has none).
  for (const int packets : {6, 18, 24, 40}) {
    SCOPED_TRACE(packets);
    SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase(), "--mute-after", std::to_string(packets)});
    ASSERT_FALSE(unit.unit.Path().empty());
    const ProgramRun run = Vilmo({"-T" + hex_}, unit);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.err.find("needs reloading"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("button"), std::string::npos) << run.err;
    const bool said = run.err.find("stopped answering") != std::string::npos ||
                      run.err.find("No response") != std::string::npos ||
                      run.err.find("Did not ack") != std::string::npos;
    EXPECT_TRUE(said) << run.err;
    EXPECT_EQ(run.out.find("should now be running"), std::string::npos);
  }
}

TEST_F(Batch, AFileThatIsNotARegularFileIsRefusedAtOnce) {
  // A FIFO kept the run waiting for a writer for ever; a folder is no program either.
  const std::string fifo = dir_ + "/pipe.hex", folder = dir_ + "/folder.hex";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directories(folder);
  for (const std::string& file : {fifo, folder}) {
    SCOPED_TRACE(file);
    SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase()});
    ASSERT_FALSE(unit.unit.Path().empty());
    // Should the program wait for a writer, writers come after ten seconds, as often as it opens
    // the FIFO, so the test ends all the same.
    std::atomic<bool> done{false};
    std::thread writer([&] {
      for (int i = 0; !done; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int fd = i < 100 ? -1 : open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
      }
    });
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = Vilmo({"-T" + file}, unit);
    const auto took = std::chrono::steady_clock::now() - start;
    done = true;
    writer.join();
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("ICD Error: " + file + " cannot be read: "), std::string::npos) << run.err;
    EXPECT_LT(took, std::chrono::seconds(10));
  }
}

// The program file against everything a careless or hostile file system holds at its name (the
// reader x case table's row of Vilmo): each refused at once, naming what stands there; a 1 GB
// file took 48 s and 2 GB and then reported success, a growing one grew memory until it ran out.
TEST_F(Batch, TheProgramFileIsReadAsEveryFileAUserNames) {
  std::mutex lock;
  std::vector<std::unique_ptr<SimulatedUnit>> units;
  const std::string settings = jx::test::ReadText(config_ + "/jxw.ini");
  jx::test::AttackedReader reader{"vilmo -T: the program file", "p.hex",
                                  [&settings](const std::string& folder) {
                                    std::ofstream(folder + "/config/jxw.ini") << settings;
                                  },
                                  [](const std::string&) {
                                    return std::vector<std::string>{std::string(JX_STAGE_DIR) + "/vilmo/vilmo", "-Tp.hex"};
                                  }};
  reader.environment = {"LD_LIBRARY_PATH=" + FakeFtdiDir()};
  // A unit of its own for each run, which the user without rights of the unreadable file's run
  // reaches too.
  reader.environment_for = [&](const std::string&) {
    auto unit = std::make_unique<SimulatedUnit>(std::vector<std::string>{"--part", "PIC18F452", "--database", StagedDatabase()});
    chmod(unit->unit.Path().c_str(), 0666);
    chmod(unit->dir.c_str(), 0755);
    chmod(unit->lines.c_str(), 0666);
    std::vector<std::string> environment = unit->Environment();
    const std::lock_guard<std::mutex> hold(lock);
    units.push_back(std::move(unit));
    return environment;
  };
  reader.grows_from = jx::test::ReadText(hex_);
  std::cout << jx::test::ReaderTableHeading() << "\n" << jx::test::AttackReader(reader) << "\n";
}

TEST_F(Batch, ACellThatDoesNotTakeItsValueFailsTheVerification) {
  SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase(), "--damage-at", "0x0004"});
  ASSERT_FALSE(unit.unit.Path().empty());
  const ProgramRun run = Vilmo({"-T" + hex_}, unit);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("Verification Results\nProgram Memory Results: Address Actual Expected\n  00000004 "),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.out.find("should now be running"), std::string::npos);
}

TEST_F(Batch, TheBurnTimeIdIsProgrammedCountedOnAndLogged) {
  SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase()});
  ASSERT_FALSE(unit.unit.Path().empty());
  const std::string hex = dir_ + "/serial.hex";
  std::ofstream(hex) << ";BURNTIME 1000,1003 BINARY NEXT=\"305419896\" LOG=serials.log\n" << jx::test::ReadText(hex_);
  const ProgramRun run = Vilmo({"-T" + hex}, unit);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(jx::test::ReadText(hex).find("NEXT=\"305419897\""), std::string::npos);
  const std::vector<std::string> log = SplitLines(jx::test::ReadText(dir_ + "/serials.log"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("\t" + hex + "\tID value: 305419896"), std::string::npos) << log[0];
}

// A file that gives nothing to program is refused before anything happens: no erase, no ID used
// up, exit 1 with the reason (it erased the part, wrote nothing and said "Download completed.
// 100% success" with exit 0).
TEST_F(Batch, AFileThatGivesNoDataIsRefused) {
  std::string bare;  // the compiled program with every data line's ':' taken away
  for (const std::string& line : SplitLines(jx::test::ReadText(hex_)))
    bare += (line.rfind(":00000001FF", 0) == 0 || line.empty() || line[0] != ':' ? line : line.substr(1)) + "\n";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"bare.hex", bare},
      {"end.hex", ":00000001FF\n;PIC18F452\n"},
      {"comments.hex", "; nothing but a comment\n"},
      {"zero.hex", ":0000000000\n:00000001FF\n"},  // a data record of no bytes
      {"serial.hex", ";BURNTIME 1000,1003 BINARY NEXT=\"41\"\n" + bare},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase()});
    ASSERT_FALSE(unit.unit.Path().empty());
    const std::string file = dir_ + "/" + c.name;
    std::ofstream(file) << c.text;
    const ProgramRun run = Vilmo({"-T" + file}, unit);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("ICD Error: There is no data to write in " + file), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("100% success"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Write Data"), std::string::npos) << run.out;
    // Nothing is used up.
    EXPECT_EQ(jx::test::ReadText(file), c.text);
  }
}

// A file name with a '\' in it is the file of that name, for -T and for /RA: the command line's
// names are taken as they stand.
TEST_F(Batch, FileNamesWithABackslashAreTakenAsTheyStand) {
  const std::string named = dir_ + "/back\\slash.hex";
  fs::copy_file(hex_, named);
  {
    SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase()});
    ASSERT_FALSE(unit.unit.Path().empty());
    const ProgramRun run = Vilmo({"-T" + named}, unit);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Download completed. 100% success.\nThe program should now be running"), std::string::npos)
        << run.out;
    // The progress names the file by its whole name (it showed "Write Data: slash.hex").
    EXPECT_NE(run.out.find("Write Data: back\\slash.hex"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Write Data: slash.hex"), std::string::npos) << run.out;
  }
  SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase()});
  ASSERT_FALSE(unit.unit.Path().empty());
  const std::string read = dir_ + "/read\\all.hex";
  const ProgramRun run = Vilmo({"/RA" + read}, unit);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Read Data: read\\all.hex"), std::string::npos) << run.out;
  EXPECT_TRUE(fs::is_regular_file(read));
  EXPECT_FALSE(fs::exists(dir_ + "/read"));
}

// A burn that goes through but whose log line or ID source can not be written: the part is
// programmed and started, the source moves on where it can, and the run says what was lost on
// standard error and ends with 2, a warning (the log line was lost without a word, exit 0).
TEST_F(Batch, ALostBurnLogOrIdSourceIsAWarning) {
  fs::create_directories(dir_ + "/logs_are_a_folder");
  // Another user's link (in a folder others may write) is not followed; only root can give a
  // link to another user.
  ASSERT_EQ(symlink((dir_ + "/elsewhere.log").c_str(), (dir_ + "/linked.log").c_str()), 0);
  const bool foreign_link = lchown((dir_ + "/linked.log").c_str(), 65534, 65534) == 0;
  std::ofstream(dir_ + "/counter.txt") << "not a number\n";
  struct Case {
    std::string burntime;
    std::string says;      // on standard error after "ICD Warning: "
    std::string next_after;  // the NEXT value the file holds afterwards ("" for no NEXT)
  };
  std::vector<Case> cases = {
      {"BINARY NEXT=\"41\" LOG=" + dir_ + "/no/such/folder/serials.log",
       "The burn log " + dir_ + "/no/such/folder/serials.log could not be written (No such file or directory): the ID 41 is not logged.",
       "42"},
      {"BINARY NEXT=\"41\" LOG=" + dir_ + "/logs_are_a_folder",
       "The burn log " + dir_ + "/logs_are_a_folder could not be written (Is a directory): the ID 41 is not logged.", "42"},
      {"BINARY NEXT=\"41\" LOG=" + dir_ + "/linked.log",
       "The burn log " + dir_ + "/linked.log could not be written (" + dir_ +
           "/linked.log is a symbolic link of another user (nobody): it is not followed): the ID 41 is not logged.",
       "42"},
      {"STRING NEXT=\"x1F\"",
       "The ID x1F was used, but the ID source " + dir_ + "/id.hex could not be moved on: the next download is offered the same ID.",
       "x1F"},
      {"STRING NEXTFILE=counter.txt",
       "The ID not a number was used, but the ID source " + dir_ +
           "/counter.txt could not be moved on: the next download is offered the same ID.",
       ""},
  };
  if (!foreign_link) cases.erase(cases.begin() + 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.burntime);
    SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase()});
    ASSERT_FALSE(unit.unit.Path().empty());
    const std::string hex = dir_ + "/id.hex";
    std::ofstream(hex) << ";BURNTIME 1000,100B " << c.burntime << "\n" << jx::test::ReadText(hex_);
    const ProgramRun run = Vilmo({"-T" + hex}, unit);
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_NE(run.err.find("ICD Warning: " + c.says + "\n"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("Download completed. 100% success.\nThe program should now be running"), std::string::npos)
        << run.out;
    if (!c.next_after.empty())
      EXPECT_NE(jx::test::ReadText(hex).find("NEXT=\"" + c.next_after + "\""), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ + "/elsewhere.log"));
  }
}

// A run of the staged program for the writer attacks (common/testsupport/jx_writer_attacks.h)
// with ARGS under FAULT, with the settings of CONFIG_FROM; LOG_FOLDER, when given, is named as
// the Log Folder (of the communication logs and error.txt) in a copy of them. A run that says a
// log could not be written did not write it, whatever its exit code. (The settings a connection
// stores must be there already, or a run under a full disk fails on them first.)
jx::test::WriteOutcome AttackRun(const std::string& config_from, const std::string& runtime, const std::string& log_folder,
                                 const std::vector<std::string>& args, jx::test::WriteFault fault) {
  const std::string config = log_folder.empty() ? config_from : jx::test::MakeTempDir("vilmo_attack_config");
  if (!log_folder.empty())
    std::ofstream(config + "/jxw.ini") << jx::test::ReadText(config_from + "/jxw.ini") << "[ICD Paths]\nLog Folder="
                                       << log_folder << "\n";
  SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase()});
  const ProgramRun r = RunVilmo(args, config, runtime, unit.Environment(), [fault](const std::vector<std::string>& argv) {
    return jx::test::UnderFault(argv, fault);
  });
  // Made in a child process too (the FIFO cases), which removes no folder at its end.
  std::error_code ec;
  if (config != config_from) fs::remove_all(config, ec);
  jx::test::WriteOutcome outcome;
  outcome.killed = jx::test::KilledBy(r.status, fault);
  outcome.said = r.out + r.err;
  outcome.ok = r.status == 0;
  for (const char* failed : {"Cannot create the log file", "Cannot write the log file", "Cannot write the batch error file"})
    if (outcome.said.find(failed) != std::string::npos) outcome.ok = false;
  return outcome;
}

std::string AttackTable(std::vector<jx::test::AttackedWriter> writers) {
  std::string table = jx::test::AttackTableHeading() + "\n";
  for (const jx::test::AttackedWriter& w : writers) table += jx::test::AttackWriter(w) + "\n";
  return table;
}

// The files a batch run writes (the part's memory read back by /RA and /RD, the burn log)
// against the user's own link, another user's link, a FIFO with and without a reader, a folder,
// a full disk and a kill in the middle (common/testsupport/jx_writer_attacks.h). A read-back
// that is killed leaves nothing where there was no file (it left an empty HEX file).
TEST_F(Batch, EveryFileItWritesSurvivesLinksFifosFoldersAFullDiskAndAKill) {
  auto run = [this](const std::vector<std::string>& args, jx::test::WriteFault fault) {
    return AttackRun(config_, runtime_, "", args, fault);
  };
  auto is_hex = [](const std::string& bytes) {
    return bytes.rfind(':', 0) == 0 && bytes.find(":00000001FF") != std::string::npos;
  };
  const std::string program = jx::test::ReadText(hex_);
  // The part's memory goes to a file the debugger library names by a text of 255 characters:
  // a longer path is refused (AFileNameLongerThanTheLibraryTakesIsRefusedNotCut).
  const char* const kLibraryNames = "the debugger library takes paths of up to 255 characters";
  jx::test::AttackedWriter writers[] = {
      {"vilmo /RA", [&](const std::string& file, jx::test::WriteFault fault) { return run({"/RA" + file}, fault); },
       is_hex, "all.hex"},
      {"vilmo /RD", [&](const std::string& file, jx::test::WriteFault fault) { return run({"/RD" + file}, fault); },
       is_hex, "eeprom.hex"},
      {"vilmo -T: the burn log",
       [&](const std::string& file, jx::test::WriteFault fault) {
         const std::string folder = jx::test::MakeTempDir("vilmo_burn"), hex = folder + "/id.hex";
         std::ofstream(hex) << ";BURNTIME 1000,100B BINARY NEXT=\"41\" LOG=" << file << "\n" << program;
         const jx::test::WriteOutcome outcome = run({"-T" + hex}, fault);
         // Made in a child process too (the FIFO cases), which removes no folder at its end.
         std::error_code ec;
         fs::remove_all(folder, ec);
         return outcome;
       },
       [](const std::string& bytes) { return bytes.find("ID value: 41") != std::string::npos; }, "serials.log"},
  };
  writers[0].no_long_names = writers[1].no_long_names = kLibraryNames;
  std::cout << AttackTable({std::begin(writers), std::end(writers)});
}

// The logs a batch run writes as it goes, in the Log Folder the settings name: the communication
// logs of both libraries (+DEBUGLOG) and the error file (+L), against the same attacks, one log
// per test. A log that cannot be written is said and the run goes on: it replaced the file
// another user's link named, waited for ever on a FIFO nobody read, and a failed log of one
// library went unsaid when the other's was written. A log whose file is the program the run
// downloads (by any of its names) is refused and the program is downloaded: the log replaced it
// first ("Unrecognized file format"), error.txt emptied it.
class BatchLogs : public Batch {
 protected:
  void SetUp() override {
    Batch::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::ofstream(dir_ + "/nodata.hex") << ":00000001FF\n";
    // The settings a connection stores are stored once here: the runs under a full disk then
    // reach the logs (a connection that must store them fails on a full disk first).
    SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase()});
    const ProgramRun settled = Vilmo({"-T" + hex_}, unit);
    ASSERT_EQ(settled.status, 0) << settled.out << settled.err;
  }
  // The row of the log named NAME, written by a run with OPTION (+DEBUGLOG or +L).
  void Attack(const std::string& name) {
    const bool error_file = name == "error.txt";
    const std::vector<std::string> option = {error_file ? "+L" : "+DEBUGLOG"};
    // A run with the log in FOLDER programming the file PROGRAM.
    auto logged = [this, option](const std::string& folder, const std::string& program, jx::test::WriteFault fault) {
      std::vector<std::string> args = option;
      args.push_back("-T" + program);
      return AttackRun(config_, runtime_, folder, args, fault);
    };
    auto contains = [](std::vector<std::string> parts) {
      return [parts](const std::string& bytes) {
        for (const std::string& part : parts)
          if (bytes.find(part) == std::string::npos) return false;
        return true;
      };
    };
    const std::string no_data = dir_ + "/nodata.hex";
    jx::test::AttackedWriter writer{"", {}, {}, name};
    if (name == jx::dbg::kUsbLogFileName) {
      writer.name = "vilmo +DEBUGLOG -T: the USB library's communication log (in use)";
      writer.written = contains({"******TAVICD.DLL communication log file******\r\n", "Device: PC\t", "Device: ICD\t",
                                 "***************End of log********************\r\n"});
    } else if (name == jx::dbg::kSerialLogFileName) {
      writer.name = "vilmo +DEBUGLOG -T: the serial library's communication log";
      writer.written =
          contains({"******TAVICD.DLL communication log file******\r\n", "***************End of log********************\r\n"});
    } else {
      writer.name = "vilmo +L -T: error.txt";
      writer.written = contains({"There is no data to write in " + no_data + "\n"});
    }
    writer.write = [&](const std::string& file, jx::test::WriteFault fault) {
      const std::string folder = fs::path(file).parent_path().string();
      if (!error_file) return logged(folder, hex_, fault);
      // The run fails as it should (the file gives no data): the message went to the file when
      // it is not on standard error and no failure of the file is.
      jx::test::WriteOutcome outcome = logged(folder, no_data, fault);
      outcome.ok = !outcome.killed && outcome.said.find("Cannot write the batch error file") == std::string::npos &&
                   outcome.said.find("There is no data") == std::string::npos;
      return outcome;
    };
    writer.written_as_it_goes = true;
    writer.no_long_names = "the log's name is its own";
    // The program to download under the log's name. The log takes no other name: an output of
    // another name (a link to the program, a second link) stands in a Log Folder of its own,
    // reached through a link of the log's name.
    const std::string program = jx::test::MakeTempDir("vilmo_log_input") + "/" + name;
    fs::copy_file(hex_, program);
    writer.inputs = {{program, [logged, name](const std::string& input, const std::string& output) {
                        std::string folder = fs::path(output).parent_path().string();
                        if (fs::path(output).filename() != name) {
                          folder = folder + "/logs";
                          fs::create_directories(folder);
                          fs::create_symlink(output, folder + "/" + name);
                        }
                        const jx::test::WriteOutcome outcome = logged(folder, input, jx::test::WriteFault::kNone);
                        // The refusal names the log and why; the download goes on to the file as it
                        // was (a .txt name is no format Vilmo programs, which it says).
                        EXPECT_NE(outcome.said.find(folder + "/" + name + ": it is a file this download reads"),
                                  std::string::npos)
                            << outcome.said;
                        EXPECT_NE(outcome.said.find("Unrecognized file format for file: " + input), std::string::npos)
                            << outcome.said;
                        return outcome;
                      }}};
    std::cout << AttackTable({writer});
  }
};

TEST_F(BatchLogs, ItsLogsSurviveTheAttacksTheUsbLibrarysLog) { Attack(jx::dbg::kUsbLogFileName); }

TEST_F(BatchLogs, ItsLogsSurviveTheAttacksTheSerialLibrarysLog) { Attack(jx::dbg::kSerialLogFileName); }

TEST_F(BatchLogs, ItsLogsSurviveTheAttacksErrorTxt) { Attack("error.txt"); }

// The program that reads the communication log through a FIFO goes away after its first lines:
// the run goes on to its end and says that the log could not be written (the first entry after
// ended the run with SIGPIPE).
TEST_F(Batch, ALogWhoseReaderGoesAwayIsSaidAndTheRunGoesOn) {
  const std::string folder = jx::test::MakeTempDir("vilmo_log_reader"), fifo = folder + "/icdVlog.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  auto run = std::async(std::launch::async, [&] {
    return AttackRun(config_, runtime_, folder, {"+DEBUGLOG", "-T" + hex_}, jx::test::WriteFault::kNone);
  });
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (received.find("Log created: ") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{reader, POLLIN, 0};
    poll(&p, 1, 100);
    char buffer[4096];
    const ssize_t n = read(reader, buffer, sizeof buffer);
    if (n > 0) received.append(buffer, static_cast<size_t>(n));
  }
  close(reader);
  const jx::test::WriteOutcome outcome = run.get();
  EXPECT_NE(received.find("Log created: "), std::string::npos) << received;
  EXPECT_FALSE(outcome.killed) << outcome.said;
  EXPECT_NE(outcome.said.find("The program should now be running"), std::string::npos) << outcome.said;
  EXPECT_NE(outcome.said.find("ICD Interface Program: Cannot write the log file " + fifo + ": Broken pipe"),
            std::string::npos)
      << outcome.said;
}

// A file the debugger library reads or writes is named to it by a text of 255 characters: a
// longer path was cut, so /RA read the part into another file than the one named (and a program
// was taken from another file). It is refused, naming the limit, and nothing is written.
TEST_F(Batch, AFileNameLongerThanTheLibraryTakesIsRefusedNotCut) {
  const std::string folder = dir_ + "/" + std::string(120, 'f');
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/" + std::string(250 - 4, 'n') + ".hex";
  ASSERT_GT(file.size(), 255u);
  std::ofstream(file) << "the user's own file\n";
  std::filesystem::copy_file(hex_, file.substr(0, file.size() - 8) + "prog.hex");
  const std::string program = file.substr(0, file.size() - 8) + "prog.hex";
  struct Case {
    std::string argument;
    std::string refused;  // the file named in the message
  } cases[] = {{"/RA" + file, file}, {"/RD" + file, file}, {"-T" + program, program}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument.substr(0, 4));
    SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase()});
    const ProgramRun run = Vilmo({c.argument}, unit);
    EXPECT_NE(run.status, 0) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find(c.refused + ": the name has " + std::to_string(c.refused.size()) +
                                       " characters; the debugger library takes 255 at most"),
              std::string::npos)
        << run.out << run.err;
    EXPECT_EQ(jx::test::ReadText(file), "the user's own file\n");
    // Nothing was written under the name cut to 255 characters, nor anywhere else there.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++entries;
    EXPECT_EQ(entries, 2u);
  }
}

TEST_F(Batch, TheSerialBuildProgramsThroughAPortGivenAsADevicePathTwiceInARow) {
  jx::dbg::sim::UnitProcess unit = SerialUnit({"--part", "PIC18F452", "--database", StagedDatabase()});
  ASSERT_FALSE(unit.Path().empty());
  // A clean settings file that names the serial build and its port by the device.
  std::ofstream(config_ + "/jxw.ini") << "[ICD-K-DEBUGGER]\nICD-KIND=0\n[ICD-KLINK]\nPORT=" << unit.Path()
                                      << "\nLOW_VOLTAGE_WARNING=False\n";
  for (int run = 1; run <= 2; ++run) {
    const ProgramRun result = RunVilmo({"-T" + hex_}, config_, runtime_, {});
    EXPECT_EQ(result.status, 0) << "run " << run << "\n" << result.out << result.err;
    EXPECT_NE(result.out.find("The program should now be running"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
    // The port stays as it was given.
    const std::string ini = jx::test::ReadText(config_ + "/jxw.ini");
    EXPECT_NE(ini.find("PORT=" + unit.Path() + "\n"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("PORT=COM"), std::string::npos) << ini;
  }
  // A port that is not there: the reason is on standard error.
  std::ofstream(config_ + "/jxw.ini") << "[ICD-K-DEBUGGER]\nICD-KIND=0\n[ICD-KLINK]\nPORT=/dev/jx-no-such-port\n";
  const ProgramRun missing = RunVilmo({"-T" + hex_}, config_, runtime_, {});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Could not connect: COMM port does not exist"), std::string::npos) << missing.err;
}

// The serial build's port named twice, as the README has it for +SERIALCHECK3: PORT= the unit's
// terminal and [Serial Ports] COM3= the same terminal. The library's look at the ports it offers
// (COM1 to COM9) does not open its own link's device again under the other name, which the unit
// takes for a reset (every command after it read another's reply: "Could not read target ROM:
// The returned address was not the one requested"): programming, reading the target back and
// reading its data EEPROM each work.
TEST_F(Batch, TheSerialBuildWorksWithItsPortAlsoNamedAsAComPort) {
  jx::dbg::sim::UnitProcess unit = SerialUnit({"--part", "PIC18F452", "--database", StagedDatabase()});
  ASSERT_FALSE(unit.Path().empty());
  std::ofstream(config_ + "/jxw.ini") << "[ICD-K-DEBUGGER]\nICD-KIND=0\n[ICD-KLINK]\nPORT=" << unit.Path()
                                      << "\nLOW_VOLTAGE_WARNING=False\n[Serial Ports]\nCOM3=" << unit.Path() << "\n";
  const ProgramRun program = RunVilmo({"-T" + hex_}, config_, runtime_, {});
  EXPECT_EQ(program.status, 0) << program.out << program.err;
  EXPECT_NE(program.out.find("The program should now be running"), std::string::npos) << program.out;
  for (const char* option : {"/RA", "/RD"}) {
    SCOPED_TRACE(option);
    const std::string read = dir_ + "/read" + std::string(option).substr(1) + ".hex";
    const ProgramRun run = RunVilmo({option + read}, config_, runtime_, {});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::exists(read));
  }
}

TEST_F(Batch, TheUsbBuildProgramsTwiceInARowFromACleanSettingsFileOnAMachineWithCom1) {
  // COM1 is present (most machines have /dev/ttyS0; here a pseudo-terminal stands for it) and the
  // settings name no port: the connection keeps the USB unit it opened, not COM1.
  const int com1 = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(com1, 0);
  ASSERT_EQ(grantpt(com1), 0);
  ASSERT_EQ(unlockpt(com1), 0);
  std::ofstream(config_ + "/jxw.ini") << "[ICD-K-DEBUGGER]\nICD-KIND=1\n[ICD-VLINK]\nLOW_VOLTAGE_WARNING=False\n"
                                      << "[Serial Ports]\nCOM1=" << ptsname(com1) << "\n";
  for (int run = 1; run <= 2; ++run) {
    SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase()});
    ASSERT_FALSE(unit.unit.Path().empty());
    const ProgramRun result = Vilmo({"-T" + hex_}, unit);
    EXPECT_EQ(result.status, 0) << "run " << run << "\n" << result.out << result.err;
    EXPECT_EQ(result.err, "");
    const std::string ini = jx::test::ReadText(config_ + "/jxw.ini");
    EXPECT_NE(ini.find("PORT=TAV ICD-V40\n"), std::string::npos) << ini;
  }
  close(com1);
}

TEST_F(Batch, TheSerialCheckTestsThePortItsNumberNames) {
  jx::dbg::sim::UnitProcess unit = SerialUnit({"--core", "pic16", "--device-id", "0x0E21"});
  ASSERT_FALSE(unit.Path().empty());
  std::ofstream(config_ + "/jxw.ini") << "[Serial Ports]\nCOM1=" << unit.Path() << "\n";
  const ProgramRun run = RunVilmo({"+SERIALCHECK1"}, config_, runtime_, {});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Port result: ok\nReset result: ok\nPacket result: ok\nBaud result: ok for all rates\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.err, "");
  // A port with nothing behind it: the report is the reason.
  const ProgramRun none = RunVilmo({"+SERIALCHECK2"}, config_, runtime_, {});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("Serial test: Port result: Port number: 2 is not avalible\n"), std::string::npos) << none.err;
}

TEST_F(Batch, ASecondCopyEndsAtOnce) {
  const std::string lock = runtime_ + "/vilmo-instance.lock";
  const int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  const ProgramRun run = RunVilmo({"-T" + hex_}, config_, runtime_, {});
  close(fd);
  EXPECT_EQ(run.status, 5);
  EXPECT_NE(run.err.find("A copy of the ICD Interface Program is already running."), std::string::npos) << run.err;
}

}  // namespace
}  // namespace jx::vilmo::test
