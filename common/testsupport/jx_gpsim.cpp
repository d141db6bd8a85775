/*
 * Drives the gpsim and gpasm command-line tools and turns their output into values a test can
 * check. RunGpsim writes a command script, runs gpsim on it with the output sent to a log, then
 * searches that log for register values and halt addresses. AssembleWithGpasm makes the .hex file
 * that such a run can load. Failures come back as an error text, and ok is set only at the very
 * end.
 */
#include "common/testsupport/jx_gpsim.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>

#include "common/paths/jx_paths.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"

namespace jx::test {

namespace {

std::string Hex(uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

bool GpsimAvailable() {
  static const bool available = ToolOnPath("gpsim");
  return available;
}

GpsimResult RunGpsim(const GpsimRequest& request) {
  GpsimResult result;
  // The folder lasts until the process ends, so the log named in result.log_file can still be read
  // after this returns.
  std::string folder = MakeTempDir("gpsim");
  if (folder.empty()) {
    result.error = "cannot make a temporary folder";
    return result;
  }
  std::string script;
  for (const std::string& command : request.commands) script += command + "\n";
  // Breakpoints must be set before the first run command, and the reg() reads must follow the last
  // one to show the final state.
  script += "break c " + std::to_string(request.max_cycles) + "\n";
  if (!request.stop_label.empty()) script += "break e " + request.stop_label + "\n";
  if (request.stop_address) script += "break e " + Hex(*request.stop_address) + "\n";
  for (uint32_t address : request.breakpoints) script += "break e " + Hex(address) + "\n";
  // A request for 0 runs still gives one, as without a run the registers would hold no result.
  for (unsigned k = 0; k < std::max(request.runs, 1u); ++k) script += "run\n";
  for (uint32_t address : request.ram) script += "reg(" + Hex(address) + ")\n";
  script += "quit\n";
  std::string script_file = folder + "/run.stc";
  if (!WriteFileAtomic(script_file, script, &result.error)) return result;

  std::vector<std::string> argv = {"gpsim", "-i", "-S", "disable"};
  // The length test comes first because size() - 4 would wrap around for a shorter name.
  bool is_cod = request.program.size() > 4 &&
                EqualsNoCase(request.program.substr(request.program.size() - 4), ".cod");
  if (!is_cod && !request.processor.empty()) {
    std::string processor = request.processor;
    // Adds the leading p that gpsim's names have: "18f452" becomes "p18f452", while "P18F452" is
    // only put in lower case.
    if (processor.rfind("p", 0) != 0 && processor.rfind("P", 0) != 0) processor = "p" + processor;
    argv.push_back("-p");
    argv.push_back(ToLowerAscii(processor));
  }
  argv.push_back("-c");
  argv.push_back(script_file);
  argv.push_back(request.program);

  ProcessOptions options;
  result.log_file = folder + "/gpsim.log";
  options.stdout_file = result.log_file;
  options.stderr_file = "&1";
  options.time_limit = std::chrono::seconds(120);
  ProcessResult run = RunProcess(argv, options);
  if (!run.started) {
    result.error = run.error;
    return result;
  }
  if (run.timed_out) {
    result.error = "gpsim did not finish within its time limit";
    return result;
  }
  std::optional<std::string> log = ReadFileBytes(result.log_file);
  if (!log) {
    result.error = "gpsim wrote no output";
    return result;
  }
  // A run that ends on the cycle budget logs no such text, which leaves the flag false without
  // making the run an error.
  result.reached_stop = log->find("Execution at") != std::string::npos;
  // Each reg() answer reads "NAME[...] = $hh = 0b...", in the order asked; each halt at an
  // execution breakpoint "... Execution at LABEL(0xADDRESS)".
  static const std::regex value_line(R"(\] = \$([0-9A-Fa-f]+) = 0b)");
  static const std::regex halt_line(R"(Execution at \S*\(0x([0-9A-Fa-f]+)\))");
  std::vector<uint8_t> values;
  for (const std::string& line : SplitLines(*log)) {
    std::smatch m;
    if (std::regex_search(line, m, value_line))
      values.push_back(static_cast<uint8_t>(std::stoul(m[1].str(), nullptr, 16)));
    else if (std::regex_search(line, m, halt_line))
      result.halts.push_back(static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16)));
  }
  // Values are paired with addresses by position alone, so one missing answer would shift all the
  // later ones; the counts must agree first.
  if (values.size() != request.ram.size()) {
    result.error = "gpsim answered " + std::to_string(values.size()) + " of " +
                   std::to_string(request.ram.size()) + " RAM reads; see " + result.log_file;
    return result;
  }
  for (size_t i = 0; i < values.size(); ++i) result.ram[request.ram[i]] = values[i];
  result.ok = true;
  return result;
}

std::string AssembleWithGpasm(const std::string& processor, const std::string& source,
                              const std::string& folder, std::string* error) {
  std::string asm_file = folder + "/prog.asm";
  std::string hex_file = folder + "/prog.hex";
  if (!WriteFileAtomic(asm_file, source, error)) return {};
  std::string p = ToLowerAscii(processor);
  // gpasm gets the bare part number: "PIC18F452" becomes "pic18f452" and then "18f452", and
  // "p18f452" ends up the same.
  if (p.rfind("pic", 0) == 0) p = p.substr(3);
  if (p.rfind("p", 0) == 0) p = p.substr(1);
  ProcessOptions options;
  options.stdout_file = folder + "/gpasm.log";
  options.stderr_file = "&1";
  options.working_dir = folder;
  ProcessResult run = RunProcess({"gpasm", "-p", p, "-o", hex_file, asm_file}, options);
  if (!run.started || run.exit_code != 0) {
    if (error) *error = run.started ? ReadFileBytes(folder + "/gpasm.log").value_or("gpasm failed") : run.error;
    return {};
  }
  return hex_file;
}

}  // namespace jx::test
