// printf, fprintf and sprintf through a whole compile: each refusal with its status, and which
// number-output routines a program gets (one per kind and output routine, shared by every call
// that prints there).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/builtins/testing/jx_program_trace.h"

namespace jx::builtins {
namespace {

using test::CompileProgram;

const char* const kHead =
    "#include <18F452.h>\n#fuses HS,NOWDT,NOLVP\n#use delay(clock=20000000)\n";
const char* const kStream = "#use rs232(baud=9600,xmit=PIN_C6,rcv=PIN_C7)\n";
const char* const kVariables =
    "unsigned int8 a = 1; signed int8 b = 2; unsigned int16 w = 3; signed int16 sw = 4;\n"
    "unsigned int32 d = 5; float f = 6.0; char buf[16];\n"
    "void out(char c) { buf[0] = c; }\n";

std::string Hex(uint32_t value) {
  std::ostringstream text;
  text << "0x" << std::hex << value;
  return text.str();
}

std::string Program(const std::string& body, bool stream = true) {
  return std::string(kHead) + (stream ? kStream : "") + kVariables + "void main() {\n   " +
         body + "\n}\n";
}

// "ok", or the status of the failed compile.
std::string Compiled(const std::string& body, bool stream = true) {
  const test::CompiledProgram p = CompileProgram(Program(body, stream));
  if (p.ok) return "ok";
  return p.error.substr(0, p.error.find(':'));
}

TEST(PrintfCompile, BadFormatsAndArgumentsAreRefused) {
  struct Case {
    const char* body;
    const char* status;
  };
  const Case cases[] = {
      {"printf(\"%u\", w);", "status 100"},           // a Word needs %lu
      {"printf(\"%lu\", sw);", "status 100"},         // signed: %ld
      {"printf(\"%d\", w);", "status 100"},
      {"printf(\"%ld\", a);", "status 100"},
      {"printf(\"%f\", a);", "status 100"},
      {"printf(\"%e\", w);", "status 100"},
      {"printf(\"%q\", a);", "status 101"},
      {"printf(\"%\", a);", "status 101"},           // the terminator as conversion letter
      {"printf(\"%.2f\", f);", "status 101"},        // precision only after a width digit
      {"printf(\"%llu\", d);", "status 101"},
      {"printf(\"%-5u\", a);", "status 101"},      // no left alignment: '-' is no conversion
      {"printf(\"%5.2.1f\", f);", "status 101"},   // one precision digit
      {"printf(\"%123u\", a);", "status 101"},     // two width digits
      {"printf(\"%\");", "status 102"},
      {"printf(\"%u %u\", a);", "status 102"},
      {"fprintf(2, \"x\");", "status 115"},          // one stream declared
      {"fprintf(a, \"x\");", "status 115"},
      {"sprintf(\"abc\", \"x\");", "status 78"},
      {"printf(\"%s\", 5);", "status 41"},
      // A string where a character or a number is printed.
      {"printf(\"%c\", \"x\");", "status 100"},
      {"printf(\"%u\", \"x\");", "status 100"},
      {"printf(\"%lx\", \"x\");", "status 100"},
      {"printf(\"%ld\", \"x\");", "status 100"},
      {"sprintf(buf, \"%x\", \"x\");", "status 100"},
      // Accepted: more arguments than conversions, %% and the function form.
      {"printf(\"%u\", a, b, w);", "ok"},
      {"printf(\"100%%\");", "ok"},
      {"printf(out, \"%lu %ld %lx %5.2f %e %c %s\", w, sw, d, f, f, a, buf);", "ok"},
      {"sprintf(buf, \"%d\", b);", "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(Compiled(c.body), c.status) << c.body;
}

// The same refusal where the characters go to a software stream's routine, on each core.
TEST(PrintfCompile, AStringWhereAValueIsPrintedIsRefusedOnASoftwareStream) {
  struct Chip {
    const char* head;
    const char* library;
  };
  const Chip chips[] = {
      {"#include <18F452.h>\n#use delay(clock=4000000)\n", "jxh"},
      {"#include <16F877A.h>\n#use delay(clock=4000000)\n", "jxm"},
      {"#include <16F505.h>\n#use delay(clock=4000000)\n", "jxb"},
  };
  for (const Chip& part : chips) {
    for (const char* conversion : {"%c", "%u", "%x", "%d", "%lu", "%f"}) {
      const std::string source = std::string(part.head) +
                                 "#use rs232(baud=9600, xmit=PIN_B1, rcv=PIN_B2)\n"
                                 "void main() {\n   printf(\"" + conversion + "\", \"x\");\n}\n";
      const test::CompiledProgram p = CompileProgram(source, part.library);
      EXPECT_EQ(p.error.substr(0, p.error.find(':')), "status 100") << part.library << " " << conversion
                                                                     << ": " << p.error;
    }
  }
}

TEST(PrintfCompile, PrintfNeedsAStreamButNotForAFunctionOrString) {
  EXPECT_EQ(Compiled("printf(\"x\");", false), "status 117");
  EXPECT_EQ(Compiled("printf(\"%u\", a);", false), "status 117");
  EXPECT_EQ(Compiled("printf(out, \"%u\", a);", false), "ok");
  EXPECT_EQ(Compiled("sprintf(buf, \"%u\", a);", false), "ok");
}

// The names of the generated printf routines in a symbol file (its RAM section and its
// function addresses).
std::set<std::string> PrintfRoutines(const std::string& sym) {
  std::set<std::string> names;
  std::istringstream in(sym);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t at = line.find("@PRINTF_");
    if (at == std::string::npos) continue;
    names.insert(line.substr(at, line.find('.', at) - at));
  }
  return names;
}

TEST(PrintfCompile, EachOutputRoutineGetsOneCopyOfEachRoutine) {
  // Calls printing to one stream share their routines.
  test::CompiledProgram p = CompileProgram(
      Program("printf(\"%u %u\", a, a); printf(\"%u %lu\", a, w); printf(\"%lu\", w);"));
  ASSERT_TRUE(p.ok) << p.error;
  std::set<std::string> names = PrintfRoutines(p.sym);
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(names.count("@PRINTF_U_9600_31766_31767"), 1u);

  // A function gets its own copy, keyed by its name id.
  p = CompileProgram(Program("printf(\"%u\", a); printf(out, \"%u\", a); printf(out, \"%u\", a);"));
  ASSERT_TRUE(p.ok) << p.error;
  names = PrintfRoutines(p.sym);
  ASSERT_EQ(names.size(), 2u);
  for (const std::string& n : names) EXPECT_EQ(n.rfind("@PRINTF_U_", 0), 0u) << n;

  // Two streams on the same pins at the same rate but with other framing must not share
  // routines that call one stream's transmit routine.
  p = CompileProgram(std::string(kHead) +
                     "#use rs232(baud=9600,xmit=PIN_B1,rcv=PIN_B0,stream=P)\n"
                     "#use rs232(baud=9600,xmit=PIN_B1,rcv=PIN_B0,parity=E,stream=Q)\n" +
                     kVariables +
                     "void main() {\n   fprintf(P, \"%u\", a);\n   fprintf(Q, \"%u\", a);\n"
                     "   fprintf(P, \"%u\", a);\n}\n");
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(PrintfRoutines(p.sym).size(), 2u);
}

// Compiles SOURCE as "<DIR>/prog.c" with the staged Tavc for the core OPTION chooses (+FH, +FM,
// +FB), every error reported (+EA); a compile that runs longer than 30 seconds is stopped.
ProcessResult CompileWithTavc(const std::string& option, const std::string& source,
                              const std::string& dir) {
  std::ofstream(dir + "/prog.c", std::ios::binary) << source;
  ProcessOptions options;
  options.working_dir = dir;
  options.stdout_file = dir + "/tavc.txt";
  options.stderr_file = "&1";
  options.time_limit = std::chrono::seconds(30);
  return RunProcess({std::string(JX_STAGE_DIR) + "/tavc/tavc", option, "+EA", "prog.c"}, options);
}

// Every way a format can end: at the terminator after text, after a run of one character, in
// the middle of a conversion item, or at once (the empty format). The compile of each core
// finishes in a few seconds, and exactly the unfinished items are refused.
TEST(PrintfCompile, EveryEndOfAFormatFinishesCompiling) {
  struct Ending {
    const char* format;
    bool refused;
  };
  const Ending endings[] = {
      {"", false},     {"x", false},     {"xxxx", false},  {"%%", false},
      {"%u", false},   {"%u\xff\xff\xff", false},
      {"%", true},     {"%0", true},     {"%5", true},     {"%5.", true},
      {"%5.2", true},  {"%l", true},     {"%05l", true},
  };
  struct Core {
    const char* option;
    const char* head;
  };
  const Core cores[] = {
      {"+FH", "#include <18F452.h>\n#fuses HS,NOWDT,NOLVP\n"},
      {"+FM", "#include <16F877A.h>\n#fuses HS,NOWDT,NOLVP\n"},
      {"+FB", "#include <16F505.h>\n#fuses INTRC_IO,NOWDT\n"},
  };
  for (const Core& core : cores) {
    SCOPED_TRACE(core.option);
    // One call a line, so that each refusal names its own line.
    std::ostringstream source;
    source << core.head << "#use delay(clock=4000000)\n#use rs232(baud=9600,xmit=PIN_B1,rcv=PIN_B0)\n"
           << "unsigned int8 a = 1;\nchar buffer[8];\nvoid main() {\n";
    int line = 7;
    std::map<int, std::string> refused;  // line -> format
    for (const Ending& e : endings) {
      std::string literal;
      for (const char* c = e.format; *c != 0; ++c)
        literal += static_cast<unsigned char>(*c) == 0xFF ? std::string("\\xff") : std::string(1, *c);
      for (const char* call : {"printf(\"", "sprintf(buffer, \""}) {
        source << "   " << call << literal << "\", a);\n";
        ++line;
        if (e.refused) refused[line] = call + literal;
      }
    }
    source << "}\n";
    const std::string dir = jx::test::MakeTempDir("printf_endings");
    const ProcessResult run = CompileWithTavc(core.option, source.str(), dir);
    ASSERT_TRUE(run.started) << run.error;
    ASSERT_FALSE(run.timed_out) << "the compile did not finish\n" << source.str();
    // Every error: "*** Error 115 "<file>" Line 9(15,16): Printf format (%) invalid".
    const std::string err = jx::test::ReadText(dir + "/prog.err");
    static const std::regex row(R"(\*\*\* Error \d+ "[^"]*" Line (\d+)\(\d+,\d+\): ([^\r\n]*))");
    std::map<int, std::string> reported;
    for (std::sregex_iterator it(err.begin(), err.end(), row), end; it != end; ++it)
      reported[std::stoi((*it)[1].str())] = (*it)[2].str();
    for (const auto& [refused_line, call] : refused) {
      ASSERT_EQ(reported.count(refused_line), 1u) << call << "\n" << err;
      EXPECT_EQ(reported[refused_line].rfind("Printf format (%) invalid", 0), 0u) << call;
    }
    EXPECT_EQ(reported.size(), refused.size()) << err;
  }
}

// sprintf into buffers whose bytes were set beforehand, run in gpsim: an output that prints
// nothing still leaves an empty text, and a run of 0xFF characters keeps its length.
TEST(PrintfCompile, SprintfOfNothingLeavesAnEmptyText) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  struct Target {
    const char* header;
    const char* option;
    const char* processor;
  };
  for (const Target& part : {Target{"#include <18F452.h>\n#fuses HS,NOWDT,NOLVP\n", "+FH", "p18f452"},
                             Target{"#include <16F877A.h>\n#fuses HS,NOWDT,NOLVP\n", "+FM", "p16f877a"}}) {
    SCOPED_TRACE(part.processor);
    const std::string source = std::string(part.header) +
                               "unsigned int8 a = 1;\n"
                               "char none[4] = \"xyz\", empty[4] = \"xyz\", run[8] = \"zzzzzzz\";\n"
                               "char ff[8] = \"zzzzzzz\", nothing[1] = \"\";\n"
                               "unsigned int8 done;\n"
                               "void main() {\n"
                               "   sprintf(none, \"\");\n"
                               "   sprintf(empty, \"%s\", nothing);\n"
                               "   sprintf(run, \"aaaa\");\n"
                               "   sprintf(ff, \"%u\\xff\\xff\\xff\", a);\n"
                               "   done = 1;\n"
                               "   while (1) ;\n"
                               "}\n";
    const std::string dir = jx::test::MakeTempDir("printf_nothing");
    const ProcessResult run = CompileWithTavc(part.option, source, dir);
    ASSERT_TRUE(run.started && !run.timed_out && run.exit_code == 0)
        << run.error << jx::test::ReadText(dir + "/prog.err");
    const std::string sym = jx::test::ReadText(dir + "/prog.sym");
    const std::map<std::string, std::vector<uint8_t>> expected = {
        {"NONE", {0, 'y', 'z', 0}},
        {"EMPTY", {0, 'y', 'z', 0}},
        {"RUN", {'a', 'a', 'a', 'a', 0, 'z', 'z', 0}},
        {"FF", {'1', 0xFF, 0xFF, 0xFF, 0, 'z', 'z', 0}},
    };
    const int done = test::RamAddress(sym, "DONE");
    ASSERT_GE(done, 0) << sym;
    std::vector<std::string> script = {"break w " + Hex(static_cast<uint32_t>(done)), "run"};
    std::vector<uint32_t> addresses;
    for (const auto& [name, bytes] : expected) {
      const int at = test::RamAddress(sym, name);
      ASSERT_GE(at, 0) << name << "\n" << sym;
      for (size_t k = 0; k < bytes.size(); ++k) {
        addresses.push_back(static_cast<uint32_t>(at + k));
        script.push_back("reg(" + Hex(static_cast<uint32_t>(at + k)) + ")");
      }
    }
    const test::GpsimTrace t = test::RunGpsimScript(part.processor, dir + "/prog.hex", script);
    ASSERT_TRUE(t.ok) << t.error;
    const std::vector<uint8_t> ram = test::RegisterReads(t.console, addresses);
    size_t k = 0;
    for (const auto& [name, bytes] : expected) {
      const std::vector<uint8_t> got(ram.begin() + static_cast<long>(k),
                                     ram.begin() + static_cast<long>(k + bytes.size()));
      EXPECT_EQ(got, bytes) << name;
      k += bytes.size();
    }
  }
}

}  // namespace
}  // namespace jx::builtins
