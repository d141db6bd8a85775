// Test helpers that run the independent tools (gputils, srecord) and read their HEX files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace jx::codegen::test {

// True when NAME is an executable in PATH.
bool HaveTool(const std::string& name);

struct ToolOutput {
  bool ok = false;  // started and exited with status 0
  std::string output;  // standard output and standard error together
};

ToolOutput RunTool(const std::vector<std::string>& argv, const std::string& folder);

std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);

// Assembles SOURCE for the PIC18F452 into FOLDER/NAME.hex with gpasm and EXTRA options.
// Returns the HEX path, or an empty text with gpasm's output in ERROR.
std::string AssembleP18f452(const std::string& folder, const std::string& name,
                            const std::string& source, const std::vector<std::string>& extra,
                            std::string* error);

// Byte image of 8-bit Intel HEX text (data and extended linear address records; ';' comment
// lines are skipped). False, with ERROR, on a malformed record.
bool HexToBytes(const std::string& text, std::map<uint32_t, uint8_t>& bytes, std::string* error);

// Reads word-addressed HEX text with srecord. Its reader takes no extended linear address
// records in that form, so each run of data records between them is read on its own and
// placed at the upper address its record gave (in words).
bool ReadWordFormWithSrec(const std::string& text, const std::string& folder,
                          std::map<uint32_t, uint8_t>& bytes, std::string* error);

// The data-record lines of HEX text (type 00), in order, without line ends.
std::vector<std::string> DataRecordLines(const std::string& text);

}  // namespace jx::codegen::test
