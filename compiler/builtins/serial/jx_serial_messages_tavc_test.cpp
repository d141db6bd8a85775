// What Tavc says about serial streams, on the three cores: after a #USE RS232 that fails, each
// later use of its stream says that the routine is missing in the words the user reads, with no
// internal name or number of the routine that was never made; and the variables the serial
// routines declare for themselves (RS232_ERRORS, MBUS_ERROR) draw no "never used" warning, while
// a variable of the program's own still does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "compiler/frontend/directives/jx_tavc_compile_testing.h"

namespace jx::builtins {
namespace {

using jx::fe::testing::CompileWithTavc;
using jx::fe::testing::TavcCompile;

struct Core {
  const char* tag;
  const char* family;
  const char* part;
  const char* uart_pins;      // the UART's pins, or the software pins of a part without one
  const char* software_pins;  // pins of no UART
};

const Core kCores[] = {
    {"18", "+FH", "18F452", "xmit=PIN_C6, rcv=PIN_C7", "xmit=PIN_B1, rcv=PIN_B2"},
    {"14", "+FM", "16F877A", "xmit=PIN_C6, rcv=PIN_C7", "xmit=PIN_B1, rcv=PIN_B2"},
    {"12", "+FB", "12F509", "xmit=PIN_B0, rcv=PIN_B1", "xmit=PIN_B2, rcv=PIN_B3"},
};

// The error ("*** ") and warning (">>> ") lines of a compile with every message (+EA).
std::vector<std::string> MessageLines(const TavcCompile& c) {
  std::vector<std::string> lines;
  for (std::string line : SplitLines(c.err)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.rfind("*** ", 0) == 0 || line.rfind(">>> ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

// A stream whose #USE RS232 failed (a baud rate the clock cannot make, on the UART's pins and
// on other pins): putc, fprintf, puts, printf and getc on it each say at most that the routine
// is missing, as "... (may be missing #USE RS232)  In call_1" and nothing after it.
TEST(SerialMessagesThroughTavc, AFailedStreamsCallsLeakNoInternalName) {
  for (const Core& k : kCores) {
    for (const bool uart : {true, false}) {
      const std::string name = std::string("failed") + k.tag + (uart ? "_uart" : "_software");
      SCOPED_TRACE(name);
      const TavcCompile c = CompileWithTavc(
          name, k.family,
          std::string("#include <") + k.part + ".h>\n"
              "#use delay(clock=4000000)\n"
              "#use rs232(baud=1000000, " + (uart ? k.uart_pins : k.software_pins) + ", stream=HW)\n"
              "void main() {\n"
              "   char c = 0;\n"
              "   putc(65, HW);\n"
              "   fprintf(HW, \"hi %u\", c);\n"
              "   c = getc(HW);\n"
              "   puts(\"x\", HW);\n"
              "   printf(\"x\");\n"
              "}\n",
          {"+EA"});
      EXPECT_EQ(c.exit_code, 1) << c.err;
      const std::vector<std::string> lines = MessageLines(c);
      ASSERT_FALSE(lines.empty()) << c.err;
      EXPECT_NE(lines[0].find("Line 3("), std::string::npos) << lines[0];
      EXPECT_NE(lines[0].find("Baud rate out of range"), std::string::npos) << lines[0];
      for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string said = "STDOUT not defined (may be missing #USE RS232)  In call_1";
        ASSERT_GE(line.size(), said.size()) << line;
        EXPECT_EQ(line.substr(line.size() - said.size()), said) << line;
      }
    }
  }
}

// Nine-bit software streams (LONG_DATA, with and without ERRORS), an MBUS5 stream and a stream
// whose program reads RS232_ERRORS: the only "never used" warning is the program's own unused
// variable, on every core.
TEST(SerialMessagesThroughTavc, TheRoutinesOwnVariablesDrawNoNeverUsedWarning) {
  struct Stream {
    const char* name;
    const char* options;
    const char* body;
  } streams[] = {
      {"long_data", "baud=9600, bits=9, long_data", "int16 w = 0x141; putc(w); w = getc();"},
      {"long_data_errors", "baud=9600, bits=9, long_data, errors", "int16 w = 0x141; putc(w);"},
      {"nine_bits", "baud=9600, bits=9", "putc(0x41);"},
      {"mbus", "baud=1200, mbus5", "putc(0x41);"},
      {"read_errors", "baud=9600, bits=9", "int8 e; putc(0x41); e = rs232_errors; putc(e);"},
  };
  for (const Core& k : kCores) {
    for (const Stream& s : streams) {
      const std::string name = std::string(s.name) + k.tag;
      SCOPED_TRACE(name);
      const TavcCompile c = CompileWithTavc(name, k.family,
                                            std::string("#include <") + k.part + ".h>\n"
                                                "#use delay(clock=4000000)\n"
                                                "#use rs232(" + s.options + ", " + k.software_pins + ")\n"
                                                "int8 never_read;\n"
                                                "void main() {\n   " + s.body + "\n   while (1) ;\n}\n",
                                            {"+EA"});
      EXPECT_EQ(c.exit_code, 0) << c.err;
      const std::vector<std::string> lines = MessageLines(c);
      int warnings = 0;
      for (const std::string& line : lines) {
        if (line.find("Variable never used") == std::string::npos) continue;
        ++warnings;
        EXPECT_NE(line.find("NEVER_READ"), std::string::npos) << line;
      }
      EXPECT_EQ(warnings, 1) << c.err;
    }
  }
}

}  // namespace
}  // namespace jx::builtins
