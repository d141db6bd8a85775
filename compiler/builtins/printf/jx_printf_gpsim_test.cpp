// printf, fprintf and sprintf as the hardware sees them: programs print tables of values through
// the hardware UART (gpsim logs every byte written to its transmit register), through a software
// stream (its pin's writes decoded as a receiver reads them) and with sprintf into a RAM buffer
// (every write to the buffer logged and replayed, row by row). Each row's
// text is the host's printf of the same value where C defines the same text; the rows where this
// compiler's printf differs from C say so and why. Float rows are checked against the host model
// of the float routine as well. Each table, optimizer level and core is a test case of its own.
#include <gtest/gtest.h>

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/builtins/printf/jx_printf_float_model.h"
#include "compiler/builtins/testing/jx_program_trace.h"
#include "compiler/builtins/testing/jx_uart_decoder.h"

namespace jx::builtins {
namespace {

using test::CompileProgram;
using test::RunGpsimScript;

struct Part {
  const char* header;
  const char* processor;
  const char* library;
  uint32_t txreg;
  uint32_t lat_b;  // the software stream's pin B1 is written here
};
const Part kPic18 = {"18F452", "p18f452", "jxh", 0xFAD, 0xF8A};
const Part kPic16 = {"16F877A", "p16f877a", "jxm", 0x19, 0x06};

// Where the program prints.
enum class Output { Hardware, Software, Sprintf };
constexpr int kBaud = 57600;
constexpr size_t kBuffer = 40;  // sprintf's buffer

// The host's printf.
std::string C(const char* format, ...) {
  char text[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// The compiler's layout of X: exponent byte, then sign and mantissa.
uint32_t Bits(float x) {
  const uint32_t ieee = std::bit_cast<uint32_t>(x);
  const uint32_t exponent = (ieee >> 23) & 0xFF, mantissa = ieee & 0x7FFFFF;
  return exponent | ((ieee >> 31) << 15) | (mantissa >> 16) << 8 |
         ((mantissa >> 8) & 0xFF) << 16 | (mantissa & 0xFF) << 24;
}

// One printed line. "@" in DECL and STATEMENT becomes a name of the row's own. The line the
// program prints is EXPECTED followed by a newline; WHY says how it differs from C, when it does.
struct Row {
  std::string decl;
  std::string statement;
  std::string expected;
  const char* why = "";
  // A float row: the value and format word the host model prints, for a second check.
  bool model = false;
  float value = 0;
  uint32_t word = 0;
  bool fixed = true;
  // The row prints through the stream only (no sprintf form).
  bool stream_only = false;
};

// printf(FORMAT "\n", v) with v of TYPE = INIT.
Row Print(const char* type, const char* init, const char* format, std::string expected,
          const char* why = "") {
  return {std::string(type) + " @ = " + init + ";",
          std::string("printf(\"") + format + "\\n\", @);", std::move(expected), why};
}

// A float row, also checked against the model with format word WORD.
Row Float(float value, const char* init, const char* format, uint32_t word, bool fixed,
          std::string expected, const char* why = "") {
  Row r = Print("float", init, format, std::move(expected), why);
  r.model = true;
  r.value = value;
  r.word = word;
  r.fixed = fixed;
  return r;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

struct Table {
  const char* name;
  std::vector<Row> rows;
};

std::vector<Table> Tables() {
  const char* u8 = "unsigned int8";
  const char* s8 = "signed int8";
  const char* u16 = "unsigned int16";
  const char* s16 = "signed int16";
  const char* u32 = "unsigned int32";
  const char* s32 = "signed int32";
  return {
      {"unsigned8",
       {Print(u8, "0", "%u", C("%u", 0)), Print(u8, "200", "%u", C("%u", 200)),
        Print(u8, "255", "%u", C("%u", 255)), Print(u8, "0", "%3u", C("%3u", 0)),
        Print(u8, "7", "%03u", C("%03u", 7)), Print(u8, "5", "%2u", C("%2u", 5)),
        Print(u8, "200", "%1u", C("%1u", 200)), Print(u8, "45", "%U", C("%u", 45)),
        Print(u8, "45", "<%4u>", C("<%4u>", 45)), Print(u8, "9", "%02u", C("%02u", 9)),
        Print(u8, "'A'", "%c", C("%c", 'A')), Print(u8, "'A'", "%3c", C("%3c", 'A'))}},
      {"signed8",
       {Print(s8, "5", "%d", C("%d", 5)), Print(s8, "-5", "%d", C("%d", -5)),
        Print(s8, "-123", "%d", C("%d", -123)), Print(s8, "-128", "%d", C("%d", -128)),
        Print(s8, "127", "%i", C("%i", 127)), Print(s8, "5", "%4d", C("%4d", 5)),
        Print(s8, "-5", "%4d", C("%4d", -5)), Print(s8, "5", "%03d", C("%03d", 5)),
        Print(s8, "-5", "%03d", C("%03d", -5)), Print(s8, "0", "%D", C("%d", 0)),
        Print(s8, "123", "%2d", "23", "the field truncates to its two places"),
        Print(s8, "-12", "%5d", C("%5d", -12))}},
      {"hex",
       {Print(u8, "0xAB", "%X", C("%X", 0xAB)), Print(u8, "0xAB", "%x", C("%x", 0xAB)),
        Print(u8, "0x0B", "%x", "0b", "a byte always prints two digits"),
        Print(u8, "0xAB", "%1x", "b", "width 1 prints the low digit only"),
        Print(u8, "5", "%02x", C("%02x", 5)),
        Print(u8, "5", "%2x", "05", "hexadecimal pads with '0', not blanks"),
        Print(u16, "0x1234", "%lx", C("%x", 0x1234)), Print(u16, "0xBEEF", "%lX", C("%X", 0xBEEF)),
        Print(u16, "0xAB", "%04lx", C("%04x", 0xAB)),
        Print(u16, "0xAB", "%lx", "00ab", "a Word always prints four digits"),
        Print(u16, "0x1234", "%3lx", "234", "the field keeps the low-order digits"),
        Print(u32, "0x12345678", "%lx", C("%lx", 0x12345678L)),
        Print(u32, "0xAB", "%lx", "000000ab", "a DWord always prints eight digits"),
        Print(u8, "0x3C", "%lx", C("%x", 0x3C))}},
      {"long16",
       {Print(u16, "65535", "%lu", C("%u", 65535)), Print(u16, "0", "%lu", C("%u", 0)),
        Print(u16, "1000", "%lu", C("%u", 1000)), Print(u16, "5", "%5lu", C("%5u", 5)),
        Print(u16, "5", "%05lu", C("%05u", 5)), Print(u16, "5", "%6lu", C("%6u", 5)),
        Print(u16, "12345", "%3lu", "345", "the field truncates to its three places"),
        Print(s16, "-5", "%ld", C("%d", -5)), Print(s16, "-5", "%6ld", C("%6d", -5)),
        Print(s16, "-5", "%06ld", C("%06d", -5)), Print(s16, "-32768", "%ld", C("%d", -32768)),
        Print(s16, "32767", "%Ld", C("%d", 32767)), Print(s16, "0", "%ld", C("%d", 0)),
        Print(s16, "-123", "%2ld", "-3", "the field truncates; the sign stays")}},
      {"long32",
       {Print(u32, "4294967295", "%lu", C("%lu", 4294967295UL)), Print(u32, "0", "%lu", "0"),
        Print(u32, "42", "%5lu", C("%5u", 42)), Print(u32, "42", "%05lu", C("%05u", 42)),
        Print(u32, "5", "%10lu", "0000000005", "ten places are always filled with '0'"),
        Print(u32, "12345", "%2lu", C("%2u", 12345)),
        Print(s32, "-5", "%ld", C("%d", -5)),
        Print(s32, "-5", "%5ld", "-    5", "the sign comes before the field's blanks"),
        Print(s32, "123456789", "%ld", C("%d", 123456789)),
        Print(s32, "-2147483647", "%ld", C("%d", -2147483647)),
        Print(s32, "-2147483648", "%ld", C("%ld", -2147483647L - 1)),
        Print(s32, "2147483647", "%ld", C("%d", 2147483647)),
        Print(s32, "100000", "%ld", C("%d", 100000))}},
      {"fixed",
       {Float(1.5f, "1.5", "%f", 262, true, C("%f", 1.5)),
        Float(3.25f, "3.25", "%f", 262, true, C("%f", 3.25)),
        Float(-3.25f, "-3.25", "%f", 262, true, C("%f", -3.25)),
        Float(10.0f, "10.0", "%4.2f", 258, true, C("%4.2f", 10.0)),
        Float(100.0f, "100.0", "%f", 262, true, C("%f", 100.0)),
        Float(0.5f, "0.5", "%04.2f", 386, true, C("%04.2f", 0.5)),
        Float(1.5f, "1.5", "%5.2f", 2 * 256 + 2, true, C("%5.2f", 1.5)),
        Float(123.456f, "123.456", "%f", 262, true, C("%f", double(123.456f))),
        Float(0.5f, "0.5", "%f", 262, true, " .500000", "the integer digit 0 is a blank"),
        Float(-0.5f, "-0.5", "%f", 262, true, "-.500000", "the sign takes the integer place"),
        Float(0.1f, "0.1", "%f", 262, true, " .100000", "the integer digit 0 is a blank"),
        Float(0.0f, "0.0", "%f", 262, true, " .000000", "the integer digit 0 is a blank"),
        Float(3.7f, "3.7", "%1.0f", 256, true, "3", "digits are cut off, not rounded"),
        Float(12.375f, "12.375", "%9.2f", 6 * 256 + 2, true, "    12.37",
              "digits are cut off, not rounded")}},
      {"exponent",
       {Float(1.5f, "1.5", "%e", 518, false, Upper(C("%e", 1.5))),
        Float(0.25f, "0.25", "%e", 518, false, Upper(C("%e", 0.25))),
        Float(3.0f, "3.0", "%e", 518, false, Upper(C("%e", 3.0))),
        Float(-1.5f, "-1.5", "%e", 518, false, Upper(C("%e", -1.5))),
        Float(1000.0f, "1000.0", "%1.3e", 515, false, Upper(C("%.3e", 1000.0))),
        Float(12345.0f, "12345.0", "%E", 518, false, Upper(C("%e", 12345.0))),
        Float(1e-5f, "0.00001", "%8.2e", 514, false, "9.99E-06",
              "digits are cut off, not rounded"),
        Float(0.0f, "0.0", "%e", 518, false, "0.000000E00", "zero has no exponent sign")}},
      // Values across the range, digit for digit as the host model computes them.
      {"model", [] {
         std::vector<Row> rows;
         const struct {
           const char* init;
           float value;
         } values[] = {{"1e-30", 1e-30f}, {"3.4e38", 3.4e38f}, {"123456.7", 123456.7f},
                       {"0.001234", 0.001234f}, {"9.999999", 9.999999f}, {"1e10", 1e10f},
                       {"-0.007", -0.007f}, {"65536.0", 65536.0f}, {"0.3333333", 0.3333333f},
                       {"3.1415927", 3.1415927f}, {"-99.99", -99.99f}, {"1.0", 1.0f}};
         for (const auto& v : values) {
           rows.push_back(Float(v.value, v.init, "%e", 518, false,
                                printf_model::PrintFloat(Bits(v.value), 518, false)));
           if (v.value < 1e9f)
             rows.push_back(Float(v.value, v.init, "%12.3f", 8 * 256 + 3, true,
                                  printf_model::PrintFloat(Bits(v.value), 8 * 256 + 3, true)));
         }
         return rows;
       }()},
      {"text",
       {{"", "printf(\"abc\\n\");", "abc"},
        {"", "printf(\"a----b\\n\");", "a----b"},
        {"", "printf(\"x\" \"" + std::string(300, '=') + "\" \"y\\n\");",
         "x" + std::string(300, '=') + "y", "", false, 0, 0, true, true},
        {"", "printf(\"100%%\\n\");", "100%"},
        {"", "printf(\"%s\\n\", \"const\");", "const"},
        {"", "printf(\"<%s>\\n\", \"\");", "<>"},
        {"", "printf(\"<%5s>\\n\", \"ab\");", "<ab>", "the width of %s is not used"},
        {"char @[8] = \"ram\";", "printf(\"%s!\\n\", @);", "ram!"},
        {"char @[8] = \"5%u\";", "printf(@); printf(\"\\n\");", "5%u",
         "a format in RAM is printed as it stands", false, 0, 0, true, true},
        {"char @[8] = \"7%u\\n\";", "printf(@);", "7%u", "a format in RAM is printed as it stands"},
        {"unsigned int8 @a = 7; signed int16 @b = -300; char @s[16];",
         "sprintf(@s, \"v=%u;%ld\", @a, @b); printf(\"%s\\n\", @s);", C("v=%u;%d", 7, -300)},
        {"char @[4] = {9, 9, 9, 9};",
         "sprintf(@, \"ab\"); printf(\"%x%x%x%x\\n\", @[0], @[1], @[2], @[3]);", "61620009"},
        {"unsigned int8 @ = 42;", "printf(echo, \"[%u]\\n\", @);", "[42]", "", false, 0, 0, true,
         true},
        {"", "echo(\"fn\\n\");", "fn", "", false, 0, 0, true, true}}},
  };
}

struct Setting {
  Table table;
  int opt;
  Part part = kPic18;
  Output output = Output::Hardware;
};

const char* OutputName(Output o) {
  return o == Output::Hardware ? "" : o == Output::Software ? "_software" : "_sprintf";
}

void PrintTo(const Setting& s, std::ostream* os) {
  *os << s.table.name << " opt " << s.opt << " " << s.part.header << OutputName(s.output);
}

// The rows a setting prints: sprintf leaves out the rows that only print through the stream.
std::vector<Row> RowsOf(const Setting& s) {
  std::vector<Row> rows;
  for (const Row& r : s.table.rows)
    if (s.output != Output::Sprintf || !r.stream_only) rows.push_back(r);
  return rows;
}

// STATEMENT with its first printf call (not the "printf" inside "sprintf") made a sprintf into
// the buffer.
std::string IntoBuffer(std::string statement) {
  for (size_t at = statement.find("printf("); at != std::string::npos;
       at = statement.find("printf(", at + 1)) {
    if (at == 0 || statement[at - 1] == ' ' || statement[at - 1] == ';') {
      statement.replace(at, 7, "sprintf(buf, ");
      return statement;
    }
  }
  ADD_FAILURE() << "no printf in " << statement;
  return statement;
}

std::string Program(const Setting& s) {
  const std::vector<Row> rows = RowsOf(s);
  std::ostringstream decls, body;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string name = "v" + std::to_string(i);
    auto named = [&name](std::string text) {
      for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at))
        text.replace(at, 1, name);
      return text;
    };
    decls << named(rows[i].decl) << "\n";
    if (s.output == Output::Sprintf)
      body << "   " << named(IntoBuffer(rows[i].statement)) << " row = " << i + 1 << ";\n";
    else
      body << "   " << named(rows[i].statement) << "\n";
  }
  std::ostringstream p;
  p << "#include <" << s.part.header << ".h>\n#fuses HS,NOWDT,NOLVP\n"
    << "#use delay(clock=20000000)\n#use rs232(baud=" << kBaud
    << (s.output == Output::Software ? ",xmit=PIN_B1,rcv=PIN_B0" : ",xmit=PIN_C6,rcv=PIN_C7")
    << ")\n#opt " << s.opt << "\nunsigned int8 mark, row;\nchar buf[" << kBuffer << "];\n"
    << decls.str() << "void echo(char c) { putchar(c); }\n"
    << "void main() {\n"
    << body.str() << "   mark = 2;\n   while (1) ;\n}\n";
  return p.str();
}

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", v);
  return text;
}

// The lines of TEXT, each without its newline.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The buffer's text after each row, replayed from the logged writes to the buffer (from BUF)
// and to ROW. A row's text runs from the buffer's start to its first 0; sprintf must have
// written that 0 in the row, and nothing behind it.
std::vector<std::string> BufferTexts(const std::vector<test::RegisterWrite>& writes, uint32_t buf,
                                     uint32_t row) {
  std::vector<std::string> texts;
  std::string image(kBuffer, '\xFF');
  std::vector<bool> written(kBuffer, false);
  for (const test::RegisterWrite& w : writes) {
    if (w.address >= buf && w.address < buf + kBuffer) {
      image[w.address - buf] = static_cast<char>(w.value);
      written[w.address - buf] = true;
    } else if (w.address == row) {
      const size_t end = image.find('\0');
      std::string text = end == std::string::npos ? "<no terminator>" : image.substr(0, end);
      if (end != std::string::npos) {
        if (!written[end]) text += "<terminator not written>";
        for (size_t i = end + 1; i < kBuffer; ++i)
          if (written[i]) text += "<written behind the terminator>";
      }
      texts.push_back(text);
      written.assign(kBuffer, false);
    }
  }
  return texts;
}

class PrintfInGpsim : public ::testing::TestWithParam<Setting> {};

TEST_P(PrintfInGpsim, EachRowPrintsItsText) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  const Setting& s = GetParam();
  const std::vector<Row> rows = RowsOf(s);
  const std::string source = Program(s);
  const test::CompiledProgram p = CompileProgram(source, s.part.library);
  ASSERT_TRUE(p.ok) << p.error << "\n" << source;
  const int mark = test::RamAddress(p.sym, "MARK");
  const int row = test::RamAddress(p.sym, "ROW");
  const int buf = test::RamAddress(p.sym, "BUF");
  ASSERT_GE(mark, 0);
  ASSERT_GE(row, 0);
  ASSERT_GE(buf, 0);
  std::vector<std::string> commands = {"frequency 20000000", "break w " + Hex(mark)};
  if (s.output == Output::Hardware) commands.push_back("log w " + Hex(s.part.txreg));
  if (s.output == Output::Software) commands.push_back("log w " + Hex(s.part.lat_b));
  if (s.output == Output::Sprintf) {
    commands.push_back("log w " + Hex(row));
    for (size_t i = 0; i < kBuffer; ++i) commands.push_back("log w " + Hex(buf + i));
  }
  commands.push_back("run");
  commands.push_back("reg(" + Hex(mark) + ")");
  const test::GpsimTrace t = RunGpsimScript(s.part.processor, p.hex, commands);
  ASSERT_TRUE(t.ok) << t.error;
  ASSERT_NE(t.console.find("= $02"), std::string::npos) << "the program did not finish";

  const std::vector<test::RegisterWrite> writes = test::LoggedWrites(t.log);
  std::vector<std::string> lines;
  if (s.output == Output::Sprintf) {
    for (const std::string& text : BufferTexts(writes, buf, row)) {
      // Each row's format ends in a newline.
      EXPECT_TRUE(!text.empty() && text.back() == '\n') << text;
      lines.push_back(text.empty() ? text : text.substr(0, text.size() - 1));
    }
  } else {
    std::string sent;
    if (s.output == Output::Hardware) {
      for (const test::RegisterWrite& w : writes)
        if (w.address == s.part.txreg) sent.push_back(static_cast<char>(w.value));
    } else {
      test::UartFrameFormat f;
      f.cycles_per_bit = 20000000 / 4.0 / kBaud;
      for (const test::DecodedFrame& frame :
           test::DecodeUart(test::LineLevels(writes, s.part.lat_b, 0, 1), f)) {
        EXPECT_TRUE(frame.stop_ok) << "frame at cycle " << frame.start;
        sent.push_back(static_cast<char>(frame.value));
      }
    }
    lines = Lines(sent);
  }
  ASSERT_EQ(lines.size(), rows.size()) << ::testing::PrintToString(lines);
  for (size_t i = 0; i < lines.size(); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.statement + (*r.why ? std::string(" (") + r.why + ")" : ""));
    EXPECT_EQ(lines[i], r.expected);
    if (r.model) {
      EXPECT_EQ(lines[i], printf_model::PrintFloat(Bits(r.value), r.word, r.fixed));
    }
  }
}

std::vector<Setting> Settings() {
  std::vector<Setting> all;
  for (const Table& t : Tables()) {
    for (int opt : {0, 9}) all.push_back({t, opt});
    // The 14-bit build makes the same routines with its own registers.
    all.push_back({t, 9, kPic16});
    // A software stream and sprintf get routines of their own.
    for (const Part& part : {kPic18, kPic16}) {
      all.push_back({t, 9, part, Output::Software});
      all.push_back({t, 9, part, Output::Sprintf});
    }
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Tables, PrintfInGpsim, ::testing::ValuesIn(Settings()),
                         [](const ::testing::TestParamInfo<Setting>& i) {
                           return std::string(i.param.table.name) + "_opt" +
                                  std::to_string(i.param.opt) +
                                  (i.param.part.library == kPic18.library ? "" : "_pic16") +
                                  OutputName(i.param.output);
                         });

// fprintf selects the stream printf then prints to, and each stream gets routines of its own:
// the hardware UART's bytes from its transmit register, the software stream's decoded from
// the pin.
TEST(PrintfStreams, FprintfSelectsTheStreamOfLaterPrintfCalls) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  const std::string source =
      "#include <18F452.h>\n#fuses HS,NOWDT,NOLVP\n#use delay(clock=20000000)\n"
      "#use rs232(baud=57600,xmit=PIN_C6,rcv=PIN_C7,stream=HW)\n"
      "#use rs232(baud=9600,xmit=PIN_B1,rcv=PIN_B0,stream=SW)\n"
      "unsigned int8 mark, n = 5;\n"
      "void main() {\n"
      "   printf(\"a\");\n"              // the last declared stream
      "   fprintf(HW, \"b%u\", n);\n"
      "   printf(\"c%u\", n + 1);\n"     // HW still
      "   fprintf(SW, \"d%u\", n + 2);\n"
      "   printf(\"e\");\n"
      "   mark = 2;\n   while (1) ;\n}\n";
  const test::CompiledProgram p = CompileProgram(source);
  ASSERT_TRUE(p.ok) << p.error;
  const int mark = test::RamAddress(p.sym, "MARK");
  ASSERT_GE(mark, 0);
  const test::GpsimTrace t = RunGpsimScript(
      "p18f452", p.hex,
      {"frequency 20000000", "break w " + Hex(mark), "log w 0xFAD", "log w 0xF8A", "run",
       "reg(" + Hex(mark) + ")"});
  ASSERT_TRUE(t.ok) << t.error;
  ASSERT_NE(t.console.find("= $02"), std::string::npos) << "the program did not finish";
  const std::vector<test::RegisterWrite> writes = test::LoggedWrites(t.log);
  std::string hardware, software;
  for (const test::RegisterWrite& w : writes)
    if (w.address == 0xFAD) hardware.push_back(static_cast<char>(w.value));
  test::UartFrameFormat f;
  f.cycles_per_bit = 20000000 / 4.0 / 9600;
  for (const test::DecodedFrame& frame : test::DecodeUart(test::LineLevels(writes, 0xF8A, 0, 1), f))
    software.push_back(static_cast<char>(frame.value));
  EXPECT_EQ(hardware, "b5c6");
  EXPECT_EQ(software, "ad7e");
}

// The 14-bit signed word routine with its RAM in banks 2 and 3 (2-byte pointers, banks 0 and 1
// filled first): the pointer register's bank bit survives each character's output routine.
TEST(PrintfBanks, SignedWordRoutineInTheUpperBanksOfA14BitPart) {
  if (!jx::test::GpsimAvailable()) GTEST_SKIP() << "no gpsim";
  for (int opt : {0, 9}) {
    SCOPED_TRACE("opt " + std::to_string(opt));
    const std::string source =
        "#include <16F877A.h>\n#device *=16\n#fuses HS,NOWDT,NOLVP\n#use delay(clock=20000000)\n"
        "#opt " + std::to_string(opt) + "\n"
        "unsigned int8 mark, n;\nchar buf[12];\n"
        "unsigned int8 f0[70], f1[80], f2[70];\n"
        "void put(char c) { buf[n++] = c; }\n"
        "void main() {\n"
        "   signed int16 v = -45;\n"
        "   n = 0;\n   f0[1] = 1; f1[1] = 1; f2[1] = 1;\n"
        "   printf(put, \"%5ld|%ld\", v, 12345);\n"
        "   buf[n] = 0;\n"
        "   mark = 2;\n   while (1) ;\n}\n";
    const test::CompiledProgram p = CompileProgram(source, "jxm");
    ASSERT_TRUE(p.ok) << p.error;
    const int mark = test::RamAddress(p.sym, "MARK");
    const int buf = test::RamAddress(p.sym, "BUF");
    ASSERT_GE(mark, 0);
    ASSERT_GE(buf, 0);
    ASSERT_NE(p.sym.find("PRINTF_LD_"), std::string::npos) << p.sym;
    std::vector<std::string> commands = {"frequency 20000000", "break w " + Hex(mark), "run"};
    for (size_t i = 0; i < 11; ++i) commands.push_back("reg(" + Hex(buf + static_cast<uint32_t>(i)) + ")");
    const test::GpsimTrace t = RunGpsimScript("p16f877a", p.hex, commands);
    ASSERT_TRUE(t.ok) << t.error;
    std::string text;
    for (size_t at = t.console.find("] = $"); at != std::string::npos; at = t.console.find("] = $", at + 1))
      text.push_back(static_cast<char>(std::stoi(t.console.substr(at + 5, 2), nullptr, 16)));
    EXPECT_EQ(text, std::string("  -45|12345") ) << p.sym;
  }
}

}  // namespace
}  // namespace jx::builtins
