/*
 * Checks the mnemonic table against the shared PIC18 opcode table, using the public look-ups only.
 * The first tests cover row contents, row bounds and neighbouring rows; the last two cover the
 * two-word ids and the base words and decoding of the opcode table itself. Renumbering an id or
 * adding a row means updating the literal values here as well.
 */
#include "compiler/codegen/isa/jx_instr_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "common/isa/pic18_opcodes.h"

namespace jx::codegen {
namespace {

TEST(InstrTable, RowsNameTheFormsTheyProduce) {
  // Every row names the form its id stands for, but for these spellings.
  const std::set<std::string> aliases = {"DECFSNZ", "INCFSNZ", "TBLRD", "TBLWT"};
  for (uint16_t row = 1; row <= kInstrTableRows; ++row) {
    uint8_t id = 0;
    uint32_t operand_class = 0, second = 0;
    ASSERT_TRUE(GetInstrInfo(row, id, operand_class, second));
    ASSERT_LT(id, pic18::kOpcodeFormCount);
    const std::string mnemonic(InstrRowMnemonic(row));
    // An alias cannot equal the form's name: DECFSNZ and DCFSNZ both carry id 17, and one form has
    // only one name.
    if (!aliases.count(mnemonic)) {
      EXPECT_EQ(mnemonic, pic18::kOpcodeForms[id].name) << row;
    }
  }
  EXPECT_EQ(InstrRowMnemonic(0), "");
  EXPECT_EQ(InstrRowMnemonic(kInstrTableRows + 1), "");
  const struct {
    const char* mnemonic;
    uint8_t id;
    uint32_t operand_class;
    uint32_t second;
  } expected[] = {
      {"ADDWF", 1, kOperandFile, kSecondDestination},
      {"DECFSNZ", 17, kOperandFile, kSecondDestination},
      {"DCFSNZ", 17, kOperandFile, kSecondDestination},
      {"MOVFF", 28, kOperandFile, kSecondFile},
      {"BSF", 54, kOperandBitFile, 0},
      {"CALL", 101, kOperandAddress, 0},
      {"GOTO", 106, kOperandAddress, 0},
      {"RETFIE", 81, kOperandFastFlag, 0},
      {"TBLRD", 88, kOperandTablePointer, 0},
      {"LFSR", 103, kOperandLiteral, kSecondLiteral},
      {"DATA", 108, kOperandAddress, 0},
  };
  for (const auto& e : expected) {
    uint16_t row = FindInstrRow(e.mnemonic);
    ASSERT_NE(row, 0) << e.mnemonic;
    uint8_t id = 0;
    uint32_t operand_class = 0, second = 0;
    GetInstrInfo(row, id, operand_class, second);
    EXPECT_EQ(id, e.id) << e.mnemonic;
    EXPECT_EQ(operand_class, e.operand_class) << e.mnemonic;
    EXPECT_EQ(second, e.second) << e.mnemonic;
  }
  // DATA being found at `kInstrTableRows` ties the constant to the real end of the table; a row
  // added without raising the constant, or the reverse, shows up here or at compile time.
  EXPECT_EQ(FindInstrRow("DATA"), kInstrTableRows);
  EXPECT_EQ(FindInstrRow("ADDWF"), 1);
  EXPECT_EQ(FindInstrRow("addwf"), 0);
}

TEST(InstrTable, RowIndexesAreChecked) {
  // Arbitrary non-zero start values, so that a write by a rejected call would be noticed below.
  uint8_t id = 77;
  uint32_t operand_class = 5, second = 6;
  for (uint16_t row : {uint16_t{0}, uint16_t{kInstrTableRows + 1}, uint16_t{0xFFFF}}) {
    EXPECT_FALSE(GetInstrInfo(row, id, operand_class, second));
    uint16_t r = row;
    EXPECT_FALSE(NextInstrForm(r, id, operand_class, second));
    EXPECT_EQ(r, row);
  }
  EXPECT_EQ(id, 77);
  EXPECT_EQ(operand_class, 5u);
}

TEST(InstrTable, NoTwoNeighbouringRowsShareAMnemonic) {
  for (uint16_t row = 1; row <= kInstrTableRows; ++row) {
    uint16_t r = row;
    uint8_t id = 0, expected_id = 0;
    uint32_t a = 0, b = 0, c = 0, d = 0;
    // False is expected for every row, yet the id must still be loaded, which the comparison with
    // `GetInstrInfo` confirms.
    EXPECT_FALSE(NextInstrForm(r, id, a, b)) << row;
    EXPECT_EQ(r, row);
    GetInstrInfo(row, expected_id, c, d);
    EXPECT_EQ(id, expected_id);
  }
}

TEST(InstrTable, TwoWordIds) {
  std::set<int> two;
  // The counter is an int because a `uint8_t` would wrap from 255 to 0 and the loop would never
  // end.
  for (int id = 0; id < 256; ++id)
    if (IsTwoWordInstrId(static_cast<uint8_t>(id))) two.insert(id);
  EXPECT_EQ(two, (std::set<int>{28, 70, 73, 97, 101, 102, 103, 105, 106}));
}

TEST(OpcodeTable, BaseWordsOfTheCompilerForms) {
  const std::pair<uint8_t, uint16_t> bases[] = {
      {97, 0xEF00}, {98, 0x0D00}, {99, 0x0D00}, {100, 0x6AE8}, {101, 0xEC00}, {102, 0xEF00},
      {104, 0xF000}, {106, 0xEF00}, {107, 0x0000}, {108, 0x0000}, {111, 0xFFFF}, {112, 0x0D00},
      {113, 0x0000}};
  for (auto [id, base] : bases) EXPECT_EQ(pic18::BaseOpcode(id), base) << int(id);
  EXPECT_EQ(pic18::BaseOpcode(114), 0);
  EXPECT_EQ(pic18::DecodeOpcodeForm(0x6AE8)->id, 6);  // CLRW reads back as CLRF
  // Ids 97, 102 and 106 share the base word 0xEF00, so decoding has to settle on one of them.
  EXPECT_EQ(pic18::DecodeOpcodeForm(0xEF00)->id, pic18::kIdGoto);
  EXPECT_EQ(pic18::DecodeOpcodeForm(0x0014), nullptr);
}

}  // namespace
}  // namespace jx::codegen
