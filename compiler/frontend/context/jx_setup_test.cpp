/*
 * Checks CompileSetup and its helpers on real files in a temporary source tree: the parsing of
 * defines, the predefined names, the include path, the database location, the reset between
 * compiles, and the failures to open files. Most cases write a source, run testing::Setup and
 * compare the tokens, settings or messages left in the context. Several then end the compile with
 * CloseSources or testing::FinishErr, the latter where the error file or the clean-up matters. The
 * last case tests the compile timer on a fake clock.
 */
#include "compiler/frontend/context/jx_setup.h"

#include "compiler/frontend/context/jx_compile_timer.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "compiler/frontend/source/jx_frontend_testing.h"

namespace jx::fe {
namespace {

namespace fs = std::filesystem;
using testing::Join;
using testing::SourceTree;
using testing::Tokens;

TEST(CompileSetup, DefinesText) {
  // Five items give three results: FLAG has no '=' and "=x" has no name.
  auto items = ParseDefinesText("DEBUG=1\tNAME=\"abc\"\tFLAG\tA=1=2\t=x");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0], (std::pair<std::string, std::string>{"DEBUG", "1"}));
  EXPECT_EQ(items[1], (std::pair<std::string, std::string>{"NAME", "abc"}));
  EXPECT_EQ(items[2], (std::pair<std::string, std::string>{"A", "1"}));
  EXPECT_EQ(ParseDefinesText(std::string(50, 'N') + "=v")[0].first, std::string(40, 'N'));

  SourceTree tree("setup");
  CompileContext ctx;
  ASSERT_EQ(testing::Setup(ctx, tree.Write("m.c", "DEBUG NAME FLAG"), 0xC002,
                           "DEBUG=1\tNAME=\"abc\"\tFLAG"),
            kNoError);
  // The quotes were removed from NAME, so it expands to an identifier and not a string. FLAG was
  // never defined and stays a plain name.
  EXPECT_EQ(Join(Tokens(ctx)), "num:1 id:ABC id:FLAG");
  EXPECT_EQ(ctx.settings.predefined_symbols,
            (std::vector<std::string>{"#define DEBUG 1", "#define NAME abc"}));
  // __LINE__ and GETENV are special macros and are not in this count, which makes 5 + 2 = 7.
  EXPECT_EQ(MacroCount(ctx), 7u);  // five set-up entries, then the command-line defines
  CloseSources(ctx);
}

TEST(CompileSetup, PredefinedNames) {
  SourceTree tree("setup");
  CompileContext ctx;
  // A fixed local time makes the date and time macros predictable. With tm_isdst at -1, mktime
  // works out daylight saving itself, so the hour comes back as 7.
  ctx.host.wall_clock = [] {
    std::tm tm{};
    tm.tm_year = 126;
    tm.tm_mon = 0;
    tm.tm_mday = 5;
    tm.tm_hour = 7;
    tm.tm_min = 8;
    tm.tm_sec = 9;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
  };
  ASSERT_EQ(testing::Setup(ctx, tree.Write("m.c", "__JXH__; __DEVICE__ __DATE__; __TIME__; __LINE__")),
            kNoError);
  const char* names[] = {"__JXH__", "__DEVICE__", "__DATE__", "__TIME__", "__FILE__", "__LINE__",
                         "GETENV"};
  // The set-up names must hold numbers 1 to 7 in exactly this order, as the GetDefineText calls
  // below use them by number.
  for (uint16_t id = 1; id <= 7; ++id) {
    EXPECT_EQ(ctx.names.NameText(id), names[id - 1]);
    EXPECT_TRUE(ctx.names.IsMacro(id));
  }
  EXPECT_EQ(ctx.settings.setup_name_count, 7);
  // __DEVICE__ is still empty here and adds no token, so the first ';' is followed directly by the
  // date.
  EXPECT_EQ(Join(Tokens(ctx)), "str:3.230 ; str:05-Jan-26 ; str:07:08:09 ; num:1");
  std::string text;
  GetDefineText(ctx, 1, text);
  EXPECT_EQ(text, "\"3.230\" __JXH__");
  SetDeviceMacroValue(ctx, 1234);
  GetDefineText(ctx, 2, text);
  EXPECT_EQ(text, "1234 __DEVICE__");
  GetDefineText(ctx, 6, text);
  // __LINE__ has no stored text, because its value depends on where it is used.
  EXPECT_EQ(text, "");
  std::string dump;
  DumpMacroTable(ctx, dump);
  EXPECT_EQ(dump.substr(0, dump.find("\r\n")), "  1   __JXH__ => \"3.230\"");
  CloseSources(ctx);

  CompileContext jxm;
  jxm.host.build.family_name = "JXM";
  ASSERT_EQ(testing::Setup(jxm, tree.Write("n.c", "__JXM__")), kNoError);
  EXPECT_EQ(Join(Tokens(jxm)), "str:3.230");
  CloseSources(jxm);
}

TEST(CompileSetup, IncludePathFromProjectAndCommandLine) {
  SourceTree tree("setup");
  tree.Write("m.pjt", "[Other]\nx=1\n[Directories]\nInclude=C:\\lib;D:\\inc\nLib=zzz\n");
  CompileContext ctx;
  // The project's folders come first, then the command line's, with each '\' turned into '/'.
  ASSERT_EQ(testing::Setup(ctx, tree.Write("m.c", ""), 0, "", "E:\\x"), kNoError);
  EXPECT_EQ(ctx.settings.include_path, "C:/lib;D:/inc;E:/x");
  CloseSources(ctx);
  EXPECT_EQ(ReadProjectIncludeDirs(tree.Path("none.pjt")), "");
  // The section exists, but the line after its heading does not start with 'I', so the result is
  // empty.
  tree.Write("p.pjt", "[Directories]\nLib=x\n");
  EXPECT_EQ(ReadProjectIncludeDirs(tree.Path("p.pjt")), "");

  CompileContext second;
  LocateDeviceDatabase(second, tree.Dir() + "/", "", "F:\\second");
  // The stored list keeps its backslashes; they are converted when CompileSetup builds the include
  // path.
  EXPECT_EQ(second.locations.command_line_include_dirs, "F:\\second");
}

TEST(CompileSetup, DeviceDatabaseLocation) {
  SourceTree tree("setup");
  tree.Write("devices.dat", "x");
  CompileContext ctx;
  // The install path is cut as text, so run.exe need not exist.
  LocateDeviceDatabase(ctx, tree.Dir() + "/run.exe", "", "");
  EXPECT_EQ(ctx.locations.devices_file, tree.Dir() + "/devices.dat");
  EXPECT_EQ(ctx.locations.program_directory, tree.Dir() + "/");
  // Once a database is in utils, it takes precedence over the one beside the program.
  tree.Write("utils/devices.dat", "y");
  LocateDeviceDatabase(ctx, tree.Dir() + "/", "", "");
  EXPECT_EQ(ctx.locations.devices_file, tree.Dir() + "/utils/devices.dat");
  // A '\' before the program name has to work as a separator too.
  LocateDeviceDatabase(ctx, tree.Dir() + "\\run.exe", "", "");
  EXPECT_EQ(ctx.locations.devices_file, tree.Dir() + "/utils/devices.dat");
}

TEST(CompileSetup, SecondCompileStartsFresh) {
  SourceTree tree("setup");
  CompileContext ctx;
  // This compile leaves behind a macro, an open #if, a device value and case-sensitive names; the
  // checks on the second compile show that each is gone.
  ASSERT_EQ(testing::Setup(ctx, tree.Write("a.c", "#define MINE 1\n#if 1\n@ x y z\n")), kNoError);
  Tokens(ctx);
  SetDeviceMacroValue(ctx, 77);
  ctx.names.SwitchCaseOn(ctx.settings.setup_name_count, ctx.macros.getenv_id);
  testing::FinishErr(ctx, tree.Dir());
  EXPECT_EQ(ctx.diag.first.code, 0);

  ASSERT_EQ(testing::Setup(ctx, tree.Write("b.c", "__DEVICE__ MINE")), kNoError);
  // __DEVICE__ expands to nothing again, so the first token read is MINE, which becomes the eighth
  // name.
  EXPECT_EQ(ctx.names.Count(), 8);  // the seven set-up names and the first token
  EXPECT_EQ(MacroCount(ctx), 5u);
  EXPECT_FALSE(ctx.names.CaseSensitive());
  EXPECT_EQ(ctx.cond.open_groups, 0);
  EXPECT_EQ(ctx.diag.first.code, kNoError);
  EXPECT_EQ(ctx.diag.first.message, "No Errors");
  EXPECT_EQ(GetErrorCount(ctx, 1), 0);
  EXPECT_EQ(Join(Tokens(ctx)), "id:MINE");
  EXPECT_EQ(testing::FinishErr(ctx, tree.Dir()), "");
  // Only the error file is listed; the scratch file must not appear among the outputs.
  ASSERT_EQ(ctx.outputs.Lines().size(), 1u);
  EXPECT_EQ(ctx.outputs.Lines()[0], "Errors:      " + tree.Path("b.err"));
}

TEST(CompileSetup, MainSourceMissingOrFoundWithoutCase) {
  SourceTree tree("setup");
  CompileContext ctx;
  // Status 13 must not stop the error file from being made, which is checked after the compile is
  // finished.
  EXPECT_EQ(testing::Setup(ctx, tree.Path("gone.c")), 13);
  EXPECT_EQ(ctx.reader.failed_file, "D" + tree.Path("gone.c"));
  testing::FinishErr(ctx, tree.Dir());
  EXPECT_TRUE(fs::exists(tree.Path("gone.err")));  // the error file is written all the same

  tree.Write("main.c", "found");
  SetupRequest request;
  request.base = tree.Path("MAIN");  // the default extension "C" finds main.c
  request.extension = "C";
  CompileContext other;
  ASSERT_EQ(CompileSetup(other, request), kNoError);
  NextTokenFromSource(other);
  EXPECT_EQ(Join(Tokens(other)), "id:FOUND");
  CloseSources(other);
}

TEST(CompileSetup, ScratchAndErrorFilesThatCannotBeCreated) {
  SourceTree tree("setup");
  tree.Write("a.c", "x");
  fs::create_directories(tree.Path("a.$$$"));  // a folder in the way of the listing
  CompileContext ctx;
  EXPECT_EQ(testing::Setup(ctx, tree.Path("a.c")), 114);
  EXPECT_EQ(ctx.diag.trailing, tree.Path("a.$$$"));
  // A failed scratch file ends the set-up before the error file is tried.
  EXPECT_FALSE(ctx.diag.err_file.IsOpen());
  // Set-up only returns the status and stores the file name; reporting the error joins them into
  // the message.
  ReportError(ctx, 114, kAtErrorPosition);
  EXPECT_EQ(ctx.diag.first.code, 114);
  // The file's name and the system's reason.
  EXPECT_EQ(ctx.diag.first.message, "File can not be opened for write   " + tree.Path("a.$$$") + ": Is a directory");
  CloseSources(ctx);

  // An error file that cannot be written is an error of its own, named; nothing is written in
  // its place.
  tree.Write("b.c", "@");
  // The scratch file can be created here, so the set-up gets as far as the error file and fails
  // there.
  fs::create_directories(tree.Path("b.err"));
  CompileContext other;
  EXPECT_EQ(testing::Setup(other, tree.Path("b.c")), 114);
  EXPECT_EQ(other.diag.trailing, tree.Path("b.err"));
  EXPECT_FALSE(other.diag.err_file.IsOpen());
  for (const std::string& line : other.outputs.Lines()) EXPECT_FALSE(line.starts_with("Errors")) << line;
  testing::FinishErr(other, tree.Dir());
  for (const fs::directory_entry& e : fs::directory_iterator(tree.Dir()))
    EXPECT_FALSE(e.path().filename().string().starts_with("jx$")) << e.path();
}

// The compile's scratch file is erased at its end unless it is kept, whatever compile runs
// beside it in the same folder.
TEST(CompileSetup, TheScratchFileIsErasedAtTheEnd) {
  SourceTree tree("setup");
  // Both compiles are set up before either is finished, so their scratch files exist side by side.
  CompileContext a, b;
  ASSERT_EQ(testing::Setup(a, tree.Write("a.c", "")), kNoError);
  ASSERT_EQ(testing::Setup(b, tree.Write("b.c", "")), kNoError);
  testing::FinishErr(a, tree.Dir());
  testing::FinishErr(b, tree.Dir());
  EXPECT_FALSE(fs::exists(tree.Path("a.$$$")));
  EXPECT_FALSE(fs::exists(tree.Path("b.$$$")));
}

TEST(CompileTimer, SecondsOnASteadyClock) {
  // The clock counts milliseconds. Elapsed times of 0 and 999 both give 1 second, and 3000 gives
  // 4, so the result is the whole seconds plus one.
  FakeClock clock(86'399'000);  // one second before midnight
  CompileTimer timer(clock);
  EXPECT_EQ(timer.Seconds(), 1u);
  clock.Advance(999);
  EXPECT_EQ(timer.Seconds(), 1u);
  clock.Advance(2001);  // past midnight: no negative time
  EXPECT_EQ(timer.Seconds(), 4u);
}

}  // namespace
}  // namespace jx::fe
