/*
 * Checks the encoder against hand-worked words, against the opcode table's decoder and against
 * gpasm and gpdasm. The tool test builds one program twice through TwinProgram, as records in a
 * page image and as assembler source, so both sides have the same layout. The records become HEX
 * text through label resolution and RomOutput, and the bytes are compared with gpasm's. The
 * disassembler's text for those bytes is then compared with gpdasm's after both are reduced to a
 * mnemonic and numbers. Records and lookups count addresses in words, while HEX files and
 * assembler source count bytes, hence the factors of 2.
 */
#include "compiler/codegen/isa/jx_encode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "common/isa/pic18_opcodes.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/codegen/isa/isa_tool_runner.h"
#include "compiler/codegen/isa/jx_disasm.h"
#include "compiler/codegen/isa/jx_isa_test_records.h"
#include "compiler/codegen/isa/jx_rom_images.h"
#include "compiler/codegen/isa/jx_rom_output.h"
#include "compiler/codegen/isa/jx_rom_output_testing.h"
#include "compiler/codegen/isa/pic18f452_test_device.h"

namespace jx::codegen {
namespace {

using test::Rec;

// Known words of the instruction forms, worked out by hand from the opcode layouts.
struct EncodeCase {
  const char* what;
  uint8_t id;
  // Read according to the form: a register address, register * 8 + bit, a literal, or a branch
  // target as a word address.
  uint16_t operand;
  uint32_t address;
  uint16_t expected;
};

TEST(EncodeMachineWord, SingleWordForms) {
  const EncodeCase cases[] = {
      {"ADDWF ,W access RAM", 1, 0x025, 0x10, 0x2425},
      {"ADDWF ,W banked", 1, 0x125, 0x10, 0x2525},
      {"ADDWF ,W access SFR", 1, 0xFE8, 0x10, 0x24E8},
      {"ADDWF ,W split edge in access", 1, 0x07F, 0x10, 0x247F},
      {"ADDWF ,W first banked", 1, 0x080, 0x10, 0x2580},
      {"ADDWF ,W last banked below SFRs", 1, 0xF7F, 0x10, 0x257F},
      {"ADDWF ,W first access SFR", 1, 0xF80, 0x10, 0x2480},
      {"ADDWF ,F", 0, 0x025, 0x10, 0x2625},
      {"BSF F81.3", 54, 0xF81 * 8 + 3, 0x10, 0x8681},
      {"BCF x25.7", 53, 0x125 * 8 + 7, 0x10, 0x9F25},
      {"BRA back one", 67, 0xFF, 0x100, 0xD7FE},
      {"BZ next", 69, 6, 5, 0xE000},
      {"BNZ back 128", 65, 0x100 - 127, 0x100, 0xE180},
      {"RCALL ahead 1023", 68, 0x100 + 1024, 0x100, 0xDBFF},
      {"MOVLW masks to a byte", 76, 0x1A5, 0x10, 0x0EA5},
      {"MOVLB", 75, 5, 0x10, 0x0105},
      {"MOVLB unknown bank", 75, 0xFF, 0x10, 0x0100},
      {"RETURN fast bit from operand", 84, 1, 0x10, 0x0013},
      {"RETFIE fast", 82, 0, 0x10, 0x0011},
      {"RESET ignores its operand", 80, 0x1234, 0x10, 0x00FF},
      {"CLRW ignores its operand", 100, 0x1234, 0x10, 0x6AE8},
      {"TRAP", 109, 0x55, 0x10, 0x00E0},
      {"NOP ignores its operand", 32, 0x55, 0x10, 0x0000},
      {"raw data word", 107, 0xBEEF, 0x10, 0xBEEF},
      {"FNOP", 111, 0, 0x10, 0xFFFF},
      {"empty word", 113, 0x1234, 0x10, 0x0000},
      {"id beyond the table", 200, 0x1234, 0x10, 0x0000},
  };
  for (const EncodeCase& c : cases) {
    // A new encoder for each case keeps a pending second word from reaching the next one.
    Pic18Encoder encoder(0x7F);
    EXPECT_EQ(encoder.EncodeMachineWord(Rec(c.id, c.operand), c.address), c.expected) << c.what;
  }
}

// Id 1 would otherwise encode 0x1234 as a register operand; the flag has to win over the form.
TEST(EncodeMachineWord, RawDataFlagKeepsTheOperandForAnyId) {
  Pic18Encoder encoder(0x7F);
  EXPECT_EQ(encoder.EncodeMachineWord(Rec(1, 0x1234, kFlagRawData), 7), 0x1234);
}

// Two-word instructions: the second record's word comes from the first record.
struct TwoWordCase {
  const char* what;
  uint8_t id;
  uint16_t operand;
  // For GOTO and CALL this holds target bits 16 to 19 and for MOVFF the destination. LFSR ignores
  // it, which the 0x99 in its case shows.
  uint16_t second_operand;
  uint32_t address;
  uint16_t first;
  uint16_t second;
};

TEST(EncodeMachineWord, TwoWordForms) {
  const TwoWordCase cases[] = {
      {"GOTO 0x1234", 73, 0x1234, 0, 0x10, 0xEF34, 0xF012},
      {"GOTO 0x1234 with bit 16", 73, 0x1234, 1, 0x10, 0xEF34, 0xF112},
      {"CALL fast", 105, 0x00FF, 0, 0x20, 0xEDFF, 0xF000},
      {"CALL 0x3FFF", 70, 0x3FFF, 0, 0x20, 0xECFF, 0xF03F},
      {"LFSR 2, 0x123", 103, 0x2123, 0x99, 0x30, 0xEE21, 0xF023},
      {"MOVFF 0x123 -> 0xFE8", 28, 0x123, 0xFE8, 0x30, 0xC123, 0xFFE8},
      {"two-word pair above 64K words", 73, 0x0004, 1, 0x1FFFE, 0xEF04, 0xF100},
  };
  for (const TwoWordCase& c : cases) {
    Pic18Encoder encoder(0x7F);
    EXPECT_EQ(encoder.EncodeMachineWord(Rec(c.id, c.operand), c.address), c.first) << c.what;
    // Must use the same encoder as the first record and the very next address, or the pending word
    // is not found.
    EXPECT_EQ(encoder.EncodeMachineWord(Rec(104, c.second_operand), c.address + 1), c.second)
        << c.what;
  }
}

TEST(EncodeMachineWord, PendingSecondWordOnlyAtTheNextAddress) {
  Pic18Encoder encoder(0x7F);
  encoder.EncodeMachineWord(Rec(73, 0x1234), 0x10);
  // A second-word record elsewhere encodes on its own.
  EXPECT_EQ(encoder.EncodeMachineWord(Rec(104, 0x0AB), 0x40), 0xF0AB);
  // The pending word was dropped: the next address no longer merges.
  EXPECT_EQ(encoder.EncodeMachineWord(Rec(104, 0x001), 0x11), 0xF001);

  // A walk restarting at word 0 forgets a pending word, as does Reset.
  encoder.EncodeMachineWord(Rec(73, 0x1234), 0xFFFF);
  EXPECT_EQ(encoder.EncodeMachineWord(Rec(32, 0), 0), 0x0000);
  encoder.EncodeMachineWord(Rec(73, 0x1234), 0x20);
  encoder.Reset();
  // A word still pending would give 0xF512 here: 0xF012 with the 5 merged into bits 8 to 11.
  EXPECT_EQ(encoder.EncodeMachineWord(Rec(104, 0x005), 0x21), 0xF005);
}

// Offsets count from the word after the branch, so an 8-bit branch reaches from 127 words back to
// 128 ahead of its own address, and an 11-bit one from 1023 back to 1024 ahead. Each limit is
// tested together with the first target beyond it.
TEST(RelativeBranchOffset, FieldsAndReach) {
  EXPECT_EQ(RelativeBranchOffset(0xFF, 0x100, 11), 0x7FE);
  EXPECT_EQ(RelativeBranchOffset(6, 5, 8), 0);
  EXPECT_EQ(RelativeBranchOffset(0x100 + 128, 0x100, 8), 0x7F);
  EXPECT_TRUE(BranchInRange(0x100 + 128, 0x100, 8));
  EXPECT_FALSE(BranchInRange(0x100 + 129, 0x100, 8));
  EXPECT_TRUE(BranchInRange(0x100 - 127, 0x100, 8));
  EXPECT_FALSE(BranchInRange(0x100 - 128, 0x100, 8));
  EXPECT_TRUE(BranchInRange(0x1000 + 1024, 0x1000, 11));
  EXPECT_FALSE(BranchInRange(0x1000 + 1025, 0x1000, 11));
  EXPECT_TRUE(BranchInRange(0x1000 - 1023, 0x1000, 11));
  EXPECT_FALSE(BranchInRange(0x1000 - 1024, 0x1000, 11));
}

// The record that the code generator would emit for a decoded one-word instruction.
MACHINE_RECORD RecordOfWord(const pic18::OpcodeForm& form, uint16_t word, uint32_t address) {
  using pic18::OperandLayout;
  const uint16_t f = word & 0xFF;
  const bool banked = word & 0x100;
  // Access-bank operands above the split are SFRs; banked ones are shown in bank 1.
  const uint16_t reg = banked ? static_cast<uint16_t>(0x100 + f) : (f > 0x7F ? 0xF00 + f : f);
  // Layouts not handled below keep operand 0.
  MACHINE_RECORD r = Rec(form.id, 0);
  switch (form.layout) {
    case OperandLayout::kFileDest:
    case OperandLayout::kFile:
      r.Operand = reg;
      break;
    case OperandLayout::kBitFile:
      r.Operand = static_cast<uint16_t>(reg * 8 + ((word >> 9) & 7));
      break;
    case OperandLayout::kLiteral8:
    case OperandLayout::kBank:
      r.Operand = word & 0xFF;
      break;
    case OperandLayout::kRelative8:
    case OperandLayout::kRelative11: {
      const int width = form.layout == OperandLayout::kRelative8 ? 8 : 11;
      int offset = word & ((1 << width) - 1);
      // Sign-extends the field: 0x7FE with 11 bits is 2046 - 2048 = -2.
      if (offset >= 1 << (width - 1)) offset -= 1 << width;
      r.Operand = static_cast<uint16_t>(static_cast<int>(address) + 1 + offset);
      break;
    }
    default:
      break;
  }
  return r;
}

// Decodes every 16-bit value, rebuilds the record and expects the encoder to return the same word.
TEST(EncodeMachineWord, EveryOneWordInstructionWordRoundTrips) {
  // Far enough from word 0 that the longest backward branch still has a positive target: 0x2000 +
  // 1 - 1024 = 0x1C01.
  const uint32_t address = 0x2000;
  std::set<uint8_t> met;
  for (uint32_t word = 0; word <= 0xFFFF; ++word) {
    const pic18::OpcodeForm* form = pic18::DecodeOpcodeForm(static_cast<uint16_t>(word));
    // Leaves out words without a form, two-word instructions and second words, since a single
    // record does not make up the whole instruction there.
    if (form == nullptr || form->words != 1 || form->layout == pic18::OperandLayout::kSecondWord)
      continue;
    Pic18Encoder encoder(0x7F);
    const MACHINE_RECORD record = RecordOfWord(*form, static_cast<uint16_t>(word), address);
    ASSERT_EQ(encoder.EncodeMachineWord(record, address), word)
        << form->name << " word 0x" << std::hex << word;
    met.insert(form->id);
  }
  // Every decodable one-word form was met.
  for (const pic18::OpcodeForm& form : pic18::kOpcodeForms) {
    // A form with decode mask 0 is not expected from the decoder, so its absence from the set is
    // no failure.
    if (form.decode_mask != 0 && form.words == 1 &&
        form.layout != pic18::OperandLayout::kSecondWord) {
      EXPECT_TRUE(met.count(form.id)) << form.name;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Every id against gpasm and gpdasm.

std::string Fmt(const char* format, long a = 0, long b = 0) {
  // FORMAT may use fewer than two values, as printf ignores surplus arguments. Those it uses must
  // be read as long, with %ld or %lX.
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return buffer;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// A program laid out twice: as records in a page image and as gpasm source.
class TwinProgram {
 public:
  explicit TwinProgram(uint32_t start) : here_(start) {
    images_.AttachPage(0);
    // START is a word address and org takes bytes: word 0x800 becomes org 0x1000.
    asm_ = Fmt("        org 0x%lX\n", 2L * start);
  }

  uint32_t here() const { return here_; }
  RomImages& images() { return images_; }
  // The end line is added to a copy, so samples can still be appended after a call.
  std::string source() const { return asm_ + "        end\n"; }
  const std::set<uint8_t>& ids() const { return ids_; }
  const std::map<uint32_t, std::string>& lines() const { return lines_; }

  // Binds the label at the current word on both sides: by number in the image and by name in the
  // source. No word is used, and instructions may refer to the label before it is placed.
  void Label(uint16_t label, const std::string& name) {
    images_.AddPageLabel(label, here_);
    asm_ += name + ":\n";
  }
  // RECORD and TEXT must describe the same word, because the later comparison relies on both
  // layouts advancing together. The id is noted for the coverage check and the text for failure
  // messages.
  void One(MACHINE_RECORD record, const std::string& text) {
    ids_.insert(record.InstrId);
    record.Line = static_cast<uint16_t>(lines_.size() + 1);
    images_.WriteRomWord(record, here_);
    lines_[here_] = text;
    asm_ += "        " + text + "\n";
    ++here_;
  }
  // Only the first word gets an entry in lines_, so a lookup for the second word has to go back to
  // the one before it.
  void Two(MACHINE_RECORD record, uint16_t second_operand, const std::string& text) {
    One(record, text);
    MACHINE_RECORD second = Rec(pic18::kIdSecondWord, second_operand);
    ids_.insert(second.InstrId);
    images_.WriteRomWord(second, here_);
    ++here_;
  }
  // Steps over one word without writing a record. The source moves on by the same two bytes,
  // leaving a gap in gpasm's output.
  void Hole() {
    ids_.insert(pic18::kIdEmptyWord);
    asm_ += "        org $+2\n";
    ++here_;
  }

 private:
  RomImages images_;
  std::string asm_;
  uint32_t here_;
  std::set<uint8_t> ids_;
  std::map<uint32_t, std::string> lines_;
};

void AddSamples(TwinProgram& p) {
  using pic18::OperandLayout;
  // Takes both sides of the access-bank edges, 0x07F and 0x080 as well as 0xF7F and 0xF80, along
  // with banked addresses and the ends of the range.
  const uint16_t registers[] = {0x000, 0x025, 0x07F, 0x080, 0x125, 0x5FF, 0xF7F, 0xF80, 0xFE8, 0xFFF};
  const uint16_t bit_registers[] = {0x025, 0x0A0, 0x125, 0xF81, 0xFFF};
  const uint16_t literals[] = {0x00, 0x5A, 0xFF};
  for (const pic18::OpcodeForm& form : pic18::kOpcodeForms) {
    const std::string name = Lower(form.name);
    const uint8_t id = form.id;
    // Forms with decode mask 0 get their samples from AddCompilerForms, and second words come with
    // each call of Two.
    if (form.decode_mask == 0 || id == pic18::kIdSecondWord) continue;  // compiler forms below
    switch (form.layout) {
      case OperandLayout::kFileDest:
        for (uint16_t reg : registers)
          p.One(Rec(id, reg), name + Fmt(" 0x%lX, %ld", reg,
                                         form.destination == pic18::Destination::kF ? 1 : 0));
        break;
      case OperandLayout::kFile:
        for (uint16_t reg : registers) p.One(Rec(id, reg), name + Fmt(" 0x%lX", reg));
        break;
      case OperandLayout::kBitFile:
        for (uint16_t reg : bit_registers)
          for (int bit : {0, 3, 7})
            p.One(Rec(id, static_cast<uint16_t>(reg * 8 + bit)), name + Fmt(" 0x%lX, %ld", reg, bit));
        break;
      case OperandLayout::kLiteral8:
        for (uint16_t k : literals) p.One(Rec(id, k), name + Fmt(" 0x%lX", k));
        break;
      case OperandLayout::kBank:
        for (int bank : {0, 5, 15}) p.One(Rec(id, static_cast<uint16_t>(bank)), name + Fmt(" 0x%lX", bank));
        break;
      case OperandLayout::kFast:
        // The fast bit is part of the form's base word here, so the record's operand stays 0 and
        // the source shows the bit.
        p.One(Rec(id, 0), name + Fmt(" %ld", form.base & 1));
        break;
      case OperandLayout::kRelative8:
      case OperandLayout::kRelative11: {
        const bool wide = form.layout == OperandLayout::kRelative11;
        // Covers both ends of each offset field and the values around zero.
        const int offsets8[] = {-128, -1, 0, 1, 127};
        const int offsets11[] = {-1024, -1, 0, 700, 1023};
        for (int k = 0; k < 5; ++k) {
          // Recomputed for each sample, as One moves the position on. With a start at word 0x800
          // the farthest backward target is still positive: 0x800 + 1 - 1024 = 0x401.
          long target = long{p.here()} + 1 + (wide ? offsets11[k] : offsets8[k]);
          // The record takes the target in words and the source takes it in bytes.
          p.One(Rec(id, static_cast<uint16_t>(target)), name + Fmt(" 0x%lX", 2 * target));
        }
        break;
      }
      case OperandLayout::kCallGoto:
        for (long target : {0L, 0x1234L, 0x3FFFL, 0x12345L, 0xFFFFFL}) {
          std::string text = name + Fmt(" 0x%lX", 2 * target);
          if (id == pic18::kIdCall) text += ", 0";
          if (id == pic18::kIdCallFast) text += ", 1";
          // A target wider than 16 bits is split over the two records: 0x12345 gives operand
          // 0x2345 and second operand 1.
          p.Two(Rec(id, static_cast<uint16_t>(target)), static_cast<uint16_t>(target >> 16), text);
        }
        break;
      case OperandLayout::kLfsr:
        // The FSR number sits above the 12-bit literal in one operand: FSR 2 with 0x123 is 0x2123.
        for (auto [fsr, k] : {std::pair{0, 0}, {1, 0xABC}, {2, 0x123}, {2, 0xFFF}})
          p.Two(Rec(id, static_cast<uint16_t>(fsr << 12 | k)), 0, name + Fmt(" %ld, 0x%lX", fsr, k));
        break;
      case OperandLayout::kMovff:
        for (auto [from, to] : {std::pair{0x025, 0xFE8}, {0x123, 0x5FF}, {0xFFF, 0x000}})
          p.Two(Rec(id, static_cast<uint16_t>(from)), static_cast<uint16_t>(to),
                name + Fmt(" 0x%lX, 0x%lX", from, to));
        break;
      case OperandLayout::kNone:
        p.One(Rec(id, 0), name);
        break;
      case OperandLayout::kSecondWord:
      case OperandLayout::kRawData:
        break;
    }
  }
}

// The compiler's own forms: labels the linker resolves, data words, empty words.
void AddCompilerForms(TwinProgram& p) {
  // One label is placed before its uses and the other after them, so both backward and forward
  // references are resolved.
  const uint16_t kNear = 500, kAhead = 501;
  p.One(Rec(32, 0), "nop");
  p.Label(kNear, "near_label");
  p.One(Rec(pic18::kIdMovphw, kNear), "movlw high near_label");
  p.One(Rec(pic18::kIdMovplw, kNear), "movlw low near_label");
  p.One(Rec(pic18::kIdMovpuw, kNear), "movlw upper near_label");
  p.One(Rec(pic18::kIdMovplw, kAhead), "movlw low ahead_label");
  p.One(Rec(pic18::kIdDataLabel, kNear, kFlagShowAsData), "dw near_label");
  p.One(Rec(pic18::kIdJumpLabel, kAhead), "bra ahead_label");
  // With this flag the operand is a label number; without it, 500 would be taken as a word
  // address.
  p.One(Rec(pic18::kIdBra, kNear, kFlagLabelOperand), "bra near_label");
  p.One(Rec(60, kAhead, kFlagLabelOperand), "bc ahead_label");
  p.One(Rec(68, kNear, kFlagLabelOperand), "rcall near_label");
  p.Two(Rec(pic18::kIdCallLabel, kAhead), 0, "call ahead_label, 0");
  p.Two(Rec(pic18::kIdGotoLabel, kNear), 0, "goto near_label");
  // This operand is a word address, not a label, so the source shows it doubled.
  p.Two(Rec(pic18::kIdGotoAlternate, 0x1234), 0, "goto 0x2468");
  // The record has no register operand; its word equals CLRF on WREG at 0xFE8.
  p.One(Rec(pic18::kIdClrw, 0), "clrf 0xFE8");
  p.One(Rec(pic18::kIdRawData, 0x1234, kFlagRawData | kFlagShowAsData), "dw 0x1234");
  p.One(Rec(pic18::kIdRawData, 0xFFFF, kFlagRawData | kFlagShowAsData), "dw 0xFFFF");
  p.One(Rec(pic18::kIdFnop, 0), "dw 0xFFFF");
  // The gap lies between two nops, so a filler byte written by only one side shows up as a
  // difference.
  p.Hole();
  p.One(Rec(32, 0), "nop");
  p.Label(kAhead, "ahead_label");
  p.One(Rec(32, 0), "nop");
}

// Operands of one instruction as numbers, in gpdasm's order.
struct Decoded {
  std::string mnemonic;
  std::vector<long> operands;
  // Lets EXPECT_EQ compare mnemonic and operands in one step.
  bool operator==(const Decoded&) const = default;
};

// Lives in the namespace of Decoded so that the test framework finds it and prints readable
// failures.
std::ostream& operator<<(std::ostream& out, const Decoded& d) {
  out << d.mnemonic;
  for (long v : d.operands) out << " " << std::hex << v;
  return out;
}

// Splits the text after the mnemonic at commas. Base 0 lets strtol accept both 0x-prefixed and
// decimal operands.
Decoded FromGpdasm(const std::string& text) {
  Decoded d;
  std::stringstream in(text);
  in >> d.mnemonic;
  std::string rest;
  std::getline(in, rest);
  std::stringstream ops(rest);
  std::string op;
  while (std::getline(ops, op, ',')) d.operands.push_back(std::strtol(op.c_str(), nullptr, 0));
  return d;
}

// Our register token: "x25" (banked), "25" or "FE8" (access; the access bit is clear).
void PushRegister(const std::string& token, Decoded& d, bool with_access) {
  const bool banked = !token.empty() && token[0] == 'x';
  long value = std::strtol(token.c_str() + (banked ? 1 : 0), nullptr, 16);
  // With a separate access operand only the 8-bit field is compared, so FE8 becomes E8. MOVFF has
  // no such bit and keeps the full address.
  d.operands.push_back(with_access ? (value & 0xFF) : value);
}

// Brings a listing text into the number form of FromGpdasm. FORM must be that of the instruction's
// first word, because the text alone does not tell a register from a literal or a target.
Decoded FromOurs(const std::string& text, const pic18::OpcodeForm& form) {
  using pic18::OperandLayout;
  Decoded d;
  std::stringstream in(text);
  in >> d.mnemonic;
  d.mnemonic = Lower(d.mnemonic);
  std::string rest;
  std::getline(in, rest);
  // If nothing but spaces follows the mnemonic, the search returns npos and the whole rest is
  // erased, leaving no tokens.
  rest.erase(0, rest.find_first_not_of(' '));
  std::vector<std::string> tokens;
  std::stringstream ops(rest);
  for (std::string token; std::getline(ops, token, ',');) tokens.push_back(token);
  auto hex = [](const std::string& t) { return std::strtol(t.c_str(), nullptr, 16); };
  // The access operand is 1 for a banked register, marked by "x", and 0 otherwise.
  auto access = [](const std::string& t) { return !t.empty() && t[0] == 'x' ? 1L : 0L; };
  switch (form.layout) {
    case OperandLayout::kFileDest:
      PushRegister(tokens.at(0), d, true);
      d.operands.push_back(tokens.at(1) == "F" ? 1 : 0);
      d.operands.push_back(access(tokens.at(0)));
      break;
    case OperandLayout::kFile:
      PushRegister(tokens.at(0), d, true);
      d.operands.push_back(access(tokens.at(0)));
      break;
    case OperandLayout::kBitFile: {
      const std::string reg = tokens.at(0).substr(0, tokens[0].find('.'));
      PushRegister(reg, d, true);
      // The bit number follows the dot and is decimal, unlike the register before it.
      d.operands.push_back(std::strtol(tokens[0].c_str() + tokens[0].find('.') + 1, nullptr, 10));
      d.operands.push_back(access(reg));
      break;
    }
    case OperandLayout::kCallGoto:
      d.operands.push_back(hex(tokens.at(0)));
      // 0xEF00 is GOTO, which has no fast operand. CALL gets one in either case: 1 if the text
      // ends in ",1" and 0 if that part is absent.
      if (form.base != 0xEF00) d.operands.push_back(tokens.size() > 1 ? 1 : 0);
      break;
    case OperandLayout::kLfsr:
      // Skips the three letters of "FSR" to reach the register number.
      d.operands.push_back(std::strtol(tokens.at(0).c_str() + 3, nullptr, 10));
      d.operands.push_back(hex(tokens.at(1)));
      break;
    case OperandLayout::kMovff:
      PushRegister(tokens.at(0), d, false);
      PushRegister(tokens.at(1), d, false);
      break;
    case OperandLayout::kNone:
      break;
    default:
      // Literals, banks, fast bits and branch targets are all plain hexadecimal in the listing.
      for (const std::string& token : tokens) d.operands.push_back(hex(token));
      break;
  }
  return d;
}

// Requires each id in the table to have a sample, then compares the HEX bytes with gpasm's and the
// listing texts with gpdasm's.
TEST(InstructionTable, EveryIdEncodesAndDisassemblesAsGputilsDoes) {
  if (!test::HaveTool("gpasm") || !test::HaveTool("gpdasm")) JX_MISSING_TOOL() << "gputils missing";
  const std::string folder = jx::test::MakeTempDir("isa-table");
  const IsaTableDevice device = test::Pic18f452TestDevice();

  TwinProgram program(0x800);
  AddCompilerForms(program);
  AddSamples(program);
  // An opcode form added to the table without a sample fails here.
  for (unsigned id = 0; id < pic18::kOpcodeFormCount; ++id)
    EXPECT_TRUE(program.ids().count(static_cast<uint8_t>(id))) << "id " << id << " has no sample";

  // Label operands hold label numbers until this call, so it has to come before the HEX text is
  // made.
  ASSERT_TRUE(program.images().ResolveLabels().ok());
  RomOutput output;
  const std::string ours = output.HexText(program.images(), device, kHexInhx32, test::NoConstTables());
  const std::string our_path = folder + "/ours.hex";
  test::WriteText(our_path, ours);

  std::string error;
  const std::string gpasm_hex =
      test::AssembleP18f452(folder, "reference", program.source(), {}, &error);
  ASSERT_FALSE(gpasm_hex.empty()) << error;

  std::map<uint32_t, uint8_t> our_bytes, reference_bytes;
  ASSERT_TRUE(test::HexToBytes(ours, our_bytes, &error)) << error;
  ASSERT_TRUE(test::HexToBytes(test::ReadText(gpasm_hex), reference_bytes, &error)) << error;
  // Name the sample of every differing byte before comparing the whole images.
  std::set<uint32_t> addresses;
  // Collects the addresses of both images, so a byte present in only one of them is also reported.
  for (const auto& [address, value] : our_bytes) addresses.insert(address);
  for (const auto& [address, value] : reference_bytes) addresses.insert(address);
  int reported = 0;
  for (uint32_t address : addresses) {
    auto ours_at = our_bytes.find(address);
    auto reference_at = reference_bytes.find(address);
    // An absent byte is -1, which differs from each real value, including 0.
    const int mine = ours_at == our_bytes.end() ? -1 : ours_at->second;
    const int theirs = reference_at == reference_bytes.end() ? -1 : reference_at->second;
    // Only differing bytes advance the counter, and the detailed messages stop after 21. The
    // comparison of the whole images below still fails.
    if (mine == theirs || reported++ > 20) continue;
    // Finds the last sample that starts at or before this word, which also gives the right text
    // for the second word of a pair.
    auto sample = program.lines().upper_bound(address / 2);
    const std::string what = sample == program.lines().begin() ? "" : std::prev(sample)->second;
    ADD_FAILURE() << "byte 0x" << std::hex << address << ": ours " << mine << ", gpasm "
                  << theirs << " (" << what << ")";
  }
  EXPECT_EQ(our_bytes, reference_bytes);

  // Disassembly: our list-file text against gpdasm's reading of our file.
  test::ToolOutput dasm = test::RunTool({"gpdasm", "-p18f452", our_path}, folder);
  ASSERT_TRUE(dasm.ok) << dasm.output;
  std::map<uint32_t, std::string> reference_text;
  // Matches a six-digit byte address, a four-digit word and the instruction text; other lines of
  // the output are passed over.
  const std::regex line_pattern(R"(^([0-9a-f]{6}):\s+[0-9a-f]{4}\s+(\S.*)$)");
  std::stringstream lines(dasm.output);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_match(line, match, line_pattern))
      reference_text[static_cast<uint32_t>(std::stoul(match[1], nullptr, 16)) / 2] = match[2];
  }

  // One object serves the whole walk, since it must remember the first word of a pair until the
  // second arrives.
  Pic18Disassembler disassembler(device);
  size_t compared = 0;
  for (uint32_t w = 0x800; w < program.here(); ++w) {
    MACHINE_RECORD record;
    program.images().ReadRomWord(record, w);
    if (record.InstrId == pic18::kIdEmptyWord) continue;
    // Program words are stored low byte first. The image comparison is already done, so entries
    // that operator[] adds for absent bytes no longer affect it.
    const uint16_t word = static_cast<uint16_t>(our_bytes[2 * w] | our_bytes[2 * w + 1] << 8);
    const std::string text = disassembler.DisassembleWord(word, w, record);
    // First words of pairs give no text yet, and data words have no instruction to compare.
    if (text.empty() || (record.Flags & kFlagShowAsData)) continue;
    // The text of a pair appears at its second word, but the sample and gpdasm's line are looked
    // up at the first. FNOP also starts with 0xF, yet stands alone.
    const bool second = (word & 0xF000) == 0xF000 && text != "NOP(FFFF)";
    const uint32_t start = second ? w - 1 : w;
    const uint16_t first_word =
        static_cast<uint16_t>(our_bytes[2 * start] | our_bytes[2 * start + 1] << 8);
    const std::string& line = program.lines().at(start);
    if (text == "NOP(FFFF)") {
      EXPECT_EQ(reference_text[w], "dw      0xffff") << line;
      continue;
    }
    const pic18::OpcodeForm* form = pic18::DecodeOpcodeForm(first_word);
    ASSERT_NE(form, nullptr) << line;
    const Decoded mine = FromOurs(text, *form);
    // gpdasm cuts code addresses to the part's program memory; the words themselves were
    // compared with gpasm above.
    if (form->layout == pic18::OperandLayout::kCallGoto &&
        mine.operands.at(0) >= 2L * device.rom_words)
      continue;
    EXPECT_EQ(mine, FromGpdasm(reference_text[start]))
        << line << "\n  ours:   " << text << "\n  gpdasm: " << reference_text[start];
    ++compared;
  }
  // Guards against a pass in which the skips above left too little to compare.
  EXPECT_GT(compared, 300u);
}

}  // namespace
}  // namespace jx::codegen
