// Every reader of a file a user names, through the real program, against what a careless or
// hostile file system holds there (common/testsupport/jx_reader_attacks.h): a FIFO with no
// writer and one whose writer stalls, /dev/zero, a folder, a file without read permission, a
// 1 GB sparse file, a file that grows while it is read and a link to nothing. Every cell runs
// with a time limit and a memory cap; the reader x case table is printed at the end.
//
// The staged command-line programs (Tavc, devdb, coddump, jxwdasm, jxwgcal, jxwwiz, tavcoff),
// the watch library's exports through a host of its own, and the IDE on a file and a project
// named on its command line (offscreen: it shows its message and is asked to end). Vilmo's HEX
// file runs against the simulated unit in vilmo/tests/vl_batch_test.cpp.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_reader_attacks.h"
#include "common/testsupport/jx_tools.h"

namespace jx {
namespace {

namespace fs = std::filesystem;
using test::AttackedReader;
using test::ReadCase;

std::string Staged(const std::string& program) { return std::string(JX_STAGE_DIR) + "/" + program; }

const char* const kProgram =
    "#include <18F452.h>\n#fuses HS,NOWDT,NOLVP\nint8 x;\nvoid main() {\n   x = 3;\n   while (1) ++x;\n}\n";

void Put(const std::string& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// An install tree of its own for the files Tavc reads from its install folder (tavc.ini,
// utils/devices.dat): the program's files second names of the staged ones (copies where the
// folders lie on two file systems), everything else a link to the staged tree's, and utils/ a
// folder of links.
void ShadowInstall(const std::string& folder) {
  const std::string tree = folder + "/tree";
  fs::create_directories(tree + "/tavc");
  for (const auto& entry : fs::directory_iterator(Staged("tavc"))) {
    const std::string name = tree + "/tavc/" + entry.path().filename().string();
    std::error_code ec;
    fs::create_hard_link(entry.path(), name, ec);
    if (ec) fs::copy_file(entry.path(), name);
  }
  for (const auto& entry : fs::directory_iterator(JX_STAGE_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name == "tavc" || name == "utils" || name == "tavc.ini") continue;
    fs::create_symlink(entry.path(), tree + "/" + name);
  }
  fs::create_directories(tree + "/utils");
  for (const auto& entry : fs::directory_iterator(Staged("utils")))
    fs::create_symlink(entry.path(), tree + "/utils/" + entry.path().filename().string());
  Put(tree + "/tavc.ini", "I=\"devices/;drivers/\"\r\n");
  Put(folder + "/p.c", kProgram);
}

class Readers : public ::testing::Test {
 protected:
  // A compile's outputs, made once: the good inputs of the readers of debug files.
  static void SetUpTestSuite() {
    inputs_ = new std::string(test::MakeTempDir("reader-inputs"));
    Put(*inputs_ + "/p.c", kProgram);
    ProcessOptions options;
    options.working_dir = *inputs_;
    options.stdout_file = *inputs_ + "/compile.log";
    options.stderr_file = "&1";
    options.time_limit = std::chrono::seconds(60);
    for (const char* debug : {"+DC", "+DF"})
      ASSERT_EQ(RunProcess({Staged("tavc/tavc"), "+FH", debug, "p.c"}, options).exit_code, 0)
          << test::ReadText(*inputs_ + "/compile.log");
  }
  static void TearDownTestSuite() {
    delete inputs_;
    inputs_ = nullptr;
  }
  static std::string Input(const std::string& name) { return *inputs_ + "/" + name; }
  static std::string InputText(const std::string& name) { return ReadFileBytes(Input(name)).value_or(""); }

  void Attack(const AttackedReader& reader) { rows_.push_back(test::AttackReader(reader)); }
  void TearDown() override {
    std::cout << test::ReaderTableHeading() << "\n";
    for (const std::string& row : rows_) std::cout << row << "\n";
  }

  static std::string* inputs_;
  std::vector<std::string> rows_;
};

std::string* Readers::inputs_ = nullptr;

auto Command(std::vector<std::string> words) {
  return [words](const std::string&) { return words; };
}

TEST_F(Readers, TheCompilersSourcesAndOptionFiles) {
  Attack({"tavc: the main source", "p.c", {}, Command({Staged("tavc/tavc"), "+FH", "p.c"})});
  Attack({"tavc: an included file", "inc.h", [](const std::string& f) { Put(f + "/p.c", "#include \"inc.h\"\n" + std::string(kProgram)); },
          Command({Staged("tavc/tavc"), "+FH", "p.c"})});
  Attack({"tavc: an option file (@file)", "opts.txt", [](const std::string& f) { Put(f + "/p.c", kProgram); },
          Command({Staged("tavc/tavc"), "@opts.txt", "+FH", "p.c"})});
  Attack({"tavc: tavc.ini", "tree/tavc.ini", ShadowInstall,
          [](const std::string& f) { return std::vector<std::string>{f + "/tree/tavc/tavc", "+FH", "p.c"}; }});
  // The project file is read for its include folders and then updated: a FIFO nobody reads is
  // an error; one a program reads, a device or a link to nothing is written (the save routine:
  // in place, or the file the link names); the others are refused.
  AttackedReader project{"tavc: the project file", "p.pjt", [](const std::string& f) { Put(f + "/p.c", kProgram); },
                         Command({Staged("tavc/tavc"), "+FH", "p.c"})};
  project.grows_from = "[PROJECT]\r\nTarget=p.hex\r\n";
  project.succeeds = {ReadCase::kStalledFifo, ReadCase::kDevice, ReadCase::kDanglingLink};
  project.silent = project.succeeds;
  Attack(project);
}

TEST_F(Readers, TheCompilersImportedModuleAndDatabase) {
  AttackedReader import{"tavc: #import (COFF)", "mod.o",
                        [](const std::string& f) {
                          Put(f + "/p.c", "#include <18F452.h>\n#import (COFF, FILE=mod.o)\nvoid main() {}\n");
                        },
                        Command({Staged("tavc/tavc"), "+FH", "p.c"})};
  Attack(import);
  AttackedReader database{"tavc +Q: the device database", "tree/utils/devices.dat",
                          [](const std::string& f) {
                            ShadowInstall(f);
                            fs::remove(f + "/tree/utils/devices.dat");
                          },
                          [](const std::string& f) { return std::vector<std::string>{f + "/tree/tavc/tavc", "+Q"}; }};
  database.environment = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};
  Attack(database);
  // +ST reads back the error file the compile has just written: what the compile replaced (a
  // sparse, a growing file, the file a link names) is its own new file and is copied.
  AttackedReader echo{"tavc +ST: the error file", "p.err", [](const std::string& f) { Put(f + "/p.c", kProgram); },
                      Command({Staged("tavc/tavc"), "+FH", "+ST", "p.c"})};
  echo.succeeds = {ReadCase::kStalledFifo, ReadCase::kDevice, ReadCase::kSparse, ReadCase::kDanglingLink};
  echo.silent = {ReadCase::kSparse, ReadCase::kDanglingLink};
  Attack(echo);
}

TEST_F(Readers, TheDatabaseTool) {
  auto copy_database = [](const std::string& f) { fs::copy_file(Staged("utils/devices.dat"), f + "/db.dat"); };
  const std::string text = "[PIC99F999]\nfamily=3\n";
  AttackedReader import{"devdb import", "dev.txt", copy_database,
                        Command({Staged("utils/devdb"), "-f", "db.dat", "import", "dev.txt"})};
  import.grows_from = text;
  Attack(import);
  AttackedReader build{"devdb build", "dev.txt", {}, Command({Staged("utils/devdb"), "build", "out.dat", "dev.txt"})};
  build.grows_from = text;
  Attack(build);
  AttackedReader show{"devdb -f: the database", "db.dat", {},
                      Command({Staged("utils/devdb"), "-f", "db.dat", "show", "PIC18F452"})};
  Attack(show);
}

TEST_F(Readers, TheDebugFileTools) {
  AttackedReader cod{"coddump: the .cod file", "p.cod", {}, Command({Staged("coddump"), "-o", "out.txt", "p.cod"})};
  Attack(cod);
  AttackedReader list{"coddump -l: the list file", "p.lst",
                      [](const std::string& f) { fs::copy_file(Input("p.cod"), f + "/good.cod"); },
                      Command({Staged("coddump"), "-l", "p.lst", "-o", "out.txt", "good.cod"})};
  list.grows_from = InputText("p.lst");
  Attack(list);
  AttackedReader coff{"tavcoff: the COFF file", "p.cof", {}, Command({Staged("tavcoff"), "p.cof"})};
  Attack(coff);
  AttackedReader watch_cod{"watch library: LOAD_COD", "p.cod", {},
                           Command({std::string(JX_BINARY_DIR) + "/tools/jx_watch_load", Staged("watch/libtavwatch.so"),
                                    "cod", "p.cod"})};
  watch_cod.codes_only = true;
  Attack(watch_cod);
  AttackedReader watch_coff{"watch library: LOAD_COFF", "p.cof", {},
                            Command({std::string(JX_BINARY_DIR) + "/tools/jx_watch_load", Staged("watch/libtavwatch.so"),
                                     "coff", "p.cof"})};
  watch_coff.codes_only = true;
  Attack(watch_coff);
}

TEST_F(Readers, TheIdesCommandLineTools) {
  AttackedReader dasm{"jxwdasm: the HEX file", "in.hex", {}, Command({Staged("jxwdasm"), "--core", "16", "in.hex", "out.asm"})};
  dasm.grows_from = InputText("p.hex");
  Attack(dasm);
  AttackedReader gcal{"jxwgcal: the HEX file", "in.hex", {}, Command({Staged("jxwgcal"), "--device", "2048", "in.hex", "out.inc"})};
  gcal.grows_from = ":020FFE007E0C67\r\n";
  Attack(gcal);
  AttackedReader wizard{"jxwwiz: the choices file", "in.txt", {}, Command({Staged("jxwwiz"), "in.txt", "w"})};
  wizard.grows_from = "device=PIC18F452\n";
  Attack(wizard);
}

// The IDE on a file and a project named on its command line: it says why in a box, which the
// request to end answers (standard error names it), and ends.
TEST_F(Readers, TheIde) {
  if (!fs::exists(Staged("jxw"))) GTEST_SKIP() << "the IDE is not built";
  auto user_settings = [](const std::string& f) {
    fs::create_directories(f + "/config");
    Put(f + "/config/jxw.ini", "[jxwform]\nuserini=1\n");
  };
  const std::string suppressions = "LSAN_OPTIONS=suppressions=" + test::SourcePath("ide/app/jxw_lsan.supp");
  AttackedReader page{"jxw: a file on its command line", "p.c", user_settings, Command({Staged("jxw"), "p.c"})};
  page.asked_to_end_when_idle = true;
  page.environment = {suppressions};
  page.succeeds = {ReadCase::kFifo,         ReadCase::kStalledFifo, ReadCase::kDevice, ReadCase::kFolder,
                   ReadCase::kNoPermission, ReadCase::kSparse,      ReadCase::kDanglingLink};
  Attack(page);
  AttackedReader project{"jxw: a project on its command line", "q.pjt",
                         [user_settings](const std::string& f) {
                           user_settings(f);
                           Put(f + "/q.c", kProgram);
                         },
                         Command({Staged("jxw"), "q.pjt"})};
  project.asked_to_end_when_idle = true;
  project.environment = {suppressions};
  project.grows_from = "[PROJECT]\r\nTarget=q.hex\r\n";
  project.succeeds = page.succeeds;
  Attack(project);
}

}  // namespace
}  // namespace jx
