// Every 12-bit and 14-bit word, and every PIC18 word with second words for the two-word
// instructions, decoded here and by gpdasm; mnemonics and operand values must agree except
// where the listing format deliberately reads a word differently (the rows of kDivergences).
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/hex/jx_hex_record.h"
#include "common/isa/jx_isa18.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"
#include "common/disasm/jx_pic_decode.h"
#include "common/testsupport/jx_tools.h"

namespace jx::jxw {
namespace {

// One instruction reduced to what both sides must agree on.
struct Normalised {
  std::string mnemonic;           // upper case; "?" for a word that is no instruction
  std::vector<int64_t> operands;  // numeric values in operand order
  bool operator==(const Normalised&) const = default;
};

// Used in failure messages; operands print in hexadecimal, so register 0x1F with destination F
// shows as "MOVF 0x1f, 0x1".
std::string ToString(const Normalised& n) {
  std::ostringstream out;
  out << n.mnemonic;
  for (size_t i = 0; i < n.operands.size(); ++i) {
    out << (i ? ", " : " ") << std::hex << "0x" << n.operands[i];
  }
  return out.str();
}

std::string Trim(std::string s) {
  // The carriage return counts as blank, so a listing with CRLF line ends gives the same tokens as
  // one without.
  const size_t begin = s.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return {};
  const size_t end = s.find_last_not_of(" \t\r");
  return s.substr(begin, end - begin + 1);
}

std::vector<std::string> SplitOperands(const std::string& text) {
  std::vector<std::string> out;
  // Text of blanks alone must give no operands. getline would return one item for it, which trims
  // to an empty token, and ParseHex throws on that.
  if (Trim(text).empty()) return out;
  std::stringstream stream(text);
  std::string item;
  while (std::getline(stream, item, ',')) out.push_back(Trim(item));
  return out;
}

int64_t ParseHex(std::string token) {
  // The prefix is optional because both spellings occur: "0xA" and a bare "9" or "F80" are all
  // read as base 16. stoull throws when the token does not start with a hexadecimal digit.
  if (token.rfind("0x", 0) == 0) token = token.substr(2);
  return static_cast<int64_t>(std::stoull(token, nullptr, 16));
}

// A block of consecutive words at a byte address of the HEX file.
struct Block {
  uint32_t byte_address;
  std::vector<uint16_t> words;
};

// Writes each block as data records of at most 16 bytes. Block addresses have to be multiples of
// 16, as they are in these tests, so that no record runs across a 64 KB boundary, where its 16-bit
// address would wrap.
void WriteHex(const std::string& path, const std::vector<Block>& blocks) {
  std::ofstream out(path);
  for (const Block& block : blocks) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : block.words) {
      // Program words are stored low byte first: 0x2805 goes out as 05 28.
      bytes.push_back(static_cast<uint8_t>(w & 0xFF));
      bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    // No 16-bit upper half can equal this start value, so every non-empty block opens with its own
    // extended address record. Later ones follow when the upper half changes: byte address 0x10000
    // gives upper 1 and record address 0.
    uint32_t upper = 0xFFFFFFFF;
    for (size_t at = 0; at < bytes.size(); at += 16) {
      const uint32_t address = block.byte_address + static_cast<uint32_t>(at);
      if ((address >> 16) != upper) {
        upper = address >> 16;
        const std::vector<uint8_t> ext = {static_cast<uint8_t>(upper >> 8),
                                          static_cast<uint8_t>(upper)};
        out << hex::FormatRecord(hex::kExtendedLinearAddress, 0, ext) << "\n";
      }
      const size_t size = std::min<size_t>(16, bytes.size() - at);
      out << hex::FormatRecord(hex::kData, static_cast<uint16_t>(address), bytes.data() + at, size)
          << "\n";
    }
  }
  out << hex::FormatRecord(hex::kEndOfFile, 0, nullptr, 0) << "\n";
}

// gpdasm's listing keyed by its address column. Second words of two-word instructions carry
// no mnemonic and are left out.
std::map<uint32_t, Normalised> RunGpdasm(const std::string& part, const std::vector<Block>& blocks,
                                         std::string* skip_reason) {
  const std::string folder = test::MakeTempDir("gpdasm");
  const std::string hex_path = folder + "/words.hex";
  const std::string listing = folder + "/words.lst";
  WriteHex(hex_path, blocks);
  ProcessOptions options;
  options.stdout_file = listing;
  options.stderr_file = folder + "/errors.txt";
  const ProcessResult result = RunProcess({"gpdasm", "-p", part, hex_path}, options);
  std::map<uint32_t, Normalised> out;
  // A tool that did not start is reported through skip_reason, which the callers test before they
  // compare. A tool that ran and failed is a test failure instead, and the empty map then stops
  // CompareListings at its first address.
  if (!result.started) {
    *skip_reason = "gpdasm is not available: " + result.error;
    return out;
  }
  if (result.exit_code != 0) {
    std::ifstream errors(folder + "/errors.txt");
    std::stringstream text;
    text << errors.rdbuf();
    ADD_FAILURE() << "gpdasm failed (" << result.exit_code << "): " << text.str();
    return out;
  }
  std::ifstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    // A listing line is read as address, colon, word, mnemonic, operands and an optional comment
    // after a semicolon. Lines without a colon hold no decoded word and are passed over.
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string rest = line.substr(colon + 1);
    const size_t comment = rest.find(';');
    if (comment != std::string::npos) rest.resize(comment);
    std::istringstream fields(rest);
    std::string word, mnemonic;
    fields >> word >> mnemonic;
    if (mnemonic.empty()) continue;
    std::string operands;
    std::getline(fields, operands);
    Normalised n;
    for (char c : mnemonic) n.mnemonic.push_back(static_cast<char>(std::toupper(c)));
    // DW is how gpdasm writes a word it cannot decode. Its data operand is dropped, because our
    // side reduces such a word to "?" with no operands.
    if (n.mnemonic == "DW") {
      n.mnemonic = "?";
    } else {
      for (const std::string& token : SplitOperands(operands)) n.operands.push_back(ParseHex(token));
    }
    // The key keeps the unit of gpdasm's address column: the 12-bit and 14-bit tests look it up by
    // word address, the PIC18 test by byte address.
    out[static_cast<uint32_t>(std::stoul(line.substr(0, colon), nullptr, 16))] = n;
  }
  return out;
}

// Our text split into mnemonic and operand tokens.
std::pair<std::string, std::vector<std::string>> SplitText(const std::string& text) {
  // Trimming comes first so that padded names such as "NOP   " leave no blank to split at and
  // return with an empty operand list.
  const std::string trimmed = Trim(text);
  const size_t blank = trimmed.find(' ');
  if (blank == std::string::npos) return {trimmed, {}};
  return {trimmed.substr(0, blank), SplitOperands(trimmed.substr(blank + 1))};
}

// 12-bit and 14-bit text with C-style numbers: registers, literals and targets in hexadecimal,
// the destination as F or W, bit numbers in decimal (0-7 read the same in hexadecimal).
Normalised NormaliseMidRange(const std::string& text, int64_t target_mask) {
  Normalised n;
  if (text.empty() || text == "???") {
    n.mnemonic = "?";
    return n;
  }
  if (text[0] == ' ') {  // a literal word without a mnemonic
    n.mnemonic = "(none)";
    n.operands.push_back(ParseHex(Trim(text)));
    return n;
  }
  auto [mnemonic, tokens] = SplitText(text);
  n.mnemonic = mnemonic;
  for (const std::string& token : tokens) {
    // This test must come before ParseHex, since F is also a hexadecimal digit. It is unambiguous
    // only with C-style numbers, where the value 15 is written 0xF; the simple format would write
    // it as a bare F.
    if (token == "F" || token == "W") {
      n.operands.push_back(token == "F" ? 1 : 0);
    } else {
      n.operands.push_back(ParseHex(token));
    }
  }
  // Our decoder has added page bits from the word's position, and the mask takes them off again.
  // Word 0xA05 sits at 0x1A05 in the 12-bit test, so its target reads 0x0205, and 0x205 & 0x1FF =
  // 5.
  if (mnemonic == "GOTO" || mnemonic == "CALL") n.operands[0] &= target_mask;
  if (mnemonic == "TRIS") n.operands[0] &= 7;
  return n;
}

void NormaliseGpdasmMidRange(std::map<uint32_t, Normalised>& listing, int64_t target_mask) {
  for (auto& [address, n] : listing) {
    // Applies to gpdasm's side the same cuts that NormaliseMidRange makes on ours, so that only
    // bits held in the instruction word are compared. The listing comes from another program,
    // hence the check for missing operands before the first one is touched.
    if ((n.mnemonic == "GOTO" || n.mnemonic == "CALL") && !n.operands.empty()) {
      n.operands[0] &= target_mask;
    }
    if (n.mnemonic == "TRIS" && !n.operands.empty()) n.operands[0] &= 7;
  }
}

// PIC18 registers: "x12" banked, "12" / "F80" in the access bank; the access bit goes last
// as gpdasm writes it.
void AppendRegister(const std::string& token, Normalised& n, int64_t* access) {
  const size_t dot = token.find('.');
  const std::string reg = token.substr(0, dot);
  if (reg[0] == 'x') {
    n.operands.push_back(ParseHex(reg.substr(1)));
    *access = 1;
  } else {
    // The listing shows upper access-bank registers with their full address, while the comparison
    // uses the eight bits held in the word: F80 becomes 0x80.
    n.operands.push_back(ParseHex(reg) & 0xFF);
    *access = 0;
  }
  // A bit number follows its register after a dot, so "x12.0" appends 0x12 and then 0, and access
  // becomes 1.
  if (dot != std::string::npos) n.operands.push_back(std::stoll(token.substr(dot + 1)));
}

Normalised NormalisePic18(const std::string& text) {
  Normalised n;
  // The erased word keeps a mnemonic of its own instead of "?", which lets the divergence row for
  // 0xFFFF name it exactly.
  if (text.empty() || text == "???" || text == "NOP(FFFF)") {
    n.mnemonic = text == "NOP(FFFF)" ? "NOP(FFFF)" : "?";
    return n;
  }
  auto [mnemonic, tokens] = SplitText(text);
  n.mnemonic = mnemonic;
  using Layout = pic18::OperandLayout;
  // Built once, on first use, from the opcode table. Rows with a zero decode mask are left out,
  // and emplace keeps the first row when a name occurs more than once.
  static const std::map<std::string, Layout> kLayouts = [] {
    std::map<std::string, Layout> layouts;
    for (const pic18::OpcodeForm& row : pic18::kOpcodeForms) {
      if (row.decode_mask != 0) layouts.emplace(row.name, row.layout);
    }
    return layouts;
  }();
  const auto layout = kLayouts.find(mnemonic);
  // File operands may carry an x prefix or a dotted bit number, which ParseHex cannot read, so
  // they need AppendRegister. The layout from the table decides this; a mnemonic that is not in
  // the map takes the general path below.
  const bool file_form = layout != kLayouts.end() && (layout->second == Layout::kFile ||
                                                      layout->second == Layout::kFileDest ||
                                                      layout->second == Layout::kBitFile);
  if (file_form) {
    int64_t access = 0;
    AppendRegister(tokens.at(0), n, &access);
    // The order is register, bit or destination, then access: "DECF   x12,W" becomes 0x12, 0, 1.
    if (tokens.size() > 1) n.operands.push_back(tokens[1] == "F" ? 1 : 0);
    n.operands.push_back(access);
    return n;
  }
  for (const std::string& token : tokens) {
    // The FSR test is needed because ParseHex would accept "FSR1" and stop after its first letter,
    // returning 15 instead of 1.
    n.operands.push_back(token.rfind("FSR", 0) == 0 ? std::stoll(token.substr(3)) : ParseHex(token));
  }
  // Our text writes the fast flag of CALL only when it is set, so a missing flag is filled in as
  // 0: "CALL   6824" becomes 0x6824, 0.
  if (mnemonic == "CALL" && n.operands.size() == 1) n.operands.push_back(0);
  if (mnemonic == "CALL" || mnemonic == "GOTO") n.operands[0] &= 0x1FFFF;  // the part's range
  return n;
}

// Words that the listing reads differently from gpdasm, each for a reason of its own.
struct Divergence {
  uint32_t first;
  uint32_t last;
  const char* ours;     // our mnemonic there ("?" for no instruction)
  const char* reason;
};

void CompareListings(const std::map<uint32_t, Normalised>& ours,
                     const std::map<uint32_t, Normalised>& theirs,
                     const std::map<uint32_t, uint32_t>& word_at,
                     const std::vector<Divergence>& divergences) {
  int reported = 0;
  std::vector<bool> used(divergences.size(), false);
  for (const auto& [address, mine] : ours) {
    const auto found = theirs.find(address);
    // Every address of ours must have a gpdasm line, and the first one missing ends the
    // comparison. Addresses that occur only in gpdasm's map are not looked at.
    ASSERT_NE(found, theirs.end()) << "gpdasm has no line at " << std::hex << address;
    if (mine == found->second) continue;
    const uint32_t word = word_at.at(address);
    bool expected = false;
    for (size_t i = 0; i < divergences.size(); ++i) {
      const Divergence& d = divergences[i];
      // A mismatch is excused only when the word lies in a row's range and our mnemonic is the one
      // the row names, so a new kind of difference inside a known range still fails.
      if (word >= d.first && word <= d.last && mine.mnemonic == d.ours) expected = used[i] = true;
    }
    // At most 40 mismatches are printed, so that one wrong table row does not flood the output. By
    // then the test has already failed.
    if (!expected && reported++ < 40) {
      ADD_FAILURE() << "word " << std::hex << word << " at " << address << ": ours "
                    << ToString(mine) << ", gpdasm " << ToString(found->second);
    }
  }
  // A row that never applies no longer describes a real difference.
  for (size_t i = 0; i < divergences.size(); ++i) {
    EXPECT_TRUE(used[i]) << "unused divergence " << std::hex << divergences[i].first << ": "
                         << divergences[i].reason;
  }
}

TEST(GpdasmCrossCheck, Every12BitWord) {
  // Above the part's last page and clear of its configuration word at 0xFFF.
  const uint32_t base = 0x1000;
  // The HEX file counts bytes, so the word address is doubled.
  Block block{base * 2, {}};
  std::map<uint32_t, Normalised> ours;
  std::map<uint32_t, uint32_t> word_at;
  // The image stays empty, so page-select words that happen to precede a GOTO or CALL have no
  // influence; page bits come from the position alone.
  DecodeContext context;
  context.number_format = kC;
  for (uint32_t w = 0; w < 0x1000; ++w) {
    block.words.push_back(static_cast<uint16_t>(w));
    context.position = static_cast<uint16_t>(base + w);
    // GOTO (0xA00 to 0xBFF) holds nine target bits and CALL eight, so the mask depends on the
    // word.
    ours[base + w] = NormaliseMidRange(Decode12BitInstruction(static_cast<uint16_t>(w), context),
                                       w >= 0xA00 && w < 0xC00 ? 0x1FF : 0xFF);
    word_at[base + w] = w;
  }
  std::string skip;
  std::map<uint32_t, Normalised> theirs = RunGpdasm("p16c57", {block}, &skip);
  if (!skip.empty()) JX_MISSING_TOOL() << skip;
  NormaliseGpdasmMidRange(theirs, 0x1FF);
  // The shared mask above left nine bits in every target; CALL is cut to the same eight bits that
  // our side kept.
  for (auto& [address, n] : theirs) {
    if (n.mnemonic == "CALL") n.operands[0] &= 0xFF;
  }
  const std::vector<Divergence> divergences = {
      {0x001, 0x001, "?", "gpdasm reads TRIS 1"},
  };
  CompareListings(ours, theirs, word_at, divergences);
}

TEST(GpdasmCrossCheck, Every14BitWord) {
  // Clear of the configuration, ID and EEPROM words at 0x2000-0x21FF.
  const uint32_t base = 0x4000;
  Block block{base * 2, {}};
  std::map<uint32_t, Normalised> ours;
  std::map<uint32_t, uint32_t> word_at;
  DecodeContext context;
  context.number_format = kC;
  for (uint32_t w = 0; w < 0x4000; ++w) {
    block.words.push_back(static_cast<uint16_t>(w));
    // The highest position is 0x7FFF, which still fits the 16-bit field.
    context.position = static_cast<uint16_t>(base + w);
    ours[base + w] =
        NormaliseMidRange(Decode14BitInstruction(static_cast<uint16_t>(w), context), 0x7FF);
    word_at[base + w] = w;
  }
  std::string skip;
  std::map<uint32_t, Normalised> theirs = RunGpdasm("p16f877", {block}, &skip);
  if (!skip.empty()) JX_MISSING_TOOL() << skip;
  NormaliseGpdasmMidRange(theirs, 0x7FF);
  const char* const kLiteralGroup =
      "the literal group is told apart by all four sub-code bits; the other sub-codes keep "
      "their literal without a mnemonic";
  // A row may span words on which both sides agree, such as 0x0103 in the CLRW row. It needs at
  // least one real mismatch to count as used.
  const std::vector<Divergence> divergences = {
      {0x0061, 0x0061, "?", "gpdasm reads HALT"},
      {0x0020, 0x0020, "?", "only 0x0000 is NOP here; gpdasm ignores bits 6-5"},
      {0x0040, 0x0040, "?", "only 0x0000 is NOP here; gpdasm ignores bits 6-5"},
      {0x0060, 0x0060, "?", "only 0x0000 is NOP here; gpdasm ignores bits 6-5"},
      {0x0100, 0x017F, "CLRW", "gpdasm reads only 0x0103 as CLRW"},
      {0x3100, 0x33FF, "(none)", kLiteralGroup},
      {0x3500, 0x37FF, "(none)", kLiteralGroup},
      {0x3B00, 0x3BFF, "(none)", kLiteralGroup},
      {0x3D00, 0x3DFF, "(none)", kLiteralGroup},
      {0x3F00, 0x3FFF, "(none)", kLiteralGroup},
  };
  CompareListings(ours, theirs, word_at, divergences);
}

// Second word for FIRST: the pairs cover every second-word value across the sweeps.
uint16_t SecondWord(uint16_t first, uint32_t sweep) {
  // An odd multiplier modulo a power of two is a permutation, so the 4096 first words 0xC000 to
  // 0xCFFF meet each of the 4096 second words once. For example, 0xC001 gives 0x9E5 + 0x3A =
  // 0xA1F, hence 0xFA1F.
  if ((first & 0xF000) == 0xC000) {
    return static_cast<uint16_t>(0xF000 | (((first & 0xFFF) * 0x9E5u + 0x3A) & 0xFFF));
  }
  // Only ten bits of the first word vary here, so the sweep supplies bits 11-10 and has to run
  // from 0 to 3 to reach every value. 0xEC01 in sweep 1 gives 0x2C9 + 0x11 = 0x2DA, then 0xF6DA.
  return static_cast<uint16_t>(0xF000 | (sweep << 10) | (((first & 0x3FF) * 0x2C9u + 0x11) & 0x3FF));
}

bool IsFirstWord(uint16_t w) { return (w & 0xF000) == 0xC000 || (w & 0xFC00) == 0xEC00; }

TEST(GpdasmCrossCheck, EveryPic18WordWithSecondWords) {
  // Relative branches sit low enough that every target is inside the part; the rest may lie
  // beyond it, where gpdasm still decodes them.
  Block branches{0x4000, {}};
  Block rest{0x8000, {}};
  for (uint32_t w = 0; w < 0x10000; ++w) {
    Block& block = (w >= 0xD000 && w < 0xE800) ? branches : rest;
    block.words.push_back(static_cast<uint16_t>(w));
    if (IsFirstWord(static_cast<uint16_t>(w))) block.words.push_back(SecondWord(w, 0));
  }
  // One pass already gives the 0xC000 group all its second words; only the 0xEC00 group needs the
  // three further sweeps.
  for (uint32_t sweep = 1; sweep < 4; ++sweep) {
    for (uint32_t w = 0xEC00; w < 0xF000; ++w) {
      rest.words.push_back(static_cast<uint16_t>(w));
      rest.words.push_back(SecondWord(w, sweep));
    }
  }

  std::map<uint32_t, Normalised> ours;
  std::map<uint32_t, uint32_t> word_at;
  for (const Block* block : {&branches, &rest}) {
    // Each block gets a fresh decoder, so no first word is carried over into the other block.
    isa::Pic18Decoder run;
    uint32_t pending_address = 0;
    for (size_t i = 0; i < block->words.size(); ++i) {
      const uint32_t address = block->byte_address + static_cast<uint32_t>(2 * i);
      const uint16_t w = block->words[i];
      const std::string text = DecodePic18Instruction(run, w, address / 2);
      // Empty text alone does not prove a first word: 0x0001 has no text either. The decoder must
      // also be holding this very word; otherwise the empty text is recorded as "?".
      if (text.empty() && run.pending() == w) {
        pending_address = address;  // the whole instruction shows at its first word
        continue;
      }
      // A 0xF word completes an instruction only directly after a first word, and its text then
      // belongs to that word's address. In the plain run 0xF000 to 0xFFFF each word stands at its
      // own address.
      const uint32_t at = (w & 0xF000) == 0xF000 && i > 0 && IsFirstWord(block->words[i - 1])
                              ? pending_address
                              : address;
      ours[at] = NormalisePic18(text);
      // For a pair the first word is recorded, since the divergence ranges, such as 0xEE40 to
      // 0xEEFF, are given in first words.
      word_at[at] = at == address ? w : block->words[i - 1];
    }
  }
  std::string skip;
  const std::map<uint32_t, Normalised> theirs = RunGpdasm("p18f8722", {branches, rest}, &skip);
  if (!skip.empty()) JX_MISSING_TOOL() << skip;
  const std::vector<Divergence> divergences = {
      {0xFFFF, 0xFFFF, "NOP(FFFF)", "the listing names an erased word"},
      {0xEE40, 0xEEFF, "LFSR", "bits 7-6 of the first word are not examined"},
      {0x0001, 0x0001, "?", "gpdasm reads HALT; the table leaves the word without text"},
  };
  CompareListings(ours, theirs, word_at, divergences);
}

}  // namespace
}  // namespace jx::jxw
