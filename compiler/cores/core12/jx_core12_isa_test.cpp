// The 12-bit instruction words and their list-file text: every instruction form with its
// operand extremes against gpasm, the decoder against gpdasm, and the texts the list file
// shows for a table of words.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "common/hex/jx_hex_record.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/cores/core12/jx_core12_encode.h"
#include "compiler/cores/core12/jx_core12_text.h"
#include "compiler/cores/core14/core14_test_tools.h"

namespace jx::core12 {
namespace {

using codegen::MACHINE_RECORD;
namespace tools = core14::test;

// Builds a record from the few fields these tests need; those not named keep their defaults.
MACHINE_RECORD Rec(uint8_t id, uint16_t operand, uint16_t flags = 0, uint16_t reg = 0) {
  return {.InstrId = id, .Flags = flags, .Operand = operand, .RegAddr = reg};
}

// One instruction in two notations: id and operand go to the encoder, the line goes to gpasm, and
// both must give the same word.
struct Form {
  uint8_t id;
  uint16_t operand;
  std::string line;
};

// Every id this core has an instruction for, with the assembler line that gives the same word.
// Register operands of banks 1 to 3 keep their low five bits in the word.
std::vector<Form> AllForms() {
  std::vector<Form> forms;
  struct Named {
    uint8_t id;
    const char* name;
  };
  const Named bytes[] = {{op::ADDWF_F, "addwf"}, {op::ANDWF_F, "andwf"}, {op::COMF_F, "comf"},
                         {op::DECF_F, "decf"},   {op::DECFSZ_F, "decfsz"}, {op::INCF_F, "incf"},
                         {op::INCFSZ_F, "incfsz"}, {op::IORWF_F, "iorwf"}, {op::MOVF_F, "movf"},
                         {op::RLF_F, "rlf"},     {op::RRF_F, "rrf"},     {op::SUBWF_F, "subwf"},
                         {op::SWAPF_F, "swapf"}, {op::XORWF_F, "xorwf"}};
  // The first three addresses lie in bank 0, the others in banks 1, 2 and 3. 0x30, 0x5A and 0x7F
  // must encode as 0x10, 0x1A and 0x1F.
  const uint16_t registers[] = {0x00, 0x07, 0x1F, 0x30, 0x5A, 0x7F};
  for (const Named& b : bytes) {
    for (uint16_t r : registers) {
      // The assembler gets the address already cut to five bits, while the record keeps the full
      // one, so the encoder's own masking is put to the test.
      const std::string f = tools::HexText(r & 0x1F);
      forms.push_back({b.id, r, std::string(b.name) + " " + f + ",f"});
      // The W form's id directly follows the F form's id in the shared numbering.
      forms.push_back({static_cast<uint8_t>(b.id + 1), r, std::string(b.name) + " " + f + ",w"});
    }
  }
  for (uint16_t r : registers) {
    const std::string f = tools::HexText(r & 0x1F);
    forms.push_back({op::CLRF, r, "clrf " + f});
    forms.push_back({op::MOVWF, r, "movwf " + f});
    for (uint8_t bit : {0, 3, 7}) {
      // Bit operands use the register x 8 + bit form. Register 0x5A with bit 3 is 0x2D3, and BCF
      // of it must come out as 0x47A.
      const uint16_t a = static_cast<uint16_t>(r * 8 + bit);
      const std::string operand = f + "," + std::to_string(bit);
      forms.push_back({op::BCF, a, "bcf " + operand});
      forms.push_back({op::BSF, a, "bsf " + operand});
      forms.push_back({op::BTFSC, a, "btfsc " + operand});
      forms.push_back({op::BTFSS, a, "btfss " + operand});
    }
  }
  const Named literals[] = {{op::ANDLW, "andlw"}, {op::IORLW, "iorlw"}, {op::MOVLW, "movlw"},
                            {op::RETLW, "retlw"}, {op::XORLW, "xorlw"}};
  for (const Named& l : literals)
    for (uint16_t k : {0x00, 0x01, 0x80, 0xFF}) forms.push_back({l.id, k, std::string(l.name) + " " + tools::HexText(k)});
  // The largest value fills the 8 address bits of CALL; the GOTO line below goes up to 0x1FF for
  // its 9 bits.
  for (uint16_t a : {0x000, 0x0A5, 0x0FF}) forms.push_back({op::CALL_ADDR, a, "call " + tools::HexText(a)});
  for (uint16_t a : {0x000, 0x123, 0x1FF}) forms.push_back({op::GOTO_ADDR, a, "goto " + tools::HexText(a)});
  // TRIS carries its port number in the low three bits, and 5 to 7 are the values the decoder
  // accepts as TRIS.
  for (uint16_t port : {5, 6, 7}) forms.push_back({op::TRIS, port, "tris " + std::to_string(port)});
  forms.push_back({op::CLRW, 0, "clrw"});
  forms.push_back({op::NOP, 0, "nop"});
  forms.push_back({op::CLRWDT, 0, "clrwdt"});
  forms.push_back({op::OPTION, 0, "option"});
  forms.push_back({op::SLEEP, 0, "sleep"});
  return forms;
}

// All lines are assembled in one run, so word i belongs to form i. The size is asserted first
// because the loop would otherwise index past the words when a line is rejected.
TEST(EncodeMachineWord12, EveryFormEqualsGpasm) {
  if (!tools::HaveGputils()) JX_MISSING_TOOL() << "no gputils";
  const std::vector<Form> forms = AllForms();
  std::vector<std::string> lines;
  for (const Form& f : forms) lines.push_back(f.line);
  std::string error;
  const std::vector<uint16_t> words = tools::AssembleLines(lines, &error, "16f505");
  ASSERT_EQ(words.size(), forms.size()) << error;
  for (size_t i = 0; i < forms.size(); ++i)
    EXPECT_EQ(EncodeMachineWord(Rec(forms[i].id, forms[i].operand)), words[i]) << forms[i].line;
}

TEST(EncodeMachineWord12, TableCases) {
  EXPECT_EQ(EncodeMachineWord(Rec(op::DATA_WORD, 0x0ABC)), 0x0ABC);
  // The raw flag outranks the id: NOP would encode as 0, yet the operand must come back.
  EXPECT_EQ(EncodeMachineWord(Rec(op::NOP, 0xBEE, codegen::kFlagRawData)), 0xBEE);
  EXPECT_EQ(EncodeMachineWord(Rec(op::ANCHOR, 0x55)), 0xFFF);
  // An id without a table entry has to be caught by the bounds check and must not be used as an
  // index.
  EXPECT_EQ(EncodeMachineWord(Rec(113, 0)), 0xFFF);
  // GOTO keeps 9 address bits, CALL 8; the page bits stay in STATUS.
  EXPECT_EQ(EncodeMachineWord(Rec(op::GOTO_ADDR, 0x3A5)), 0xBA5);
  // Cutting 0x3A5 to 8 bits leaves 0xA5, where GOTO above keeps 0x1A5.
  EXPECT_EQ(EncodeMachineWord(Rec(op::CALL_ADDR, 0x3A5)), 0x9A5);
  EXPECT_EQ(EncodeMachineWord(Rec(op::CALL, 0x12)), 0x900);  // unresolved: no address yet
  // The operand plays no part here, as this id has a fixed word and no operand field.
  EXPECT_EQ(EncodeMachineWord(Rec(op::MOVPHW, 0x10)), 0xFFF);
  // The 14-bit instructions this core lacks never become a word.
  for (uint8_t id : {op::ADDLW, op::SUBLW, op::RETURN, op::RETFIE}) {
    EXPECT_FALSE(IsCoreInstruction(id));
    EXPECT_EQ(EncodeMachineWord(Rec(id, 0x12)), 0xFFF);
  }
  EXPECT_TRUE(IsCoreInstruction(op::GOTO_LABEL));
  EXPECT_TRUE(IsUnusedWord(Rec(113, 0)));
  // With the raw flag the same id does hold a program word, so the flag has to be tested before
  // the id.
  EXPECT_FALSE(IsUnusedWord(Rec(113, 0, codegen::kFlagRawData)));
}

TEST(InstructionTable12, RowsAndIds) {
  uint8_t id = 0;
  uint32_t cls = 0, second = 0;
  ASSERT_TRUE(GetInstrInfo(1, id, cls, second));
  // A table row names the W form; the second operand class marks that a destination may follow in
  // the source.
  EXPECT_EQ(id, op::ADDWF_W);
  EXPECT_EQ(second, codegen::kSecondDestination);
  // Row 0 is the placeholder and row 40 is one past the end; both must be refused, while 39, the
  // last filler, is still valid.
  EXPECT_FALSE(GetInstrInfo(0, id, cls, second));
  EXPECT_FALSE(GetInstrInfo(40, id, cls, second));
  ASSERT_TRUE(GetInstrInfo(39, id, cls, second));
  EXPECT_EQ(InstrRowMnemonic(39), "@");
  EXPECT_EQ(id, op::NOP);
  EXPECT_EQ(FindInstrRow("@"), 0);
  for (const char* missing : {"ADDLW", "SUBLW", "RETURN", "RETFIE", "MOVFF"}) EXPECT_EQ(FindInstrRow(missing), 0) << missing;
  EXPECT_EQ(FindInstrRow("MOVPLW"), 35);
  EXPECT_EQ(FindInstrRow("TRIS"), 32);
  // Rows 1 to 35 carry real mnemonics and rows 36 to 39 are fillers, which is why the loop stops
  // at 35.
  for (uint16_t row = 1; row <= 35; ++row) {
    ASSERT_TRUE(GetInstrInfo(row, id, cls, second));
    EXPECT_TRUE(IsCoreInstruction(id)) << InstrRowMnemonic(row);
  }
}

// A word with the record flags and the naming mode it is decoded under, and the exact text
// expected, spacing included.
struct TextCase {
  uint16_t word;
  uint16_t flags;
  bool symbolic;
  const char* text;
};

TEST(DecodeMachineWord12, PlainAndSymbolicTexts) {
  TextContext context;
  // These settings put scratch at 0x0A to 0x0E inside usable RAM from 0x0A to 0x1F, so the cases
  // can tell scratch, other RAM and special registers apart.
  context.is_usable_ram = [](uint16_t a) { return a >= 0x0A && a <= 0x1F; };
  context.scratch_address = 0x0A;
  context.scratch_size = 5;
  InstructionText12 text(context);
  // In symbolic mode 0x02A names register 0x0A, within scratch, and shows "@0A". 0x031 names 0x11,
  // outside scratch, and gets "@@" from its flag alone. 0x029 names 9, which is neither usable RAM
  // nor one of the eight named registers, so the bare address stays.
  const TextCase cases[] = {
      {0x005, 0, false, "TRIS   5"},
      {0x001, 0, false, "???"},
      {0x008, 0, false, "???"},
      {0x01F, 0, false, "???"},
      {0x040, 0, false, "CLRW"},
      {0x002, 0, false, "OPTION"},
      {0x1E6, 0, false, "ADDWF  06,F"},
      {0x2C6, 0, false, "DECFSZ 06,W"},
      {0x3E6, 0, false, "INCFSZ 06,F"},
      {0xBA5, 0, false, "GOTO   1A5"},
      {0x9A5, 0, false, "CALL   0A5"},
      {0xC55, 0, false, "MOVLW  55"},
      {0x4A3, 0, false, "BCF    03.5"},
      {0x4A3, 0, true, "BCF    STATUS.5"},
      {0x203, 0, true, "MOVF   STAT,W"},
      {0x023, 0, true, "MOVWF  STATUS"},
      {0x063, 0, true, "CLRF   STATUS"},
      {0xC03, 0, true, "MOVLW  STATUS"},
      {0xC12, 0, true, "MOVLW  12"},
      {0x02A, 0, true, "MOVWF  @0A"},
      {0x031, codegen::kFlagScratchOperand, true, "MOVWF  @@11"},
      {0x029, 0, true, "MOVWF  09"},
      {0x8AB, codegen::kFlagShowAsData, false, "DATA AB,08"},
      {0xA23, 0x0018, false, "GOTO   023 (RETURN)"},
  };
  for (const TextCase& c : cases) {
    // One decoder object serves all cases, so the mode is set anew for each of them.
    text.SetSymbolic(c.symbolic);
    EXPECT_EQ(text.DecodeMachineWord12(c.word, Rec(0, 0, c.flags)), c.text) << std::hex << c.word;
  }
  EXPECT_EQ(HexDigit(5), '5');
  // Only the low four bits count: 0x1C gives the digit for 12.
  EXPECT_EQ(HexDigit(0x1C), 'C');
}

// Every word the encoder makes for the forms above, decoded by gpdasm and by the list file's
// decoder: the same mnemonic and the same operand values.
TEST(DecodeMachineWord12, AgreesWithGpdasm) {
  if (!tools::HaveGputils()) JX_MISSING_TOOL() << "no gputils";
  const std::vector<Form> forms = AllForms();
  const std::string folder = jx::test::MakeTempDir("core12_text");
  std::string hex;
  std::map<uint32_t, uint16_t> expected;
  for (size_t i = 0; i < forms.size(); ++i) {
    const uint16_t w = EncodeMachineWord(Rec(forms[i].id, forms[i].operand));
    // The map is keyed by word index, while the HEX record below needs the byte address, twice
    // that index.
    expected[static_cast<uint32_t>(i)] = w;
    // Program words are stored low byte first in the HEX file.
    const uint8_t data[2] = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
    hex += hex::FormatRecord(hex::kData, static_cast<uint16_t>(2 * i), data, 2) + "\n";
  }
  hex += ":00000001FF\n";
  {
    // The block closes the stream, and so flushes the file, before gpdasm opens it.
    std::ofstream out(folder + "/words.hex", std::ios::binary);
    out << hex;
  }
  std::vector<tools::DisassembledLine> lines;
  std::string error;
  ASSERT_TRUE(tools::Gpdasm(folder + "/words.hex", lines, &error, "16f505")) << error;
  ASSERT_EQ(lines.size(), forms.size());
  InstructionText12 text;
  for (const tools::DisassembledLine& l : lines) {
    ASSERT_EQ(l.word, expected[l.address]);
    const std::string ours = text.DecodeMachineWord12(l.word, Rec(0, 0));
    std::string mnemonic = l.text.substr(0, l.text.find(' '));
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : mnemonic) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ours.substr(0, ours.find(' ')), mnemonic) << l.text;
    std::vector<unsigned> values;
    static const std::regex number(R"(0x([0-9a-f]+))");
    // Collects the hexadecimal operands in order: the register, literal or address first, then the
    // destination or bit number if there is one.
    for (std::sregex_iterator it(l.text.begin(), l.text.end(), number), end; it != end; ++it)
      values.push_back(static_cast<unsigned>(std::stoul((*it)[1].str(), nullptr, 16)));
    if (mnemonic == "TRIS") {
      ASSERT_EQ(values.size(), 1u);
      EXPECT_EQ(ours, std::string("TRIS   ") + HexDigit(values[0]));
    } else if (!values.empty()) {
      char first[8];
      // The list text pads jump addresses to three digits and other operands to two, so the number
      // is formatted the same way before the search.
      std::snprintf(first, sizeof first, mnemonic == "CALL" || mnemonic == "GOTO" ? "%03X" : "%02X", values[0]);
      EXPECT_NE(ours.find(first), std::string::npos) << ours << " / " << l.text;
      // A comma in the list text marks a byte-oriented instruction, whose second value is the
      // destination: 0 stands for W, 1 for F.
      if (values.size() == 2 && ours.find(',') != std::string::npos) {
        EXPECT_EQ(ours.back(), values[1] ? 'F' : 'W') << ours << " / " << l.text;
      } else if (values.size() == 2) {
        // Bit instructions have a dot and no comma, and their text ends in the bit number.
        EXPECT_EQ(ours.back(), static_cast<char>('0' + values[1])) << ours << " / " << l.text;
      }
    }
  }
}

}  // namespace
}  // namespace jx::core12
