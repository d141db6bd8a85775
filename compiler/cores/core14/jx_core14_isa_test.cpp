// The 14-bit instruction words and their list-file text: every instruction form with its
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
#include "compiler/cores/core14/core14_test_tools.h"
#include "compiler/cores/core14/jx_core14_encode.h"
#include "compiler/cores/core14/jx_core14_ids.h"
#include "compiler/cores/core14/jx_core14_text.h"

namespace jx::core14 {
namespace {

using codegen::MACHINE_RECORD;

// Takes the operand before the flags, the reverse of the record's own field order, because most
// tests give only id and operand.
MACHINE_RECORD Rec(uint8_t id, uint16_t operand, uint16_t flags = 0, uint16_t reg = 0) {
  return {.InstrId = id, .Flags = flags, .Operand = operand, .RegAddr = reg};
}

// Every id that is an instruction, with the assembler line that gives the same word.
struct Form {
  uint8_t id;
  uint16_t operand;
  std::string line;
};

// Builds the list both tool tests share, 338 forms in all. A form's index is also its word address
// in the hex file of the decoder test, so the order must stay the same within one run.
std::vector<Form> AllForms() {
  std::vector<Form> forms;
  struct Byte {
    uint8_t f_id;
    const char* name;
  };
  const Byte bytes[] = {{op::ADDWF_F, "addwf"}, {op::ANDWF_F, "andwf"}, {op::COMF_F, "comf"},
                        {op::DECF_F, "decf"},   {op::DECFSZ_F, "decfsz"}, {op::INCF_F, "incf"},
                        {op::INCFSZ_F, "incfsz"}, {op::IORWF_F, "iorwf"}, {op::MOVF_F, "movf"},
                        {op::RLF_F, "rlf"},     {op::RRF_F, "rrf"},     {op::SUBWF_F, "subwf"},
                        {op::SWAPF_F, "swapf"}, {op::XORWF_F, "xorwf"}};
  // Registers of every bank: the word keeps the low seven bits.
  const uint16_t registers[] = {0x00, 0x25, 0x7F, 0x80, 0xA5, 0x17F, 0x1FF};
  // The register form's id is even and the W form is the next one, so one table entry yields both,
  // with ",f" and ",w" as the assembler's destinations.
  for (const Byte& b : bytes) {
    for (uint16_t r : registers) {
      forms.push_back({b.f_id, r, std::string(b.name) + " " + test::HexText(r) + ",f"});
      forms.push_back({static_cast<uint8_t>(b.f_id + 1), r, std::string(b.name) + " " + test::HexText(r) + ",w"});
    }
  }
  for (uint16_t r : registers) {
    forms.push_back({op::CLRF, r, "clrf " + test::HexText(r)});
    forms.push_back({op::MOVWF, r, "movwf " + test::HexText(r)});
    for (uint8_t bit : {0, 3, 7}) {
      // The encoder wants register and bit in one number, the assembler wants them apart: register
      // 0x25, bit 3 is 0x12B here and "0x25,3" in meaning there.
      const uint16_t a = static_cast<uint16_t>(r * 8 + bit);
      const std::string operand = test::HexText(r) + "," + std::to_string(bit);
      forms.push_back({op::BCF, a, "bcf " + operand});
      forms.push_back({op::BSF, a, "bsf " + operand});
      forms.push_back({op::BTFSC, a, "btfsc " + operand});
      forms.push_back({op::BTFSS, a, "btfss " + operand});
    }
  }
  struct Literal {
    uint8_t id;
    const char* name;
  };
  const Literal literals[] = {{op::ANDLW, "andlw"}, {op::IORLW, "iorlw"}, {op::MOVLW, "movlw"},
                              {op::RETLW, "retlw"}, {op::XORLW, "xorlw"}, {op::ADDLW, "addlw"},
                              {op::SUBLW, "sublw"}};
  for (const Literal& l : literals)
    for (uint16_t k : {0x00, 0x01, 0x80, 0xFF}) forms.push_back({l.id, k, std::string(l.name) + " " + test::HexText(k)});
  // The addresses stay within the 11 bits an instruction carries; 0x7FF is the last word of a
  // page. The label forms CALL and GOTO are left out, as their words hold no address.
  for (uint16_t a : {0x000, 0x123, 0x7FF}) {
    forms.push_back({op::CALL_ADDR, a, "call " + test::HexText(a)});
    forms.push_back({op::GOTO_ADDR, a, "goto " + test::HexText(a)});
  }
  // TRIS takes only the ports 5 to 7 on this core.
  for (uint16_t port : {5, 6, 7}) forms.push_back({op::TRIS, port, "tris " + std::to_string(port)});
  forms.push_back({op::CLRW, 0, "clrw"});
  forms.push_back({op::NOP, 0, "nop"});
  forms.push_back({op::CLRWDT, 0, "clrwdt"});
  forms.push_back({op::OPTION, 0, "option"});
  forms.push_back({op::SLEEP, 0, "sleep"});
  forms.push_back({op::RETFIE, 0, "retfie"});
  forms.push_back({op::RETURN, 0, "return"});
  return forms;
}

// Assembles all lines in one run and compares word by word, so the match rests on position: form i
// must have produced word i.
TEST(EncodeMachineWord14, EveryFormEqualsGpasm) {
  if (!test::HaveGputils()) JX_MISSING_TOOL() << "no gputils";
  const std::vector<Form> forms = AllForms();
  std::vector<std::string> lines;
  for (const Form& f : forms) lines.push_back(f.line);
  std::string error;
  const std::vector<uint16_t> words = test::AssembleLines(lines, &error);
  // A line that gpasm rejects would shift or shorten the result, so the sizes must agree before
  // the loop indexes both lists.
  ASSERT_EQ(words.size(), forms.size()) << error;
  for (size_t i = 0; i < forms.size(); ++i) {
    const uint16_t ours = EncodeMachineWord(Rec(forms[i].id, forms[i].operand));
    // CLRW leaves its low seven bits free: ours has them clear, gpasm sets 0x03.
    if (forms[i].id == op::CLRW) {
      // The mask keeps the opcode bits above the low seven: 0x0100 and 0x0103 both give 0x0100.
      EXPECT_EQ(ours & 0x3F80, words[i] & 0x3F80);
      continue;
    }
    EXPECT_EQ(ours, words[i]) << forms[i].line;
  }
}

TEST(EncodeMachineWord14, TableCases) {
  // Register 3 stays in the low bits and bit 2 moves up to 0x100, so 0x1400 | 0x100 | 0x03 is
  // 0x1503.
  EXPECT_EQ(EncodeMachineWord(Rec(op::BSF, 3 * 8 + 2)), 0x1503);
  EXPECT_EQ(EncodeMachineWord(Rec(op::MOVWF, 0xA0)), 0x00A0);
  EXPECT_EQ(EncodeMachineWord(Rec(op::DATA_WORD, 0x1234)), 0x1234);
  // The raw flag outranks the id: the operand comes back whole, even with bits above the
  // fourteenth, and the NOP opcode plays no part.
  EXPECT_EQ(EncodeMachineWord(Rec(op::NOP, 0xBEEF, codegen::kFlagRawData)), 0xBEEF);
  EXPECT_EQ(EncodeMachineWord(Rec(op::ANCHOR, 0x55)), 0x3FFF);
  EXPECT_EQ(EncodeMachineWord(Rec(113, 0)), 0x3FFF);  // a page image's empty word
  // For the label form 0x123 is a label, so only the base opcode appears; the address form on the
  // next line merges the same operand.
  EXPECT_EQ(EncodeMachineWord(Rec(op::CALL, 0x123)), 0x2000);
  EXPECT_EQ(EncodeMachineWord(Rec(op::CALL_ADDR, 0x123)), 0x2123);
  EXPECT_EQ(EncodeMachineWord(Rec(op::CALL_ADDR, 0x923)), 0x2123);  // page bits stay in PCLATH
  EXPECT_EQ(EncodeMachineWord(Rec(op::MOVPLW, 0x10)), 0x3FFF);
  EXPECT_TRUE(IsUnusedWord(Rec(113, 0)));
  EXPECT_FALSE(IsUnusedWord(Rec(113, 0, codegen::kFlagRawData)));
}

// Checks the row numbering at both ends and the rule that links table ids to the W and register
// forms.
TEST(InstructionTable14, RowsAndIds) {
  uint8_t id = 0;
  uint32_t cls = 0, second = 0;
  ASSERT_TRUE(GetInstrInfo(1, id, cls, second));
  EXPECT_EQ(id, op::ADDWF_W);
  EXPECT_EQ(second, codegen::kSecondDestination);
  EXPECT_FALSE(GetInstrInfo(0, id, cls, second));
  // 40 is one past the last row; with the 0 above it this pins both borders of the valid range.
  EXPECT_FALSE(GetInstrInfo(40, id, cls, second));
  EXPECT_EQ(FindInstrRow("SUBLW"), 39);
  EXPECT_EQ(FindInstrRow("MOVFF"), 0);
  ASSERT_TRUE(GetInstrInfo(FindInstrRow("GOTO"), id, cls, second));
  EXPECT_EQ(id, op::GOTO);
  // Every destination row's table id writes W; the id below it is the register form.
  for (uint16_t row = 1; row <= kInstrTableRows; ++row) {
    ASSERT_TRUE(GetInstrInfo(row, id, cls, second));
    if (second == codegen::kSecondDestination) {
      EXPECT_TRUE(IsWWriter(id)) << InstrRowMnemonic(row);
      // Subtracting 1 is right only while destination rows hold odd ids; a row given the even id
      // would already fail the W check above.
      EXPECT_TRUE(IsFileWriter(static_cast<uint8_t>(id - 1))) << InstrRowMnemonic(row);
    }
  }
}

struct TextCase {
  uint16_t word;
  uint16_t flags;
  bool symbolic;
  const char* text;
};

// Each record has id 0, which is ADDWF_F, yet the texts differ by word: the mnemonic is decoded
// from the word, and the record adds only flags and the data address.
TEST(FormatInstructionText14, PlainAndSymbolicTexts) {
  TextContext context;
  // This test's memory map: addresses from 0x20 up are general RAM, and the scratch area starts at
  // 0x77.
  context.is_general_purpose_ram = [](uint16_t a) { return a >= 0x20; };
  context.scratch_address = 0x77;
  context.scratch_size = 5;
  InstructionText text(context);
  const TextCase cases[] = {
      {0x0065, 0, false, "TRIS   5"},
      {0x0060, 0, false, "???"},
      {0x0100, 0, false, "CLRW"},
      {0x0786, 0, false, "ADDWF  06,F"},
      {0x0B06, 0, false, "DECFSZ 06,W"},
      {0x2805, 0, false, "GOTO   005"},
      {0x3055, 0, false, "MOVLW  55"},
      {0x1283, 0, false, "BCF    03.5"},
      {0x1283, 0, true, "BCF    STATUS.5"},
      {0x3412, codegen::kFlagShowAsData, false, "DATA 12,34"},
      {0x3155, 0, false, "  55"},
      {0x2123, 0x0018, false, "CALL   123 (RETURN)"},
      {0x0008, 0, false, "RETURN"},
      {0x00F7, 0, true, "MOVWF  @77"},
      {0x00A5, codegen::kFlagScratchOperand, true, "MOVWF  @@25"},
      {0x0185, 0, true, "CLRF   PORTA"},
  };
  for (const TextCase& c : cases) {
    // The one text object serves all cases, so the mode is set anew for each and cannot carry over
    // from the case before.
    text.SetSymbolic(c.symbolic);
    EXPECT_EQ(text.FormatInstructionText(c.word, Rec(0, 0, c.flags)), c.text) << std::hex << c.word;
  }
  // The column of the register-name table is the bank of the full data address.
  text.SetSymbolic(true);
  // The word holds only register 5, which is PORTA in bank 0 and TRISA in bank 1. The record's
  // address 0x85 settles which name is shown.
  EXPECT_EQ(text.FormatInstructionText(0x0185, Rec(op::CLRF, 0x85, 0, 0x85)), "CLRF   TRISA");
  // A bank without a column, or an empty cell, shows the address.
  EXPECT_EQ(text.FormatInstructionText(0x0185, Rec(op::CLRF, 0x205, 0, 0x205)), "CLRF   05");
  // 0x110 lies in bank 2 and 0x205 above it in bank 4 (address / 128); both fall back to the two
  // digits of the register in the word.
  EXPECT_EQ(text.FormatInstructionText(0x0190, Rec(op::CLRF, 0x110, 0, 0x110)), "CLRF   10");
}

// Every word the encoder makes for the forms above, decoded by gpdasm and by the list file's
// decoder: the same mnemonic and the same operand values.
TEST(FormatInstructionText14, AgreesWithGpdasm) {
  if (!test::HaveGputils()) JX_MISSING_TOOL() << "no gputils";
  const std::vector<Form> forms = AllForms();
  const std::string folder = jx::test::MakeTempDir("core14_text");
  std::string hex;
  std::map<uint32_t, uint16_t> expected;
  for (size_t i = 0; i < forms.size(); ++i) {
    const uint16_t w = EncodeMachineWord(Rec(forms[i].id, forms[i].operand));
    expected[static_cast<uint32_t>(i)] = w;
    // Program words go into the hex file low byte first: 0x1503 is written as 03 15.
    const uint8_t data[2] = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
    // Hex addresses count bytes, hence 2 * i. The last form ends far below 64 KB, so 16 address
    // bits are enough.
    hex += hex::FormatRecord(hex::kData, static_cast<uint16_t>(2 * i), data, 2) + "\n";
  }
  // The end-of-file record of the Intel HEX format.
  hex += ":00000001FF\n";
  {
    std::ofstream out(folder + "/words.hex", std::ios::binary);
    out << hex;
  }
  std::vector<test::DisassembledLine> lines;
  std::string error;
  ASSERT_TRUE(test::Gpdasm(folder + "/words.hex", lines, &error)) << error;
  ASSERT_EQ(lines.size(), forms.size());
  InstructionText text;
  for (const test::DisassembledLine& l : lines) {
    // Guards the comparison itself: if the file were read back with another word or address,
    // differing texts would say nothing about the decoder.
    ASSERT_EQ(l.word, expected[l.address]);
    const std::string ours = text.FormatInstructionText(l.word, Rec(0, 0));
    // gpdasm knows CLRW only in gpasm's form 0x0103 and shows 0x0100 as a data word; gpsim
    // runs 0x0100 as CLRW.
    if (l.word == 0x0100) {
      EXPECT_EQ(ours, "CLRW");
      continue;
    }
    // gpdasm: "addwf   0x7f, 0x1"; ours: "ADDWF  7F,F".
    std::string mnemonic = l.text.substr(0, l.text.find(' '));
    for (char& c : mnemonic) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ours.substr(0, ours.find(' ')), mnemonic) << l.text;
    std::vector<unsigned> values;
    // Collects the operand values in the order gpdasm prints them: first the register, literal or
    // address, then the destination or bit number.
    static const std::regex number(R"(0x([0-9a-f]+))");
    for (std::sregex_iterator it(l.text.begin(), l.text.end(), number), end; it != end; ++it)
      values.push_back(static_cast<unsigned>(std::stoul((*it)[1].str(), nullptr, 16)));
    // The list file shows a port as one decimal digit, so it is compared as a whole and not
    // through the hex format below.
    if (mnemonic == "TRIS") {
      ASSERT_EQ(values.size(), 1u);
      EXPECT_EQ(ours, "TRIS   " + std::to_string(values[0] & 7));
    } else if (!values.empty()) {
      char first[8];
      // Program addresses are printed with three hex digits, registers and literals with two.
      std::snprintf(first, sizeof first, mnemonic == "CALL" || mnemonic == "GOTO" ? "%03X" : "%02X", values[0]);
      EXPECT_NE(ours.find(first), std::string::npos) << ours << " / " << l.text;
      // A comma in our text marks a destination, where 1 stands for F and 0 for W. Bit
      // instructions have a dot instead, as in "BCF    03.5", and end in the bit number.
      if (values.size() == 2 && ours.find(',') != std::string::npos) {
        EXPECT_EQ(ours.back(), values[1] ? 'F' : 'W') << ours << " / " << l.text;
      } else if (values.size() == 2) {
        EXPECT_EQ(ours.back(), static_cast<char>('0' + values[1])) << ours << " / " << l.text;
      }
    }
  }
}

}  // namespace
}  // namespace jx::core14
