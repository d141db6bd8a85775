// Test helpers of the 14-bit and 12-bit builds: gpasm and gpdasm for a part (the PIC16F877A
// unless another is named), and the program words of a HEX file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace jx::core14::test {

bool HaveGputils();

// V as gpdasm writes a number: "0x" and upper-case hex digits.
std::string HexText(unsigned v);

// Program words (word address -> word) of 8-bit Intel HEX text below byte address LIMIT (the
// ID and configuration areas); false with ERROR on a malformed record.
bool HexWords(const std::string& hex, std::map<uint32_t, uint16_t>& words, std::string* error,
              uint32_t limit = 0x4000);

// Assembles LINES (one instruction each, from word 0) for PART (gputils' name without the
// "p"); the words in order, or an empty vector with gpasm's output in ERROR.
std::vector<uint16_t> AssembleLines(const std::vector<std::string>& lines, std::string* error,
                                    const std::string& part = "16f877a");

// gpdasm's lines of a HEX file, as "address word text" with the text lower case and its
// operands as gpdasm writes them; false with ERROR when gpdasm fails.
struct DisassembledLine {
  uint32_t address = 0;
  uint16_t word = 0;
  std::string text;
};
bool Gpdasm(const std::string& hex_file, std::vector<DisassembledLine>& lines, std::string* error,
            const std::string& part = "16f877a");

}  // namespace jx::core14::test
