// The driver in-process, with the units' hooks replaced by recorders: the order and conditions
// of the link stages, failures inside them, the build kinds, the summary and the top-level loop.
#include "compiler/driver/jx_compiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "compiler/frontend/source/jx_diagnostics.h"
#include "compiler/frontend/source/jx_lexer.h"

namespace jx::driver {
namespace {

namespace fs = std::filesystem;

// The token code the declaration handler in the top-level loop test waits for. It has to match
// what fe::GetToken delivers for ';', or that handler would swallow all declarations in one call.
constexpr uint8_t kSemicolon = 89;

// One Compiler lives through a whole test and may compile several times, so hooks and arguments
// changed before one Run stay in force for the next until the test sets them again.
class DriverStages : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::MakeTempDir("driver_stages");
    source_ = dir_ + "/main.c";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a compile opens it.
    std::ofstream(source_) << "#device PIC18F452\n";
    args_.source_file = source_;
    args_.install_dir = std::string(JX_STAGE_DIR) + "/";
    args_.error_style = 1;
    args_.list_format = 255;
    args_.option_bits = kOptNoProject;
    args_.progress_marker = true;
    // Codes are joined with commas so that a test can check their order with a substring search. A
    // null text is stored as "" because a std::string must not be built from a null pointer.
    args_.progress = [this](uint8_t kind, const char* text, int32_t code) {
      codes_ += std::to_string(code) + ",";
      texts_.push_back(text ? text : "");
    };
    // Every stage records its letter.
    DriverUnits& u = compiler_.Units();
    // Makes a hook that notes its letter and copies the request. The inner lambda takes the letter
    // by value because it outlives the call that made it. Each recorder overwrites request_, so
    // after a run it holds what the last of them received.
    auto record = [this](char letter) {
      return [this, letter](fe::CompileContext&, const LinkRequest& r) {
        stages_ += letter;
        request_ = r;
      };
    };
    u.build_call_tree = record('A');
    u.allocate_frames = record('B');
    u.resolve_aliases = record('C');
    u.bind_imported_ram = record('D');
    u.build_cinit = record('E');
    u.dump_function_table = [this](fe::CompileContext&, std::ostream& log) {
      stages_ += 'F';
      log << "functions\r\n";
    };
    u.place_code = record('G');
    u.place_imported_code = record('I');
    u.copy_imported_code = record('J');
    u.resolve_labels = record('K');
    u.build_rom_image = record('H');
    u.write_hex_file = record('L');
    // Unlike the recorders, this hook writes a real file and hands its name and text to the
    // outputs, which the checks on the "Output Files:" list depend on. It leaves request_ alone.
    u.write_symbol_file = [this](fe::CompileContext& c, const LinkRequest& r) {
      stages_ += 'M';
      std::ofstream(r.symbol_name, std::ios::binary) << "symbols\r\n";
      c.outputs.SymbolFileWritten(r.symbol_name, "symbols\r\n");
      return true;
    };
    u.write_list_file = record('N');
    // One hook serves every debug format: format 2 is noted as Q and any other as O, so the
    // expected strings show which format reached the stage.
    u.write_debug_file = [this](fe::CompileContext&, const LinkRequest& r) {
      stages_ += r.debug_format == 2 ? 'Q' : 'O';
    };
    u.write_project_file = record('P');
  }

  // Clears the progress and stage records, so each result describes one compile. request_ is not
  // cleared and keeps its old value if no recorder runs.
  CompileResults Run() {
    codes_.clear();
    texts_.clear();
    stages_.clear();
    CompileResults results;
    compiler_.Compile(args_, results);
    return results;
  }
  // A missing error file gives "<missing>", which makes a failed comparison show that the file was
  // absent and not merely empty.
  std::string Err() { return ReadFileBytes(dir_ + "/main.err").value_or("<missing>"); }

  Compiler compiler_{JxhTraits()};
  CompileArguments args_;
  std::string dir_, source_, codes_, stages_;
  std::vector<std::string> texts_;
  LinkRequest request_;
};

TEST_F(DriverStages, OrderConditionsAndProgressOfTheStages) {
  // In these rows 255 as hex or list format leaves out L or N, and debug format 0 leaves out O and
  // Q. kOptNoSymbols drops M for formats 0x0104 and 2, but with format 3 the symbol file is
  // written all the same.
  struct Case {
    uint16_t debug_format, hex_format, list_format, option_bits;
    const char* stages;
    const char* codes;  // from code 70 to the summary
  } cases[] = {
      {0, 0, 255, kOptNoProject, "ABCDEGIJKHLM", "70,80,90,"},
      {1, 0, 0, 0, "ABCDEGIJKHLMNOP", "70,80,90,93,98,96,"},
      {0x0104, 255, 0, kOptNoProject | kOptNoSymbols, "ABCDEGIJKHNO", "70,93,99,"},
      {3, 0, 255, kOptNoSymbols | kOptNoProject, "ABCDEGIJKHLMO", "70,80,90,98,"},
      {2, 255, 255, kOptNoSymbols | kOptNoProject, "ABCDEGIJKHQ", "70,97,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stages);
    // DriverCall keeps the debug format in eight bits, where 0x0104 becomes 4. That row expects O,
    // the letter for anything but 2.
    args_.debug_format = c.debug_format;
    args_.hex_format = c.hex_format;
    args_.list_format = c.list_format;
    args_.option_bits = c.option_bits;
    CompileResults r = Run();
    EXPECT_EQ(r.status, 169) << r.error_text;
    EXPECT_EQ(stages_, c.stages);
    // Cuts out the codes from 70 up to, but not including, 100. If 70 was never reported, substr
    // throws std::out_of_range and the test fails there.
    size_t from = codes_.find("70,");
    EXPECT_EQ(codes_.substr(from, codes_.find("100,") - from), c.codes);
  }
  // These values come from the last row, whose last recorder is H. L and N did not run in it, so
  // the names of the HEX and list files are filled in even when those files are not wanted.
  std::string base = dir_ + "/main";
  EXPECT_EQ(request_.hex_name, base + ".hex");
  EXPECT_EQ(request_.output_base, base);
  EXPECT_EQ(request_.symbol_name, base + ".sym");
  EXPECT_EQ(request_.list_name, base + ".lst");
  EXPECT_EQ(request_.family_name, "JXH");
  EXPECT_EQ(request_.version, "3.230");

  // The texts of the writing reports.
  args_.debug_format = 1;
  args_.hex_format = 0;
  args_.list_format = 0;
  args_.option_bits = 0;
  Run();
  std::vector<std::string> writing;
  for (const std::string& t : texts_)
    if (t.find("Writing") != std::string::npos) writing.push_back(t);
  EXPECT_EQ(writing, (std::vector<std::string>{
                         "     Writing " + base + ".hex", "     Writing main.sym",
                         "     Writing main.lst", "     Writing " + base + ".cod",
                         "     Writing " + base + ".pjt"}));
  // The symbol file written gets the list of output files.
  std::string sym = ReadFileBytes(base + ".sym").value_or("");
  // "symbols\r\n" is nine characters long. The hook's own text must still stand at the front, with
  // the list of output files added behind it.
  EXPECT_EQ(sym.substr(0, 9), "symbols\r\n");
  EXPECT_NE(sym.find("Output Files:"), std::string::npos) << sym;
  EXPECT_NE(sym.find(base + ".err"), std::string::npos) << sym;
}

TEST_F(DriverStages, AnErrorStopsTheStagesBehindIt) {
  // Takes the hook by reference and replaces it in the compiler, so the failure lasts until the
  // test assigns a working hook again. The letter and code are copied because the parameters are
  // gone when the hook runs.
  auto fail_in = [this](StageHook& hook, char letter, uint8_t code) {
    hook = [this, letter, code](fe::CompileContext& ctx, const LinkRequest&) {
      stages_ += letter;
      fe::ReportError(ctx, code, fe::kAtErrorPosition);
    };
  };
  DriverUnits& u = compiler_.Units();
  args_.option_bits = kOptNoProject | kOptCallTree | kOptStatistics;
  std::string trees;
  // Captures the local string by reference, which holds because each Run happens inside this test.
  // The "+stats" suffix tells a statistics report from a call tree.
  u.write_tree_or_stats = [&](fe::CompileContext&, const std::string& name, bool stats) {
    trees += fs::path(name).filename().string() + (stats ? "+stats " : " ");
  };

  // Stage A runs and is followed by nothing once it reports.
  fail_in(u.build_call_tree, 'A', 35);
  CompileResults r = Run();
  EXPECT_EQ(stages_, "A");
  EXPECT_EQ(r.status, 35);
  EXPECT_EQ(r.error_file, source_);
  EXPECT_EQ(trees, "");
  // Code 100 belongs to the end of a successful run, as the last part of this test shows, so it
  // must be absent after an error.
  EXPECT_EQ(codes_.find("100,"), std::string::npos) << codes_;

  // Not enough RAM: the symbol file is still written.
  u.build_call_tree = [this](fe::CompileContext&, const LinkRequest&) { stages_ += 'A'; };
  fail_in(u.allocate_frames, 'B', 63);
  r = Run();
  // After status 63 the build jumps from B to M, passing over C to L. Status 35 from stage A,
  // above, gave no M.
  EXPECT_EQ(stages_, "ABM");
  EXPECT_EQ(r.status, 63);
  EXPECT_EQ(r.error_text, "Not enough RAM for all variables");
  EXPECT_NE(ReadFileBytes(dir_ + "/main.sym").value_or("").find("Output Files:"), std::string::npos);

  // Out of ROM: the call tree is still written, the statistics are not.
  u.allocate_frames = [this](fe::CompileContext&, const LinkRequest&) { stages_ += 'B'; };
  fail_in(u.place_code, 'G', 60);
  trees.clear();
  r = Run();
  // Status 60 from G stops the rest, and here the symbol file is not written either, unlike after
  // status 63.
  EXPECT_EQ(stages_, "ABCDEG");
  EXPECT_EQ(r.status, 60);
  EXPECT_EQ(trees, "main.tre ");

  u.place_code = [this](fe::CompileContext&, const LinkRequest&) { stages_ += 'G'; };
  trees.clear();
  r = Run();
  EXPECT_EQ(r.status, 169);
  EXPECT_EQ(trees, "main.tre main.sta+stats ");
  // The tree and the statistics are reported in that order, directly before code 100.
  EXPECT_NE(codes_.find("91,92,100,"), std::string::npos) << codes_;
}

TEST_F(DriverStages, FailuresInsideTheBuildStep) {
  DriverUnits& u = compiler_.Units();
  // An exception of a general type becomes the internal-error status, and the message ends with
  // the letter of the stage that was running, here G.
  u.place_code = [](fe::CompileContext&, const LinkRequest&) { throw std::runtime_error("boom"); };
  CompileResults r = Run();
  EXPECT_EQ(r.status, kInternalError);
  EXPECT_EQ(r.error_text, "Internal Error - Contact TAV  OUTPUT FILE G");
  // The exception's own text comes first as extra information, then the internal error. The number
  // printed in the file is not the status: status 36 appears as Error[44].
  EXPECT_EQ(Err(),
            "Error[300]   " + source_ + " 1 : More info:   boom\r\n"
            "Error[44]   " + source_ + " 1 : Internal Error - Contact TAV  OUTPUT FILE G\r\n");

  // fe::Ecerror carries its own code, so the status is 60 and not the internal error. Its text is
  // put behind the standard message after two spaces.
  u.place_code = [](fe::CompileContext&, const LinkRequest&) { throw fe::Ecerror(60, "page 3"); };
  r = Run();
  EXPECT_EQ(r.status, 60);
  EXPECT_EQ(r.error_text, "Out of ROM, A segment or the program is too large  page 3");

  // An error placed in no source file names the file "???".
  u.place_code = [](fe::CompileContext& ctx, const LinkRequest&) {
    // This compile reads a single source file, so index 99 matches none.
    ctx.tok.error.file_index = 99;
    fe::ReportError(ctx, 60, fe::kAtErrorPosition);
  };
  r = Run();
  EXPECT_EQ(r.status, 60);
  EXPECT_EQ(r.error_file, "???");

  // Outside the build step a failure names the step.
  u.place_code = [this](fe::CompileContext&, const LinkRequest&) { stages_ += 'G'; };
  u.end_of_source = [](fe::CompileContext&) { throw std::runtime_error("lcd"); };
  r = Run();
  EXPECT_EQ(r.status, kInternalError);
  EXPECT_EQ(r.error_text, "Internal Error - Contact TAV  END OF SOURCE");
  // The failure came before the build step began, so no stage may have run.
  EXPECT_EQ(stages_, "");
  u.end_of_source = [](fe::CompileContext&) {};

  // Object and library export are not in this compiler.
  for (uint8_t kind : {1, 2}) {
    // kind is declared uint8_t in the loop, so the braces of BuildControl involve no narrowing
    // conversion from int.
    u.get_build_control = [kind](fe::CompileContext&) { return BuildControl{kind, ""}; };
    r = Run();
    EXPECT_EQ(r.status, 122);
    EXPECT_EQ(r.error_text, "This linker function is not available in this compiler version");
    EXPECT_EQ(stages_, "");
  }
  // Another build kind does nothing and writes no summary.
  u.get_build_control = [](fe::CompileContext&) { return BuildControl{7, ""}; };
  r = Run();
  EXPECT_EQ(r.status, 169);
  EXPECT_EQ(r.error_text, "");
  EXPECT_EQ(stages_, "");
  // An output name of the build settings names the HEX file and the output base.
  u.get_build_control = [this](fe::CompileContext&) { return BuildControl{0, dir_ + "/out.v1.bin"}; };
  r = Run();
  EXPECT_EQ(request_.hex_name, dir_ + "/out.v1.bin");
  // Only the last extension is removed: "out.v1.bin" gives the base "out.v1", not "out".
  EXPECT_EQ(request_.output_base, dir_ + "/out.v1");
}

TEST_F(DriverStages, SummaryKeepingTheScratchListingAndOneTimeInitialisation) {
  DriverUnits& u = compiler_.Units();
  u.rom_usage = [](fe::CompileContext&) -> uint8_t { return 42; };
  u.ram_usage = [](fe::CompileContext&, uint8_t& main_level, uint8_t& worst) {
    main_level = 7;
    worst = 19;
  };
  // Two compiles in one object separate the two kinds of set-up: the call tree hook must run once
  // per Compiler, the identifier table reset once per compile.
  int once = 0, each = 0;
  u.init_call_tree = [&](fe::CompileContext&) { ++once; };
  u.reset_identifier_table = [&](fe::CompileContext&) { ++each; };
  args_.option_bits = kOptNoProject | kOptKeepScratch;
  args_.error_style = 2;
  CompileResults r = Run();
  r = Run();
  EXPECT_EQ(once, 1);
  EXPECT_EQ(each, 2);
  EXPECT_EQ(r.error_text, "No errors.\r\n\nMemory usage:  \r\n          ROM=42%\r\n      RAM=7% - 19%");
  // The error file holds the same figures as the result text but on one line and without "No
  // errors.".
  EXPECT_EQ(Err(), "      Memory usage:   ROM=42%      RAM=7% - 19%\r\n");
  EXPECT_NE(codes_.find("100,101,102,20,95,21,"), std::string::npos) << codes_;
  EXPECT_NE(std::find(texts_.begin(), texts_.end(), "     Keeping main.$$$"), texts_.end());
  EXPECT_TRUE(fs::exists(dir_ + "/main.$$$"));
}

TEST_F(DriverStages, TopLevelLoopGoesOnAfterErrorsAndWarnings) {
  std::ofstream(source_) << "#device PIC18F452\nint a; int b;\nint c;\n";
  // A declaration handler that takes tokens up to ';' and reports a warning on the first.
  int calls = 0;
  // Returns after each declaration, so the source gives three calls: "int a;" and "int b;" share a
  // line, and "int c;" follows. Peeking for the end of the file ends the loop if a ';' is missing.
  compiler_.Units().external_declaration = [&](fe::CompileContext& ctx) -> uint8_t {
    ++calls;
    uint8_t code, status;
    uint32_t value;
    do fe::GetToken(ctx, code, value, status);
    while (code != kSemicolon && fe::PeekTokenKind(ctx) != fe::tk::kEndOfFile);
    return calls == 1 ? fe::ReportError(ctx, 134, fe::kAtErrorPosition) : fe::kNoError;
  };
  args_.error_style = 2 | fe::kStyleReportWarnings;
  CompileResults r = Run();
  // The warning did not end the compile: every declaration was compiled and the link ran.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(r.status, 169) << r.error_text;
  EXPECT_NE(stages_.find('A'), std::string::npos);
  // Code 134 passed to ReportError appears in the error file under the number 202.
  EXPECT_NE(Err().find("Warning 202"), std::string::npos) << Err();
}

TEST_F(DriverStages, CompilerDebugDirectiveModesAndTheFunctionTableDump) {
  std::ofstream(source_) << "#device PIC18F452\n#cdebug0\n#cdebug2\n#cdebug3\n#cdebug4\n#cdebug5\n#cdebug7\n#cdebug\n";
  std::string seen;
  DriverUnits& u = compiler_.Units();
  u.dump_identifier_table = [&](fe::CompileContext&, std::ostream& log) {
    seen += "ids ";
    log << "ids\r\n";
  };
  // The flag tells the two dumps apart: mode 3 arrives as an expression, mode 4 as a condition.
  // Nothing is written to the log here, so neither shows in its expected text.
  u.dump_expression = [&](fe::CompileContext&, std::ostream&, bool condition) {
    seen += condition ? "condition " : "expression ";
  };
  CompileResults r = Run();
  EXPECT_EQ(r.status, 169) << r.error_text;
  // Mode 2, 3, 4 (5 changes nothing); then the identifier table again when the log closes.
  EXPECT_EQ(seen, "ids expression condition ids ");
  // The function table dump F falls between E and G, before any code is placed.
  EXPECT_NE(stages_.find("EFG"), std::string::npos) << stages_;
  EXPECT_EQ(ReadFileBytes(dir_ + "/main.clog").value_or(""), "ids\r\nfunctions\r\nids\r\n");
}

// The label counter refuses from 0xFFEE whoever asks for a label: a compile whose counter
// starts a few labels short of that stops with 99 "Internal compiler limit reached" wherever
// they run out (a function's entry, a statement, a constant table, the start-up code, the
// placement), never with another error or a label at or past the limit.
TEST(LabelLimit, EveryUserOfTheCounterStopsWith99) {
  const std::string dir = test::MakeTempDir("driver_labels");
  const std::string source = dir + "/main.c";
  std::ofstream(source) << "#device PIC18F452\n"
                           "const int t[3] = {1, 2, 3};\n"
                           "int r;\n"
                           "int f(int a) {\n"
                           "   if (a)\n"
                           "      return t[a];\n"
                           "   return 0;\n"
                           "}\n"
                           "void main() {\n"
                           "   int i;\n"
                           "   for (i = 0; i < 3; i++)\n"
                           "      r += f(i);\n"
                           "   while (1)\n"
                           "      ;\n"
                           "}\n";
  int refused = 0;
  for (uint16_t headroom : {0, 1, 2, 3, 4, 6, 8, 11, 15, 20, 26, 33, 41, 50, 70, 100, 400}) {
    SCOPED_TRACE(headroom);
    // A new compiler for each headroom: the hook below wraps the one already set, so reusing the
    // object would stack one wrapper on another.
    Compiler compiler{JxhTraits()};
    // Right after compile set-up, which starts the counter at 1.
    DriverUnits& u = compiler.Units();
    // The init-capture copies the present hook before the assignment replaces it, and the new one
    // calls it first so the real reset still happens. With headroom 4 the loop then stops at
    // 0xFFEA, four short of the limit.
    u.reset_identifier_table = [reset = u.reset_identifier_table, headroom](fe::CompileContext& c) {
      reset(c);
      while (c.labels.Peek() < 0xFFEE - headroom) c.labels.NewLabel();
    };
    CompileArguments args;
    args.source_file = source;
    args.install_dir = std::string(JX_STAGE_DIR) + "/";
    args.error_style = 1;
    args.list_format = 255;
    args.option_bits = kOptNoProject;
    CompileResults r;
    compiler.Compile(args, r);
    // Checked for refused and successful compiles alike: a refused request must not push the
    // counter past the limit.
    EXPECT_LE(compiler.Context().labels.Peek(), 0xFFEE);
    if (r.status == 169) continue;
    ++refused;
    EXPECT_EQ(r.status, 99) << r.error_text;
    // rfind with position 0 can match only at the start, so this tests a prefix; what follows the
    // two spaces may differ with the place where the labels ran out.
    EXPECT_EQ(r.error_text.rfind("Internal compiler limit reached  ", 0), 0u) << r.error_text;
  }
  // The list has 17 headrooms. At least five must be refused, so the limit is really reached, and
  // at least one must succeed, so the program compiles when labels suffice.
  EXPECT_GE(refused, 5);
  EXPECT_LT(refused, 17);
}

}  // namespace
}  // namespace jx::driver
