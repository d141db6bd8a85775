// Serial streams as the hardware sees them, in gpsim: the bytes a hardware UART program writes
// (putchar and putc) to TXREG, the pin edges of a software stream decoded by a receiver sampling
// at the nominal bit times (each edge within 3 % of its bit boundary), and characters sent to
// the program by gpsim's USART module, read with getc and gets and sent back. Every stream kind
// and optimizer level is a test case of its own. The serial built-ins compile for every stream,
// and a stream's default pins must be pins of the part.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/builtins/testing/jx_program_trace.h"
#include "compiler/builtins/testing/jx_uart_decoder.h"

namespace jx::builtins {
namespace {

using test::CompileProgram;
using test::RunGpsimScript;

// The part a stream runs on: its header, gpsim's processor, the compiler library, and the
// registers the test watches (the 14-bit core drives its pins through the port register).
struct Chip {
  const char* header;
  const char* processor;
  const char* library;
  uint32_t lat_b, tris_b, txreg;  // tris_b 0: written by the TRIS instruction, not logged
  const char* fuses = "HS,NOWDT,NOLVP";
};
const Chip kPic18 = {"18F452", "p18f452", "jxh", 0xF8A, 0xF93, 0xFAD};
const Chip kPic16 = {"16F877A", "p16f877a", "jxm", 0x06, 0x86, 0x19};
// 8-bit pointers: the buffers lie beyond the first 32 addresses.
const Chip kPic12 = {"16F505", "p16f505", "jxb", 0x06, 0, 0, "HS,NOWDT\n#device *=8"};

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", v);
  return text;
}

struct Stream {
  const char* name;
  uint32_t clock;
  uint32_t baud;
  const char* options;  // more #USE RS232 options
  bool hardware;
  int data_bits = 8;
  char parity = 'N';
  bool inverted = false;
  bool float_high = false;
  bool receives = true;  // gpsim's USART module sends this stream text to read
};

struct Setting {
  Stream stream;
  int opt;
  Chip part = kPic18;
};

// The text the program sends first; then it reads a line and sends it back, then one byte.
const std::string kSent = "Hi!\r\n";
const std::vector<uint8_t> kBytes = {0x00, 0xFF, 0x55, 0x80};
const std::string kReceived = "ab9\r";
// A line longer than the 4-byte array it is read into: the array keeps "ove" and its 0.
const std::string kTooLong = "overflowing\r";

std::string Program(const Setting& s) {
  std::ostringstream p;
  p << "#include <" << s.part.header << ".h>\n#fuses " << s.part.fuses << "\n#use delay(clock=" << s.stream.clock << ")\n"
    << "#use rs232(baud=" << s.stream.baud
    << (s.stream.hardware ? ",xmit=PIN_C6,rcv=PIN_C7" : ",xmit=PIN_B1,rcv=PIN_B0")
    << s.stream.options << ")\n#opt " << s.opt << "\n"
    << "char buf[12];\nchar small[4];\nunsigned int8 guard = 0x5A;\nunsigned int8 mark, got;\n"
    << "void main() {\n"
    << "   puts(\"Hi!\");\n";
  // putc is putchar under another name, as getc is getch.
  for (size_t k = 0; k < kBytes.size(); ++k) p << (k % 2 ? "   putc(" : "   putchar(") << int(kBytes[k]) << ");\n";
  if (s.stream.receives) {
    p << "   mark = 1;\n"
         "   got = getc();\n"
         "   gets(buf);\n"
         "   gets(small);\n"
         "   putchar(got);\n"
         "   puts(buf);\n";
  }
  p << "   mark = 2;\n   while (1) ;\n}\n";
  return p.str();
}

class SerialInGpsim : public ::testing::TestWithParam<Setting> {};

TEST_P(SerialInGpsim, TheLineCarriesTheText) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  const Setting s = GetParam();
  const Stream& st = s.stream;
  const std::string source = Program(s);
  const test::CompiledProgram p = CompileProgram(source, s.part.library);
  ASSERT_TRUE(p.ok) << p.error << "\n" << source;
  const int mark = test::RamAddress(p.sym, "MARK");
  ASSERT_GE(mark, 0);

  std::vector<std::string> script = {"frequency " + std::to_string(st.clock),
                                     "break w " + Hex(mark)};
  if (st.float_high)
    script.insert(script.end(), {"module lib libgpsim_modules", "module load pullup PU1",
                                 "node nb1", "attach nb1 portb1 PU1.pin"});
  if (st.hardware) {
    script.push_back("log w " + Hex(s.part.txreg));
  } else {
    script.push_back("log w " + Hex(s.part.lat_b));
    if (s.part.tris_b != 0) script.push_back("log w " + Hex(s.part.tris_b));
  }
  if (st.receives) {
    script.insert(script.end(), {"module lib libgpsim_modules", "module load usart U1",
                                 "U1.txbaud = " + std::to_string(st.baud), "node nrx",
                                 std::string("attach nrx ") + (st.hardware ? "portc7" : "portb0") +
                                     " U1.TXPIN"});
    script.push_back("run");  // to mark = 1: the program waits for text
    for (char c : kReceived.substr(0, 1) + kReceived + kTooLong)
      script.push_back("U1.tx = " + Hex(uint8_t(c)));
  }
  script.push_back("run");  // to mark = 2
  script.push_back("reg(" + Hex(mark) + ")");
  const int small = test::RamAddress(p.sym, "SMALL"), guard = test::RamAddress(p.sym, "GUARD");
  ASSERT_GE(small, 0);
  ASSERT_GE(guard, 0);
  for (int k = 0; k < 4; ++k) script.push_back("reg(" + Hex(small + k) + ")");
  script.push_back("reg(" + Hex(guard) + ")");
  const test::GpsimTrace t = RunGpsimScript(s.part.processor, p.hex, script);
  ASSERT_TRUE(t.ok) << t.error;
  ASSERT_NE(t.console.find("= $02"), std::string::npos) << "the program did not finish\n" << t.console.substr(t.console.size() > 3000 ? t.console.size() - 3000 : 0);

  std::vector<uint8_t> expected(kSent.begin(), kSent.end());
  expected.insert(expected.end(), kBytes.begin(), kBytes.end());
  if (st.receives) {
    expected.push_back(uint8_t(kReceived[0]));
    expected.insert(expected.end(), kReceived.begin(), kReceived.end() - 1);
    expected.push_back('\r');
    expected.push_back('\n');
  }
  const std::vector<test::RegisterWrite> writes = test::LoggedWrites(t.log);
  std::vector<uint8_t> sent;
  if (st.hardware) {
    for (const test::RegisterWrite& w : writes)
      if (w.address == s.part.txreg) sent.push_back(w.value);
  } else {
    test::UartFrameFormat f;
    f.cycles_per_bit = st.clock / 4.0 / st.baud;
    f.data_bits = st.data_bits;
    f.parity = st.parity;
    f.inverted = st.inverted;
    const std::vector<test::LineEvent> line =
        test::LineLevels(writes, s.part.lat_b, st.float_high ? s.part.tris_b : 0, 1);
    for (const test::DecodedFrame& frame : test::DecodeUart(line, f)) {
      sent.push_back(static_cast<uint8_t>(frame.value));
      EXPECT_TRUE(frame.stop_ok) << "frame at " << frame.start;
      EXPECT_TRUE(frame.parity_ok) << "frame at " << frame.start;
      EXPECT_LE(frame.worst_excess, 2.0) << "frame at " << frame.start << ": an edge is "
                                         << frame.worst_excess << " cycles beyond 3 %";
    }
  }
  EXPECT_EQ(sent, expected);
  if (st.receives) {
    std::vector<uint32_t> addresses;
    for (int k = 0; k < 4; ++k) addresses.push_back(static_cast<uint32_t>(small + k));
    addresses.push_back(static_cast<uint32_t>(guard));
    const std::vector<uint8_t> ram = test::RegisterReads(t.console, addresses);
    EXPECT_EQ(ram, (std::vector<uint8_t>{'o', 'v', 'e', 0, 0x5A}));
  }
}

const Stream kStreams[] = {
    {"hardware_9600", 20000000, 9600, "", true},
    {"hardware_115200_40MHz", 40000000, 115200, "", true},
    {"software_9600", 20000000, 9600, "", false},
    {"software_115200", 20000000, 115200, "", false},
    {"software_2400", 20000000, 2400, "", false},
    {"software_9600_4MHz", 4000000, 9600, "", false},
    {"software_even_parity", 20000000, 9600, ",parity=E", false, 8, 'E', false, false, false},
    {"software_inverted", 20000000, 9600, ",invert", false, 8, 'N', true, false, false},
    // The released line reads high through a pull-up; the read-back of each bit sees it.
    {"software_float_high", 20000000, 9600, ",float_high,return=PIN_B1", false, 8, 'N', false,
     true, false},
};

std::vector<Setting> Settings() {
  std::vector<Setting> all;
  for (const Stream& s : kStreams)
    for (int opt : {0, 9}) all.push_back({s, opt});
  // The 14-bit build generates the same routines with its own registers and jumps.
  all.push_back({kStreams[0], 9, kPic16});
  all.push_back({kStreams[2], 9, kPic16});
  all.push_back({kStreams[5], 9, kPic16});
  // The 12-bit build: no FSR in its delays (FSR selects the RAM bank there).
  for (int opt : {0, 9}) {
    all.push_back({kStreams[2], opt, kPic12});
    all.push_back({kStreams[4], opt, kPic12});
  }
  all.push_back({kStreams[5], 9, kPic12});
  return all;
}

INSTANTIATE_TEST_SUITE_P(Streams, SerialInGpsim, ::testing::ValuesIn(Settings()),
                         [](const ::testing::TestParamInfo<Setting>& i) {
                           return std::string(i.param.stream.name) + "_opt" +
                                  std::to_string(i.param.opt) +
                                  (i.param.part.library == kPic18.library   ? ""
                                   : i.param.part.library == kPic16.library ? "_pic16"
                                                                            : "_pic12");
                         });

// putc, puts, getc, gets and kbhit compile for every stream, with and without the stream
// argument: two software streams on each core, and a hardware one beside them where the part
// has a UART.
TEST(SerialBuiltins, EachCompilesForEveryStream) {
  struct Case {
    Chip part;
    bool uart;
  };
  const Case cases[] = {{kPic18, true}, {kPic16, true}, {kPic12, false}};
  for (const Case& c : cases) {
    std::string source = std::string("#include <") + c.part.header + ".h>\n#use delay(clock=4000000)\n"
                         "#use rs232(baud=9600,xmit=PIN_B1,rcv=PIN_B0,stream=ONE)\n"
                         "#use rs232(baud=2400,xmit=PIN_B2,rcv=PIN_B3,stream=TWO)\n";
    std::vector<std::string> streams = {"ONE", "TWO"};
    if (c.uart) {
      source += "#use rs232(baud=9600,xmit=PIN_C6,rcv=PIN_C7,stream=HW)\n";
      streams.push_back("HW");
    }
    source += "char x, s[4];\nvoid main() {\n   putc(65);\n   x = getc();\n   puts(\"ab\");\n"
              "   gets(s);\n   x = kbhit();\n";
    for (const std::string& st : streams)
      source += "   putc(65, " + st + ");\n   x = getc(" + st + ");\n   puts(\"ab\", " + st +
                ");\n   gets(s, " + st + ");\n   x = kbhit(" + st + ");\n";
    source += "}\n";
    const test::CompiledProgram p = CompileProgram(source, c.part.library);
    EXPECT_TRUE(p.ok) << c.part.header << ": " << p.error << "\n" << source;
  }
}

// On a 12-bit part whose register 5 is OSCCAL there are no pins A0 and A1, the default XMIT
// and RCV of #USE RS232 and SCL and SDA of #USE I2C: without the pins named the directive is
// refused with the pins to give (the defaults wrote TRIS 5 and the calibration register).
TEST(SerialBuiltins, DefaultPinsThePartLacksAreRefusedNamingThem) {
  for (const char* header : {"12F509", "16F505"}) {
    const std::string head = std::string("#include <") + header + ".h>\n#use delay(clock=4000000)\n";
    const std::string main = "void main() { }\n";
    struct Case {
      const char* use;
      const char* detail;  // empty: compiles
    } cases[] = {
        {"#use rs232(baud=9600)\n", "has no pins A0 and A1, the default XMIT and RCV: name them with XMIT= and RCV="},
        {"#use rs232(baud=9600,xmit=PIN_B1)\n", "has no pin A1, the default RCV: name it with RCV="},
        {"#use i2c(master)\n", "has no pins A0 and A1, the default SCL and SDA: name them with SCL= and SDA="},
        {"#use rs232(baud=9600,xmit=PIN_B1,rcv=PIN_B0)\n#use i2c(master,scl=PIN_B2,sda=PIN_B3)\n", ""},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(header) + " " + c.use);
      const test::CompiledProgram p = CompileProgram(head + c.use + main, "jxb");
      if (*c.detail == 0) {
        EXPECT_TRUE(p.ok) << p.error;
        continue;
      }
      EXPECT_EQ(p.error.rfind("status 87: ", 0), 0u) << p.error;
      EXPECT_NE(p.error.find(std::string("The PIC") + header + " " + c.detail), std::string::npos) << p.error;
    }
  }
}

}  // namespace
}  // namespace jx::builtins
