/*
 * Turns command-line hexadecimal words into a disassembly listing. RunPicDecode picks the largest
 * word the chosen core allows, parses every argument against it, and only then passes the whole
 * list to one of three printers. Each printer treats the list as consecutive program memory from
 * address 0, so the order of the words matters.
 */
#include "ide/tools/disasm/pic_decode_tool.h"

#include <cstdint>
#include <optional>

#include "common/isa/jx_isa18.h"
#include "common/isa/jx_isa18_text.h"
#include "common/disasm/jx_dspic_decode.h"
#include "common/disasm/jx_pic_decode.h"

namespace jx::jxw {

namespace {

constexpr const char* kUsage = "usage: pic-decode --core 12|14|16|30 WORD...\n";

// Returns nothing for text that is not hexadecimal or exceeds max. A bare "0x" keeps its prefix,
// since the size must be above 2, and then fails at the 'x'. The limit of eight digits keeps value
// within 32 bits, so the range check sees the true number.
std::optional<uint32_t> ParseWord(std::string text, uint32_t max) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
  if (text.empty() || text.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  if (value > max) return std::nullopt;
  return value;
}

// The words must already be within 14 bits, as the copy into image narrows them to 16. The decoder
// gets the whole image and the current position, because a jump target can depend on earlier
// words.
void PrintMidRange(const std::vector<uint32_t>& words, bool is_14bit, std::ostream& out) {
  const std::vector<uint16_t> image(words.begin(), words.end());
  DecodeContext context;
  context.number_format = kC;  // the disassembler dialog's default
  context.image = image;
  context.is_14bit = is_14bit;
  for (size_t i = 0; i < image.size(); ++i) {
    context.position = static_cast<uint16_t>(i);
    const std::string text = is_14bit ? Decode14BitInstruction(image[i], context)
                                      : Decode12BitInstruction(image[i], context);
    out << FormatHexWord(static_cast<uint16_t>(i)) << ": " << FormatHexWord(image[i])
        << "  " << text << "\n";
  }
}

void PrintPic18(const std::vector<uint32_t>& words, std::ostream& out) {
  // One decoder serves all words, so a two-word instruction can be completed by its second word:
  // ED12 F034 prints a bare address 0000, then the CALL at 0002.
  isa::Pic18Decoder run;
  for (size_t i = 0; i < words.size(); ++i) {
    out << isa::HexText(static_cast<uint32_t>(2 * i), 4) << " "
        << DecodePic18Instruction(run, static_cast<uint16_t>(words[i]),
                                       static_cast<uint32_t>(i))
        << "\n";
  }
}

void PrintDsPic(const std::vector<uint32_t>& words, std::ostream& out) {
  // Kept outside the loop so that one value serves the whole run; addresses advance by 2 for each
  // word.
  uint32_t pending = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    out << DecodeDsPicInstruction(static_cast<uint32_t>(2 * i), words[i], pending) << "\n";
  }
}

}  // namespace

int RunPicDecode(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 2 || args[0] != "--core") {
    err << kUsage;
    return 2;
  }
  const std::string& core = args[1];
  uint32_t max;
  if (core == "12") {
    max = 0xFFF;
  } else if (core == "14") {
    max = 0x3FFF;
  } else if (core == "16") {
    max = 0xFFFF;
  } else if (core == "30") {
    max = 0xFFFFFF;
  } else {
    err << "pic-decode: unknown core \"" << core << "\" (12, 14, 16 or 30)\n" << kUsage;
    return 2;
  }
  if (args.size() == 2) {
    err << "pic-decode: no words to decode\n" << kUsage;
    return 2;
  }
  // Parsing finishes before any printing, so a bad word anywhere leaves out untouched.
  std::vector<uint32_t> words;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::optional<uint32_t> word = ParseWord(args[i], max);
    if (!word) {
      err << "pic-decode: \"" << args[i] << "\" is not a hexadecimal word of the " << core
          << "-bit core (at most " << isa::HexText(max, 1) << ")\n";
      return 2;
    }
    words.push_back(*word);
  }
  if (core == "12" || core == "14") {
    PrintMidRange(words, core == "14", out);
  } else if (core == "16") {
    PrintPic18(words, out);
  } else {
    PrintDsPic(words, out);
  }
  return 0;
}

}  // namespace jx::jxw
