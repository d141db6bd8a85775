/*
 * Compiles a C program with a staged compiler library, runs the resulting hex file in gpsim and
 * turns gpsim's text output into values a test can compare. CompileProgram gives the file and the
 * symbol text, RamAddress finds a variable in that text, and RunGpsimScript returns the console
 * and the write log. The remaining functions parse those two texts with regular expressions and
 * skip lines they do not recognise. Failures to compile or run are returned in the error field
 * with ok left false.
 */
#include "compiler/builtins/testing/jx_program_trace.h"

#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>

#include "common/paths/jx_paths.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"
#include "common/compdriver/jx_compile_api.h"

namespace jx::builtins::test {

namespace {

void IgnoreProgress(uint8_t, const char*, int32_t) {}

}  // namespace

CompiledProgram CompileProgram(const std::string& source, const std::string& library) {
  CompiledProgram p;
  const std::string stage = JX_STAGE_DIR;
  const std::string path = stage + "/dll/lib" + library + ".so";
  // RTLD_NOW makes unresolved symbols fail here instead of in the middle of a compile, and
  // RTLD_LOCAL keeps the library's symbols from resolving those of libraries loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    p.error = dlerror();
    return p;
  }
  auto compile = reinterpret_cast<JxCompileFn>(dlsym(handle, "COMPILE"));
  p.dir = jx::test::MakeTempDir("use_program");
  const std::string file = p.dir + "/prog.c";
  // A null COMPILE skips the write, so the error is still empty and the next line fills in the
  // missing-symbol message.
  if (!compile || !WriteFileAtomic(file, source, &p.error)) {
    if (p.error.empty()) p.error = "no COMPILE in " + path;
    dlclose(handle);
    return p;
  }
  char text[JX_COMPILE_TEXT_CAPACITY] = {};
  char err_file[JX_COMPILE_TEXT_CAPACITY] = {};
  uint16_t line = 0, start = 0, end = 0, processor = 0, status = 0;
  const std::string includes = stage + "/devices/";
  compile(file.c_str(), (stage + "/").c_str(), includes.c_str(), "", "", 0, 0, 0, 1, 9,
          JX_OPT_NO_PROJECT,
          "HEX", "LST", text, err_file, &line, &start, &end, &processor, IgnoreProgress, &status);
  // The results are in this function's own buffers, so they stay readable after the library is
  // closed.
  dlclose(handle);
  if (status != JX_STATUS_NO_ERROR) {
    p.error = "status " + std::to_string(status) + ": " + text + " (line " +
              std::to_string(line) + ")";
    return p;
  }
  p.hex = p.dir + "/prog.hex";
  // An output that cannot be read becomes empty text and does not make the compile count as
  // failed.
  p.sym = ReadFileBytes(p.dir + "/prog.sym").value_or("");
  p.lst = ReadFileBytes(p.dir + "/prog.lst").value_or("");
  p.ok = true;
  return p;
}

int RamAddress(const std::string& sym_text, const std::string& name) {
  std::istringstream in(sym_text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Both line forms put the name at column 8 and the first address in columns 0 to 2: "0C8-0CF
    // NAME" gives 0x0C8, which is 200. The first line with the name wins.
    if (line.size() > 8 && line.substr(8) == name) return std::stoi(line.substr(0, 3), nullptr, 16);
  }
  return -1;
}

GpsimTrace RunGpsimScript(const std::string& processor, const std::string& hex,
                          const std::vector<std::string>& commands) {
  GpsimTrace t;
  const std::string folder = jx::test::MakeTempDir("gpsim_trace");
  const std::string log_file = folder + "/writes.log";
  std::string script;
  bool logging = false;
  // rfind with position 0 tests only for a prefix. The log has to be opened ahead of the commands
  // that choose what is logged.
  for (const std::string& c : commands) logging |= c.rfind("log ", 0) == 0;
  if (logging) script += "log on " + log_file + "\n";
  for (const std::string& c : commands) script += c + "\n";
  // Ends gpsim after the last command, so the run does not sit at the prompt until the time limit.
  script += "quit\n";
  const std::string script_file = folder + "/run.stc";
  if (!WriteFileAtomic(script_file, script, &t.error)) return t;
  ProcessOptions options;
  const std::string console_file = folder + "/console.txt";
  options.stdout_file = console_file;
  options.stderr_file = "&1";
  options.time_limit = std::chrono::seconds(120);
  const ProcessResult run = RunProcess(
      {"gpsim", "-i", "-S", "disable", "-p", processor, "-c", script_file, hex}, options);
  // Only a failed start or a timeout is an error here. The exit code is not looked at, so ok does
  // not mean that each command succeeded.
  if (!run.started || run.timed_out) {
    t.error = run.started ? "gpsim did not finish" : run.error;
    return t;
  }
  t.console = ReadFileBytes(console_file).value_or("");
  t.log = ReadFileBytes(log_file).value_or("");
  t.ok = true;
  return t;
}

std::vector<uint8_t> RegisterReads(const std::string& console,
                                   const std::vector<uint32_t>& addresses) {
  // "REG030[...($30)] = $61 = 0b..." or "name[...] = $61": the address in the parentheses.
  static const std::regex answer(R"(\(\$([0-9A-Fa-f]+)\)\] = \$([0-9A-Fa-f]+) = 0b)");
  // Keyed by address, so a register read several times yields its last answer. "($30)] = $61 = 0b"
  // stores 0x61 under 0x30.
  std::map<uint32_t, uint8_t> seen;
  for (const std::string& line : SplitLines(console)) {
    std::smatch m;
    if (std::regex_search(line, m, answer))
      seen[static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16))] =
          static_cast<uint8_t>(std::stoul(m[2].str(), nullptr, 16));
  }
  std::vector<uint8_t> values;
  for (uint32_t a : addresses) values.push_back(seen.count(a) ? seen[a] : 0);
  return values;
}

std::vector<uint64_t> CycleReadings(const std::string& console) {
  std::vector<uint64_t> cycles;
  // The whole line must match, after any number of prompts: "**gpsim> 1234 = 0x4d2" gives 1234,
  // taken from the decimal part.
  static const std::regex answer(R"(^(?:\*\*gpsim> )*([0-9]+) = 0x[0-9A-Fa-f]+$)");
  for (const std::string& line : SplitLines(console)) {
    std::smatch m;
    if (std::regex_match(line, m, answer)) cycles.push_back(std::stoull(m[1].str()));
  }
  return cycles;
}

std::vector<RegisterWrite> LoggedWrites(const std::string& log) {
  std::vector<RegisterWrite> writes;
  static const std::regex header(R"(^0x([0-9A-Fa-f]{16}) )");
  static const std::regex wrote(R"(Wrote: 0x([0-9A-Fa-f]+) to [^(]*\(0x([0-9A-Fa-f]+)\))");
  // A header line sets the cycle, and the write lines after it use that cycle until the next
  // header.
  uint64_t cycle = 0;
  for (const std::string& line : SplitLines(log)) {
    std::smatch m;
    if (std::regex_search(line, m, header)) {
      cycle = std::stoull(m[1].str(), nullptr, 16);
    } else if (std::regex_search(line, m, wrote)) {
      // The log names the value before the address, so the groups are swapped: "Wrote: 0x41 to
      // name(0x0019)" becomes address 0x19, value 0x41.
      const RegisterWrite w{cycle, static_cast<uint32_t>(std::stoul(m[2].str(), nullptr, 16)),
                            static_cast<uint8_t>(std::stoul(m[1].str(), nullptr, 16))};
      // Only a repeat directly after its twin is dropped; the same value written again in another
      // cycle is kept.
      if (!writes.empty() && writes.back().cycle == w.cycle && writes.back().address == w.address &&
          writes.back().value == w.value)
        continue;
      writes.push_back(w);
    }
  }
  return writes;
}

}  // namespace jx::builtins::test
