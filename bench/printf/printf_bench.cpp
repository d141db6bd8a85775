// Code size of printf: one program prints five formats ("%u %d %lu %X %s") through the hardware
// UART of a PIC18F452, and the same program without the printf call (its output routine called
// once instead) gives the base. Both are compiled by the staged compiler library; the program
// with printf runs in gpsim, which must see the expected text on the UART. When SDCC with its
// pic16 port is on the PATH, the same two programs are built with `sdcc -mpic16` and its printf
// (to a putchar that writes the same UART), and their sizes are shown beside.
//
//   jx_printf_bench [--sdcc PROGRAM | --no-sdcc] [--keep DIR]
//
// Sizes are program memory words in the HEX file (configuration and EEPROM records left out).
// SDCC starts with its crt0i start-up (variables initialised, RAM not cleared): its default
// start-up clears RAM up to 0xEFF, which gpsim's PIC18F452 stops at, and no program here needs
// cleared RAM.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/hex/jx_hex_file.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_gpsim.h"
#include "compiler/builtins/testing/jx_program_trace.h"

namespace {

namespace fs = std::filesystem;
using jx::builtins::test::CompileProgram;

constexpr const char* kExpected = "200 -100 123456789 AB hi\n";

// The program for this compiler; WITH_PRINTF false calls the output routine once instead.
std::string OwnProgram(bool with_printf) {
  return std::string(
             "#include <18F452.h>\n#fuses HS,NOWDT,NOLVP\n#use delay(clock=20000000)\n"
             "#use rs232(baud=57600,xmit=PIN_C6,rcv=PIN_C7)\n"
             "unsigned int8 a = 200; signed int8 b = -100; unsigned int32 d = 123456789;\n"
             "unsigned int8 x = 0xAB; char s[4] = \"hi\"; unsigned int8 mark;\n"
             "void main() {\n") +
         (with_printf ? "   printf(\"%u %d %lu %X %s\\n\", a, b, d, x, s);\n"
                      : "   putchar('\\n');\n") +
         "   mark = 2;\n   while (1) ;\n}\n";
}

// The same program for SDCC: the UART set up as #use rs232 sets it (57600 baud at 20 MHz), and
// printf's stream is a putchar that waits for the transmitter and writes it.
std::string SdccProgram(bool with_printf) {
  return std::string(
             "/* the part is given on the command line: -p18f452 */\n#include <stdio.h>\n"
             "#pragma stack 0x500 0x100\n"
             "extern __sfr __at(0xFAB) RCSTA;\nextern __sfr __at(0xFAC) TXSTA;\n"
             "extern __sfr __at(0xFAD) TXREG;\nextern __sfr __at(0xFAF) SPBRG;\n"
             "extern __sfr __at(0xF9E) PIR1;\n"
             "PUTCHAR(c) { while (!(PIR1 & 0x10)) ; TXREG = c; }\n"
             "unsigned char a = 200; signed char b = -100; unsigned long d = 123456789;\n"
             "unsigned char x = 0xAB; char s[4] = \"hi\";\n"
             "__at(0x400) volatile unsigned char mark;\n"
             "void main(void) {\n"
             "   SPBRG = 21; TXSTA = 0x24; RCSTA = 0x90;\n"
             "   stdout = STREAM_USER;\n") +
         (with_printf
              ? "   printf(\"%u %d %lu %X %s\\n\", (unsigned int)a, (int)b, d, (unsigned int)x, s);\n"
              : "   putchar('\\n');\n") +
         "   mark = 2;\n   while (1) ;\n}\n";
}

// Program memory words in HEX_FILE (addresses below the ID locations); nothing when it cannot
// be read.
std::optional<long> ProgramWords(const std::string& hex_file) {
  jx::hex::THEXLoader loader;
  if (!loader.Open(hex_file)) return std::nullopt;
  long bytes = 0;
  try {
    jx::hex::memdata block;
    while (loader.ReadRecord(false, block))
      if (block.RecordType == 0 && block.Address < 0x200000) bytes += static_cast<long>(block.Data.size());
  } catch (const jx::hex::THexError& e) {
    std::fprintf(stderr, "%s: %s (line %d)\n", hex_file.c_str(), e.what(), e.Line());
    return std::nullopt;
  }
  return (bytes + 1) / 2;
}

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", v);
  return text;
}

// What the program in HEX sends through the UART in gpsim until it writes MARK; nothing without
// gpsim.
std::optional<std::string> Printed(const std::string& hex, int mark) {
  if (!jx::test::GpsimAvailable()) return std::nullopt;
  const auto t = jx::builtins::test::RunGpsimScript(
      "p18f452", hex, {"frequency 20000000", "break w " + Hex(mark), "break c 5000000",
                       "log w 0xFAD", "run"});
  if (!t.ok) return "<gpsim: " + t.error + ">";
  std::string sent;
  for (const auto& w : jx::builtins::test::LoggedWrites(t.log))
    if (w.address == 0xFAD) sent.push_back(static_cast<char>(w.value));
  return sent;
}

bool OnPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  if (!path) return false;
  const std::string all = path;
  for (size_t start = 0; start <= all.size();) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string dir = all.substr(start, end - start);
    if (dir.empty()) dir = ".";
    if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Builds SOURCE with SDCC in DIR/NAME (its HEX file DIR/NAME/prog.hex); its program words, or
// nothing (WHY says why: the last line of SDCC's report).
std::optional<long> SdccWords(const std::string& sdcc, const std::string& dir, const std::string& name,
                              const std::string& source, std::string& why) {
  const std::string folder = dir + "/" + name;
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::ofstream(folder + "/prog.c", std::ios::binary) << source;
  jx::ProcessOptions options;
  options.working_dir = folder;
  options.stdout_file = folder + "/sdcc.log";
  options.stderr_file = "&1";
  options.time_limit = std::chrono::seconds(120);
  const jx::ProcessResult r =
      jx::RunProcess({sdcc, "-mpic16", "-p18f452", "--use-non-free", "--use-crt=crt0i.o", "prog.c"},
                     options);
  if (!r.started || r.exit_code != 0) {
    std::ifstream log(folder + "/sdcc.log");
    std::string last;
    for (std::string line; std::getline(log, line);)
      if (!line.empty() && line.find("Message[") == std::string::npos) last = line;
    why = (r.started ? "exit " + std::to_string(r.exit_code) : r.error) +
          (last.empty() ? "" : ": " + last);
    return std::nullopt;
  }
  const auto words = ProgramWords(folder + "/prog.hex");
  if (!words) why = "no readable prog.hex";
  return words;
}

void Row(const char* name, long with, long without) {
  std::printf("%-28s %12ld %10ld %10ld\n", name, with, without, with - without);
}

}  // namespace

int main(int argc, char** argv) {
  std::string sdcc = "sdcc";
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--sdcc" && i + 1 < argc) sdcc = argv[++i];
    else if (arg == "--no-sdcc") sdcc.clear();
    else if (arg == "--keep" && i + 1 < argc) keep = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--sdcc PROGRAM | --no-sdcc] [--keep DIR]\n", argv[0]);
      return 2;
    }
  }

  const auto with = CompileProgram(OwnProgram(true));
  const auto without = CompileProgram(OwnProgram(false));
  if (!with.ok || !without.ok) {
    std::fprintf(stderr, "the program did not compile: %s\n", (with.ok ? without : with).error.c_str());
    return 1;
  }
  const auto own_with = ProgramWords(with.hex), own_without = ProgramWords(without.hex);
  if (!own_with || !own_without) return 1;
  if (const auto printed = Printed(with.hex, jx::builtins::test::RamAddress(with.sym, "MARK"))) {
    if (*printed != kExpected) {
      std::fprintf(stderr, "the program printed \"%s\" in gpsim, not \"%s\"\n", printed->c_str(),
                   kExpected);
      return 1;
    }
  } else {
    std::printf("(gpsim is not on the PATH: the output is not checked)\n");
  }

  std::printf("printf(\"%%u %%d %%lu %%X %%s\\n\") on PIC18F452, program memory words\n");
  std::printf("%-28s %12s %10s %10s\n", "", "with printf", "without", "printf");
  Row("this compiler (+FH)", *own_with, *own_without);

  if (sdcc.empty()) return 0;
  if (!OnPath(sdcc)) {
    std::printf("%s is not on the PATH: no SDCC figures\n", sdcc.c_str());
    return 0;
  }
  std::string dir = keep;
  if (dir.empty()) {
    char pattern[] = "/tmp/jx_printf_bench.XXXXXX";
    if (!mkdtemp(pattern)) {
      std::perror("mkdtemp");
      return 1;
    }
    dir = pattern;
  }
  std::string why;
  const auto sdcc_with = SdccWords(sdcc, dir, "with", SdccProgram(true), why);
  std::optional<long> sdcc_without;
  if (sdcc_with) sdcc_without = SdccWords(sdcc, dir, "without", SdccProgram(false), why);
  if (!sdcc_with || !sdcc_without)
    std::printf("%s -mpic16 fails here (%s; built without the pic16 port?): no SDCC figures\n",
                sdcc.c_str(), why.c_str());
  else
    Row("sdcc -mpic16 (its printf)", *sdcc_with, *sdcc_without);
  if (sdcc_with) {
    // The same text, or the figures compare programs that do different things.
    const auto printed = Printed(dir + "/with/prog.hex", 0x400);
    if (printed && *printed != kExpected)
      std::printf("(SDCC's program printed \"%s\" in gpsim, not the expected text)\n",
                  printed->c_str());
    else if (printed)
      std::printf("(both programs print the same text in gpsim)\n");
  }
  if (keep.empty()) fs::remove_all(dir);
  return 0;
}
