// printf, fprintf and sprintf through a whole compile: each refusal with its status, and which
// number-output routines a program gets (one per kind and output routine, shared by every call
// that prints there).
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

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
      // Accepted: more arguments than conversions, %% and the function form.
      {"printf(\"%u\", a, b, w);", "ok"},
      {"printf(\"100%%\");", "ok"},
      {"printf(out, \"%lu %ld %lx %5.2f %e %c %s\", w, sw, d, f, f, a, buf);", "ok"},
      {"sprintf(buf, \"%d\", b);", "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(Compiled(c.body), c.status) << c.body;
}

TEST(PrintfCompile, PrintfNeedsAStreamButNotForAFunctionOrString) {
  EXPECT_EQ(Compiled("printf(\"x\");", false), "status 117");
  EXPECT_EQ(Compiled("printf(\"%u\", a);", false), "status 117");
  EXPECT_EQ(Compiled("printf(out, \"%u\", a);", false), "ok");
  EXPECT_EQ(Compiled("sprintf(buf, \"%u\", a);", false), "ok");
}

// The names of the generated printf routines in a symbol file.
std::set<std::string> PrintfRoutines(const std::string& sym) {
  std::set<std::string> names;
  std::istringstream in(sym);
  for (std::string line; std::getline(in, line);) {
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

}  // namespace
}  // namespace jx::builtins
