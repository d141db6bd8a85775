/*
 * Runs external assembler and HEX tools as child processes in a folder the caller gives, and turns
 * their HEX files into maps from byte address to value. Data travels through files there: a source
 * or segment file is written, RunTool runs the tool on it, and the file it leaves is read back and
 * parsed. File names in the folder are fixed or come from the caller, so a later run replaces the
 * files of an earlier one. Failure is reported as a false or empty result, with the tool's output
 * or the parse error as text.
 */
#include "compiler/codegen/isa/isa_tool_runner.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "common/hex/jx_hex_record.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_tools.h"

namespace jx::codegen::test {

bool HaveTool(const std::string& name) { return jx::test::ToolOnPath(name); }

ToolOutput RunTool(const std::vector<std::string>& argv, const std::string& folder) {
  ToolOutput result;
  ProcessOptions options;
  options.working_dir = folder;
  options.stdout_file = folder + "/tool-output.txt";
  options.stderr_file = "&1";
  options.time_limit = std::chrono::milliseconds(60000);
  ProcessResult run = RunProcess(argv, options);
  result.output = ReadText(options.stdout_file);
  // A time-out or a non-zero exit adds no text here; it shows only in ok.
  if (!run.started) result.output += run.error;
  result.ok = run.started && !run.timed_out && run.exit_code == 0;
  return result;
}

std::string ReadText(const std::string& path) { return jx::test::ReadText(path); }

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

std::string AssembleP18f452(const std::string& folder, const std::string& name,
                            const std::string& source, const std::vector<std::string>& extra,
                            std::string* error) {
  const std::string asm_path = folder + "/" + name + ".asm";
  const std::string hex_path = folder + "/" + name + ".hex";
  WriteText(asm_path, source);
  std::vector<std::string> argv = {"gpasm", "-p18f452", "-w2"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.insert(argv.end(), {"-o", hex_path, asm_path});
  ToolOutput run = RunTool(argv, folder);
  // With an error_code, exists reports a file system error as false instead of throwing, so it
  // counts as a missing HEX file.
  std::error_code missing;
  if (!run.ok || !std::filesystem::exists(hex_path, missing)) {
    if (error) *error = run.output;
    return {};
  }
  return hex_path;
}

// Adds to BYTES without clearing it: a repeated address takes the later value, and after a bad
// record the bytes read before it remain.
bool HexToBytes(const std::string& text, std::map<uint32_t, uint8_t>& bytes, std::string* error) {
  std::stringstream lines(text);
  std::string line;
  uint32_t upper = 0;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    auto record = hex::ParseRecord(line, error);
    if (!record) return false;
    if (record->type == hex::kExtendedLinearAddress && record->data.size() == 2) {
      upper = static_cast<uint32_t>(record->data[0] << 8 | record->data[1]) << 16;
    } else if (record->type == hex::kData) {
      for (size_t i = 0; i < record->data.size(); ++i)
        bytes[upper + record->address + static_cast<uint32_t>(i)] = record->data[i];
    }
  }
  return true;
}

bool ReadWordFormWithSrec(const std::string& text, const std::string& folder,
                          std::map<uint32_t, uint8_t>& bytes, std::string* error) {
  std::map<uint32_t, std::string> segments;  // upper word address -> its data records
  uint32_t upper = 0;
  std::stringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A full record of this type has 15 characters: the colon and 14 digits, of which the four
    // from index 9 are the upper address.
    if (line.rfind(":02000004", 0) == 0 && line.size() == 15) {
      upper = static_cast<uint32_t>(std::stoul(line.substr(9, 4), nullptr, 16)) << 16;
    } else if (line.size() >= 9 && line[0] == ':' && line.substr(7, 2) == "00") {
      segments[upper] += line + "\n";
    }
  }
  int index = 0;
  for (const auto& [segment_upper, records] : segments) {
    const std::string in = folder + "/segment" + std::to_string(index) + ".hex";
    const std::string out = folder + "/segment" + std::to_string(index++) + "-8.hex";
    // The filter above drops end records, so each segment file gets its own.
    WriteText(in, records + ":00000001FF\n");
    ToolOutput run = RunTool({"srec_cat", in, "-Intel_Hexadecimal_16", "-o", out, "-Intel"}, folder);
    if (!run.ok) {
      if (error) *error = run.output;
      return false;
    }
    std::map<uint32_t, uint8_t> part;
    if (!HexToBytes(ReadText(out), part, error)) return false;
    // The tool's output is addressed in bytes while the segment key counts words, so the key is
    // doubled: words from 0x10000 land at byte 0x20000.
    for (const auto& [address, value] : part) bytes[2 * segment_upper + address] = value;
  }
  return true;
}

std::vector<std::string> DataRecordLines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 9 && line[0] == ':' && line.substr(7, 2) == "00") out.push_back(line);
  }
  return out;
}

}  // namespace jx::codegen::test
