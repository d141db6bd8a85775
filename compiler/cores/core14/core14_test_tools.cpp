/*
 * Lets tests check program words against gputils, run as external programs on files in a temporary
 * folder. Assembly writes a source file, runs gpasm and turns the resulting HEX text into words;
 * disassembly gives gpdasm a filtered HEX copy and parses the rows it prints. When a tool run
 * fails, its output goes to the error string if the caller passed one.
 */
#include "compiler/cores/core14/core14_test_tools.h"

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/codegen/isa/isa_tool_runner.h"

namespace jx::core14::test {

bool HaveGputils() { return jx::test::ToolOnPath("gpasm") && jx::test::ToolOnPath("gpdasm"); }

std::string HexText(unsigned v) {
  char t[16];
  std::snprintf(t, sizeof t, "0x%X", v);
  return t;
}

bool HexWords(const std::string& hex, std::map<uint32_t, uint16_t>& words, std::string* error,
              uint32_t limit) {
  std::map<uint32_t, uint8_t> bytes;
  if (!codegen::test::HexToBytes(hex, bytes, error)) return false;
  for (const auto& [address, byte] : bytes) {
    if (address >= limit) continue;  // ID and configuration words
    // Bytes are little-endian, the odd address holding the high half: 0x8A at 6 and 0x30 at 7 give
    // word 3 = 0x308A. A half with no byte stays 0 in a new word.
    uint16_t& w = words[address / 2];
    if (address & 1) w = static_cast<uint16_t>((w & 0x00FF) | byte << 8);
    else w = static_cast<uint16_t>((w & 0xFF00) | byte);
  }
  return true;
}

std::vector<uint16_t> AssembleLines(const std::vector<std::string>& lines, std::string* error,
                                    const std::string& part) {
  const std::string folder = jx::test::MakeTempDir("core14_gpasm");
  std::string source = "  list p=" + part + "\n  errorlevel -302, -224\n  org 0\n";
  for (const std::string& l : lines) source += "  " + l + "\n";
  source += "  end\n";
  {
    // The inner block closes the stream, so the text is on disk before gpasm opens it.
    std::ofstream out(folder + "/prog.asm", std::ios::binary);
    out << source;
  }
  jx::test::ToolRun run = jx::test::RunTool({"gpasm", "-p" + part, "-o", folder + "/prog.hex",
                                             folder + "/prog.asm"},
                                            folder + "/gpasm.log", folder);
  if (!run.ok) {
    if (error) *error = run.output;
    return {};
  }
  std::map<uint32_t, uint16_t> words;
  if (!HexWords(jx::test::ReadText(folder + "/prog.hex"), words, error)) return {};
  std::vector<uint16_t> out;
  // One word is taken per source line, so a line that assembles to two would shift the rest.
  // 0xFFFF marks an address without a word; no 12-bit or 14-bit word can equal it.
  for (uint32_t a = 0; a < lines.size(); ++a) out.push_back(words.count(a) ? words[a] : 0xFFFF);
  return out;
}

bool Gpdasm(const std::string& hex_file, std::vector<DisassembledLine>& lines, std::string* error,
            const std::string& part) {
  const std::string folder = jx::test::MakeTempDir("core14_gpdasm");
  // gpdasm reads no ';' comment lines: they are left out of its copy.
  std::istringstream in(jx::test::ReadText(hex_file));
  std::string line, clean;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == ';') continue;
    clean += line + "\n";
  }
  {
    std::ofstream out(folder + "/prog.hex", std::ios::binary);
    out << clean;
  }
  jx::test::ToolRun run =
      jx::test::RunTool({"gpdasm", "-p", "p" + part, folder + "/prog.hex"}, folder + "/gpdasm.log", folder);
  if (!run.ok) {
    if (error) *error = run.output;
    return false;
  }
  // Three digits match 12-bit words, four match 14-bit ones; rows of any other shape are skipped.
  static const std::regex row(R"(^([0-9a-f]+):\s+([0-9a-f]{3,4})\s+(.*)$)");
  std::istringstream out(run.output);
  while (std::getline(out, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    DisassembledLine d;
    d.address = static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16));
    d.word = static_cast<uint16_t>(std::stoul(m[2].str(), nullptr, 16));
    d.text = m[3].str();
    // Rows are appended: entries already in the caller's vector stay.
    lines.push_back(d);
  }
  return true;
}

}  // namespace jx::core14::test
