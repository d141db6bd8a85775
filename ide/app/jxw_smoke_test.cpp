// The staged program starts under a virtual X server, shows its window with the start-up
// marks in their order, and quits cleanly when asked to end, keeping its settings.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "common/testsupport/jx_writer_attacks.h"
#include "common/testsupport/jx_writer_trace.h"

namespace jx {
namespace {

// The process ids of PARENT's children named NAME, from /proc.
std::vector<long> ChildrenNamed(long parent, const std::string& name) {
  std::vector<long> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string stat = test::ReadText(entry.path().string() + "/stat");
    size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::string comm = stat.substr(open + 1, close - open - 1);
    long ppid = std::strtol(stat.c_str() + close + 4, nullptr, 10);  // after ") S "
    if (comm == name && ppid == parent) out.push_back(std::strtol(entry.path().filename().c_str(), nullptr, 10));
  }
  return out;
}

// The program about to start takes its settings from ROOT/config (a user's own file) and its
// state folder is ROOT/state; it runs on a display, not offscreen.
void StartsAsAUserIn(const std::string& root) {
  std::filesystem::create_directories(root + "/config");
  IniFile(root + "/config/jxw.ini").WriteBool("jxwform", "userini", true);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
  unsetenv("QT_QPA_PLATFORM");
  std::string suppressions = test::SourcePath("ide/app/jxw_lsan.supp");
  setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
}

// A polite request to end, from a service manager (SIGTERM) or a terminal (SIGINT, Ctrl+C).
class JxwProgram : public ::testing::TestWithParam<int> {};

TEST_P(JxwProgram, StartsAndQuitsUnderXvfb) {
  if (!test::XServerAvailable()) JX_MISSING_TOOL() << "Xvfb is not installed";
  std::string root = test::MakeTempDir("jxwsmoke");
  StartsAsAUserIn(root);
  std::string trace = root + "/state/jxw/jxwdbg.txt";

  std::string error;
  std::vector<std::string> argv = test::XServerCommand("1024x768x24");
  argv.insert(argv.end(), {JXW_PROGRAM, "+DEBUG"});
  long pid = StartProcess(argv, &error);
  ASSERT_GT(pid, 0) << error;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (test::ReadText(trace).find("MF\n") == std::string::npos && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_NE(test::ReadText(trace).find("MF\n"), std::string::npos) << test::ReadText(trace);
  // Ask the program itself (the child of the X server's script) to end.
  std::vector<long> children = ChildrenNamed(pid, "jxw");
  ASSERT_EQ(children.size(), 1u);
  ::kill(static_cast<pid_t>(children[0]), GetParam());
  int status = WaitProcess(pid);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(test::ReadText(trace),
            "JXW debug file\nA\nB\nD\nMA\nMB\nMC\nMD\nMG\nF\nG\nH\nJ\nQ\nR\nU\nW\nX\nME\nMF\nZ\n");
  // The close wrote the settings into the user's own file.
  EXPECT_TRUE(IniFile(root + "/config/jxw.ini").ValueExists("jxwform", "size"));
}

INSTANTIATE_TEST_SUITE_P(Signals, JxwProgram, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "Term" : "Interrupt");
                         });

// Asked to end while a box or dialog waits for an answer, the program ends as it does with none
// open, the way a user's close does (the settings are written): the start-up box (the command
// line names a file that cannot be opened), the box of a save that failed on a page with changes
// (its folder is gone), and the Open dialog. No box that the close would ask waits either.
struct BoxCase {
  const char* name;
  const char* file;    // under the test's folder
  const char* action;  // keys that bring the box up, after a click into the editor ("" for none)
  int signal;
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class JxwProgramWithABoxOpen : public ::testing::TestWithParam<BoxCase> {};

TEST_P(JxwProgramWithABoxOpen, Ends) {
  if (!test::XServerAvailable(true)) JX_MISSING_TOOL() << "Xvfb or openbox is not installed";
  if (!test::ToolOnPath("xdotool")) JX_MISSING_TOOL() << "xdotool is not installed";
  const BoxCase& c = GetParam();
  std::string root = test::MakeTempDir("jxwtermbox");
  StartsAsAUserIn(root);
  std::filesystem::create_directories(root + "/work");
  ASSERT_TRUE(WriteFileAtomic(root + "/work/a.c", "void main() {}\n"));
  // The script starts the program, waits for its window, brings the box up (a change typed into
  // the page, the page's folder removed, then the keys), waits for the box as a second window
  // (the start-up box comes before the main window: as the first), sends the request and reports
  // how the program ended.
  const std::string script =
      "\"$0\" \"$1\" & pid=$!\n"
      "for i in $(seq 300); do w=$(xdotool search --onlyvisible --pid $pid 2>/dev/null | head -1); [ -n \"$w\" ] && break; sleep 0.1; done\n"
      "[ -n \"$w\" ] || { echo 'no window'; kill -9 $pid; exit 3; }\n"
      "if [ -n \"$2\" ]; then\n"
      "  sleep 1; xdotool mousemove --window $w 300 300 click 1; sleep 0.3; xdotool type 'int x;'\n"
      "  rm -rf \"$4\"; xdotool key $2\n"
      "fi\n"
      "for i in $(seq 100); do [ $(xdotool search --onlyvisible --pid $pid 2>/dev/null | wc -l) -ge $5 ] && break; sleep 0.1; done\n"
      "[ $(xdotool search --onlyvisible --pid $pid 2>/dev/null | wc -l) -ge $5 ] || { echo 'no box'; kill -9 $pid; exit 3; }\n"
      "sleep 0.5; kill -$3 $pid\n"
      "for i in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
      "if kill -0 $pid 2>/dev/null; then echo 'still running'; kill -9 $pid; exit 4; fi\n"
      "wait $pid; echo \"ended $?\"\n";
  std::vector<std::string> argv = test::XServerCommand("1024x768x24", true);
  argv.insert(argv.end(), {"sh", "-c", script, JXW_PROGRAM, root + "/" + c.file, c.action,
                           c.signal == SIGTERM ? "TERM" : "INT", root + "/work", *c.action ? "2" : "1"});
  test::ToolRun run = test::RunTool(argv, root + "/run.log");
  EXPECT_NE(run.output.find("ended 0"), std::string::npos) << run.output;
  // It ended the way a user's close does: the settings were written.
  EXPECT_TRUE(IniFile(root + "/config/jxw.ini").ValueExists("jxwform", "size"));
  if (std::string(c.action) == "ctrl+s")
    EXPECT_NE(run.output.find("not asked \"Save changes to " + root + "/work/a.c\": No"), std::string::npos)
        << run.output;
}

INSTANTIATE_TEST_SUITE_P(Boxes, JxwProgramWithABoxOpen,
                         ::testing::Values(BoxCase{"StartUpBox", "missing.c", "", SIGTERM},
                                           BoxCase{"FailedSaveBox", "work/a.c", "ctrl+s", SIGTERM},
                                           BoxCase{"FailedSaveBoxInterrupted", "work/a.c", "ctrl+s", SIGINT},
                                           BoxCase{"OpenDialog", "work/a.c", "ctrl+o", SIGTERM}),
                         [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// Two windows of the program, each run by the same user at once, each with a file of its own:
// each keeps the settings it read at its start and writes them when it closes. What the first
// to close stored stays where the second changed nothing: both files are on the recent list,
// the newer one first, with the list of the run before after them.
TEST(JxwPrograms, TwoWindowsKeepEachOthersSettings) {
  if (!test::XServerAvailable(true)) JX_MISSING_TOOL() << "Xvfb or openbox is not installed";
  if (!test::ToolOnPath("xdotool")) JX_MISSING_TOOL() << "xdotool is not installed";
  std::string root = test::MakeTempDir("jxwtwo");
  StartsAsAUserIn(root);
  std::filesystem::create_directories(root + "/work");
  for (const char* name : {"a.c", "b.c", "old.c"})
    ASSERT_TRUE(WriteFileAtomic(root + "/work/" + name, "void main() {}\n"));
  {
    IniFile ini(root + "/config/jxw.ini");
    ASSERT_TRUE(ini.WriteInteger("MRU", "count", 1));
    ASSERT_TRUE(ini.WriteString("MRU", "0", root + "/work/old.c"));
    ASSERT_TRUE(ini.WriteInteger("compiler", "index", 2));
  }
  // Window A starts, then window B; B ends first, then A.
  const std::string script =
      "\"$0\" \"$1\" & a=$!\n"
      "for i in $(seq 300); do w=$(xdotool search --onlyvisible --pid $a 2>/dev/null | head -1); [ -n \"$w\" ] && break; sleep 0.1; done\n"
      "[ -n \"$w\" ] || { echo 'no window A'; kill -9 $a; exit 3; }\n"
      "\"$0\" \"$2\" & b=$!\n"
      "for i in $(seq 300); do w=$(xdotool search --onlyvisible --pid $b 2>/dev/null | head -1); [ -n \"$w\" ] && break; sleep 0.1; done\n"
      "[ -n \"$w\" ] || { echo 'no window B'; kill -9 $a $b; exit 3; }\n"
      "sleep 0.5; kill -TERM $b; wait $b; echo \"B ended $?\"\n"
      "kill -TERM $a; wait $a; echo \"A ended $?\"\n";
  std::vector<std::string> argv = test::XServerCommand("1024x768x24", true);
  argv.insert(argv.end(), {"sh", "-c", script, JXW_PROGRAM, root + "/work/a.c", root + "/work/b.c"});
  test::ToolRun run = test::RunTool(argv, root + "/run.log");
  EXPECT_NE(run.output.find("B ended 0"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("A ended 0"), std::string::npos) << run.output;
  IniFile ini(root + "/config/jxw.ini");
  EXPECT_EQ(ini.ReadInteger("MRU", "count", 0), 3);
  EXPECT_EQ(ini.ReadString("MRU", "0", ""), root + "/work/a.c");
  EXPECT_EQ(ini.ReadString("MRU", "1", ""), root + "/work/b.c");
  EXPECT_EQ(ini.ReadString("MRU", "2", ""), root + "/work/old.c");
  EXPECT_EQ(ini.ReadInteger("compiler", "index", 0), 2);
}

// The trace file of "+DEBUG" against the user's own link, another user's link, a FIFO with and
// without a reader, a folder, a full disk and a kill (common/testsupport/jx_writer_attacks.h):
// the program starts in each case, its window shows and it ends when asked; a trace file it
// cannot write is said on standard error. (A FIFO nobody read kept it from ever showing its
// window.) The state folder's "jxw" is a link to the folder of the attack.
TEST(JxwPrograms, TheTraceFileSurvivesLinksFifosFoldersAFullDiskAndAKill) {
  if (!test::XServerAvailable()) JX_MISSING_TOOL() << "Xvfb is not installed";
  if (!test::ToolOnPath("xdotool")) JX_MISSING_TOOL() << "xdotool is not installed";
  const std::string suppressions = "suppressions=" + test::SourcePath("ide/app/jxw_lsan.supp");
  // 90: no window within a minute. The program, not the shell that limits it, is asked to end.
  const std::string script =
      "out=\"$1\"; shift; \"$@\" > \"$out\" 2>&1 & pid=$!; i=0\n"
      "until w=$(xdotool search --onlyvisible --name '^JXW C Compiler IDE' 2>/dev/null | head -1); [ -n \"$w\" ]; do\n"
      "  kill -0 $pid 2>/dev/null || { wait $pid; exit $?; }\n"
      "  i=$((i+1)); [ $i -gt 600 ] && { kill -9 $pid; exit 90; }; sleep 0.1\n"
      "done\n"
      "kill -TERM $(xdotool getwindowpid $w); wait $pid\n";
  test::AttackedWriter trace{
      "jxw +DEBUG: the trace file",
      [&](const std::string& file, test::WriteFault fault) {
        const std::string state = test::MakeTempDir("jxwtrace");
        std::filesystem::create_directories(state + "/config");
        std::filesystem::create_symlink(std::filesystem::path(file).parent_path(), state + "/jxw");
        IniFile(state + "/config/jxw.ini").WriteBool("jxwform", "userini", true);
        std::vector<std::string> argv = test::XServerCommand("1024x768x24");
        argv.insert(argv.end(), {"env", "-u", "QT_QPA_PLATFORM", "XDG_STATE_HOME=" + state,
                                 "XDG_CONFIG_HOME=" + state + "/config", "LSAN_OPTIONS=" + suppressions, "sh", "-c",
                                 script, "sh", state + "/run.log"});
        for (const std::string& word : test::UnderFault({JXW_PROGRAM, "+DEBUG"}, fault)) argv.push_back(word);
        ProcessOptions options;
        options.time_limit = std::chrono::seconds(120);
        const ProcessResult r = RunProcess(argv, options);
        test::WriteOutcome outcome;
        outcome.said = test::ReadText(state + "/run.log") + (r.timed_out ? "\n(stopped at the time limit)" : "");
        outcome.killed = test::KilledBy(r.exit_code, fault);
        outcome.ok = r.exit_code == 0 && outcome.said.find("the trace file cannot be written") == std::string::npos;
        // Made in a child process too (the FIFO cases), which removes no folder at its end.
        std::error_code ec;
        std::filesystem::remove_all(state, ec);
        return outcome;
      },
      [](const std::string& bytes) {
        return bytes == "JXW debug file\nA\nB\nD\nMA\nMB\nMC\nMD\nMG\nF\nG\nH\nJ\nQ\nR\nU\nW\nX\nME\nMF\nZ\n";
      },
      "jxwdbg.txt"};
  trace.written_as_it_goes = true;
  trace.no_long_names = "a file of a name of its own";
  const std::string row = test::AttackWriter(trace);
  std::cout << test::AttackTableHeading() << "\n" << row << "\n";
}

// A session of the program driven as a user drives it, under a virtual X server with a window
// manager: it opens FILE and takes STEPS ("type": a change typed into the page; "save": Ctrl+S,
// until the file changed; "open": Ctrl+O, the Open dialog shown and closed with Escape), then is
// asked to end. PROGRAM: the words that start it. ATTACH: shell text run once its window shows,
// with its process id in $jp (a trace of the session, WriterTrace::AttachShell). Returns what
// the shell and the program said, ending with "ended STATUS".
std::string DriveSession(const std::vector<std::string>& program, const std::string& file, const std::string& steps,
                         const std::string& root, const std::string& attach = {}) {
  const std::string script =
      "out=\"$1\"; file=\"$2\"; steps=\"$3\"; shift 3; set -- \"$@\" \"$file\"\n" +
      test::StartUntilWindowShows("JXW C Compiler IDE") + attach +
      "for step in $steps; do\n"
      "  case $step in\n"
      "  type) sleep 0.5; xdotool mousemove --window $w 300 300 click 1; sleep 0.3; xdotool type 'int x;' ;;\n"
      "  save) before=$(stat -c %Y.%s \"$file\"); xdotool key ctrl+s\n"
      "    for j in $(seq 100); do [ \"$(stat -c %Y.%s \"$file\")\" != \"$before\" ] && break; sleep 0.1; done ;;\n"
      "  open) xdotool key ctrl+o\n"
      "    for j in $(seq 150); do [ $(windows) -ge 2 ] && break; sleep 0.1; done\n"
      "    [ $(windows) -ge 2 ] || { echo 'no Open dialog'; kill -9 $jp; wait $pid; exit 0; }\n"
      "    sleep 0.5; xdotool key Escape\n"
      "    for j in $(seq 100); do [ $(windows) -lt 2 ] && break; sleep 0.1; done ;;\n"
      "  esac\n"
      "done\n"
      "kill -TERM $jp; wait $pid; echo \"ended $?\"\n"
      "[ -z \"$tracer\" ] || wait $tracer\n";
  std::vector<std::string> argv = test::XServerCommand("1024x768x24", true);
  argv.insert(argv.end(), {"sh", "-c", script, "sh", root + "/program.out", file, steps});
  argv.insert(argv.end(), program.begin(), program.end());
  test::ToolRun run = test::RunTool(argv, root + "/run.log");
  return test::ReadText(root + "/program.out") + run.output;
}

// Qt's own state file (the file dialogs' history) is kept where the suite checks it first:
// a FIFO or another user's link where Qt kept it before (the user's settings folder) is never
// opened, the file goes to the state folder's qt/ (the user's own, 0700); a FIFO there, or
// another user's link on the way there, keeps Qt from keeping any state for the run, said on
// standard error. The Open dialog works in every case. (The FIFO hung the program at Ctrl+O; the
// link was written through.)
TEST(JxwPrograms, QtsOwnStateFileIsKeptUnderTheSuitesRules) {
  if (!test::XServerAvailable(true)) JX_MISSING_TOOL() << "Xvfb or openbox is not installed";
  if (!test::ToolOnPath("xdotool")) JX_MISSING_TOOL() << "xdotool is not installed";
  constexpr uid_t kOther = 65534;  // nobody
  struct Case {
    const char* what;
    bool needs_root;
    // Prepares ROOT (config/ and state/ are the user's folders); returns what must hold after.
    std::function<std::function<void(const std::string& said)>(const std::string& root)> prepare;
  } cases[] = {
      {"a FIFO where Qt kept its file", false,
       [](const std::string& root) {
         const std::string fifo = root + "/config/QtProject.conf";
         EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
         return std::function<void(const std::string&)>([root, fifo](const std::string& said) {
           struct stat st {};
           EXPECT_TRUE(lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
           EXPECT_NE(test::ReadText(root + "/state/jxw/qt/QtProject.conf").find("[FileDialog]"), std::string::npos) << said;
           struct stat qt {};
           EXPECT_TRUE(stat((root + "/state/jxw/qt").c_str(), &qt) == 0 && (qt.st_mode & 07777) == 0700);
         });
       }},
      {"another user's link where Qt kept its file", true,
       [](const std::string& root) {
         const std::string victim = root + "/victim.conf", link = root + "/config/QtProject.conf";
         EXPECT_TRUE(WriteFileAtomic(victim, "the user's own\n"));
         EXPECT_EQ(symlink(victim.c_str(), link.c_str()), 0);
         EXPECT_EQ(lchown(link.c_str(), kOther, kOther), 0);
         return std::function<void(const std::string&)>([root, victim, link](const std::string& said) {
           EXPECT_EQ(test::ReadText(victim), "the user's own\n");
           EXPECT_TRUE(std::filesystem::is_symlink(link));
           EXPECT_NE(test::ReadText(root + "/state/jxw/qt/QtProject.conf").find("[FileDialog]"), std::string::npos) << said;
         });
       }},
      {"a FIFO in Qt's own folder", false,
       [](const std::string& root) {
         const std::string fifo = root + "/state/jxw/qt/QtProject.conf";
         std::filesystem::create_directories(root + "/state/jxw/qt");
         chmod((root + "/state/jxw/qt").c_str(), 0700);
         EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
         return std::function<void(const std::string&)>([fifo](const std::string& said) {
           EXPECT_NE(said.find("jxw: the file dialogs keep no history in this run: " + fifo + " is no regular file"),
                     std::string::npos)
               << said;
           struct stat st {};
           EXPECT_TRUE(lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
         });
       }},
      {"another user's link on the way to Qt's folder", true,
       [](const std::string& root) {
         // The state folder is one all may write (as /tmp); the other user's "jxw" there leads
         // to a folder of the user's own.
         const std::string victim = root + "/victim", link = root + "/state/jxw";
         std::filesystem::create_directories(victim);
         chmod(victim.c_str(), 0755);
         std::filesystem::create_directories(root + "/state");
         chmod((root + "/state").c_str(), 01777);
         EXPECT_EQ(symlink(victim.c_str(), link.c_str()), 0);
         EXPECT_EQ(lchown(link.c_str(), kOther, kOther), 0);
         return std::function<void(const std::string&)>([victim, link](const std::string& said) {
           EXPECT_NE(said.find("jxw: the file dialogs keep no history in this run: " + link +
                               " is a symbolic link of another user (nobody)"),
                     std::string::npos)
               << said;
           EXPECT_FALSE(std::filesystem::exists(victim + "/qt"));
           struct stat st {};
           EXPECT_TRUE(stat(victim.c_str(), &st) == 0 && (st.st_mode & 07777) == 0755);
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && geteuid() != 0) {
      std::cout << c.what << ": skipped (only root can give a link to another user)\n";
      continue;
    }
    const std::string root = test::MakeTempDir("jxwqtstate");
    StartsAsAUserIn(root);
    std::filesystem::create_directories(root + "/work");
    ASSERT_TRUE(WriteFileAtomic(root + "/work/a.c", "void main() {}\n"));
    const auto check = c.prepare(root);
    const std::string said = DriveSession({JXW_PROGRAM}, root + "/work/a.c", "open", root);
    EXPECT_NE(said.find("ended 0"), std::string::npos) << said;
    check(said);
  }
}

// A session's every write under a system-call trace (common/testsupport/jx_writer_trace.h), from
// its window on: the page saved (and its backup), the settings and dock layout written at the
// close, the rest of the +DEBUG trace and Qt's own state file are each the save routine's, one
// of its temporary files, or a place the list of writers names. (What the start writes is the
// trace file, whose writer the attacks above run, and the state folders.)
TEST(JxwPrograms, EveryWriteOfASessionIsTheRoutines) {
  if (!test::XServerAvailable(true)) JX_MISSING_TOOL() << "Xvfb or openbox is not installed";
  if (!test::ToolOnPath("xdotool")) JX_MISSING_TOOL() << "xdotool is not installed";
  if (const std::string why = test::WriterTraceUnavailable(); !why.empty()) JX_MISSING_TOOL() << why;
  const std::string root = test::MakeTempDir("jxwtraced");
  StartsAsAUserIn(root);
  std::filesystem::create_directories(root + "/work");
  ASSERT_TRUE(WriteFileAtomic(root + "/work/a.c", "void main() {}\n"));
  test::WriterTrace trace("jxw: a session");
  // (The sanitizer's leak check cannot run in a traced process.)
  const std::string said =
      DriveSession({"env", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0", JXW_PROGRAM, "+DEBUG"}, root + "/work/a.c",
                   "type save open", root, trace.AttachShell("jp"));
  EXPECT_NE(said.find("ended 0"), std::string::npos) << said;
  EXPECT_NE(test::ReadText(root + "/work/a.c").find("int x;"), std::string::npos) << said;
  const std::vector<std::string> rows =
      trace.Judge(root, {"/work/a\\.c$", "/work/a\\.c\\.bak$", "/config/jxw\\.ini$", "/state/jxw/qt/QtProject\\.conf$"});
  std::cout << test::WriterTraceHeading() << "\n";
  for (const std::string& row : rows) std::cout << row << "\n";
}

}  // namespace
}  // namespace jx
