/*
 * Checks the constants of the three traits objects against sources that do not read them: the
 * gputils part headers, the words gpasm assembles, and the code generators' own constants and
 * instruction tables. Each test walks the builds through pointers to their traits, so a wrong
 * number in one build fails under that build's trace or name. Registers and flags are compared
 * directly, while instruction ids are compared by what the build's encoder makes of them. The
 * tests share no state and can run in any order.
 */
#include "compiler/cores/traits/jx_core_traits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/interrupts/gputils_header_reader.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/isa/jx_encode.h"
#include "compiler/codegen/isa/jx_instr_table.h"
#include "compiler/cores/core12/jx_core12_encode.h"
#include "compiler/cores/core14/core14_test_tools.h"
#include "compiler/cores/core14/jx_core14_encode.h"
#include "compiler/cores/core14/jx_core14_ids.h"

namespace jx {
namespace {

// The core registers of each build against a part of that core in gputils.
TEST(CoreTraits, CoreRegistersAgreeWithGputils) {
  struct Case {
    const CoreTraits* traits;
    const char* part;
  };
  for (const Case& c : {Case{&JxhTraits(), "18f452"}, Case{&JxmTraits(), "16f877a"}, Case{&JxbTraits(), "16f57"}}) {
    SCOPED_TRACE(c.part);
    test::GputilsHeader header;
    // ASSERT leaves the whole test, not just this round of the loop: when one part's header fails
    // to load, the parts after it are not checked.
    ASSERT_TRUE(header.Load(c.part));
    EXPECT_EQ(header.Register("STATUS"), c.traits->status_address);
    EXPECT_EQ(header.Register("PORTA"), c.traits->first_port_address);
    // The 16-bit core has several indirect pointers, so its header numbers them and splits the
    // address into low and high bytes; the traits hold the first pointer's low byte.
    const bool pic18 = c.traits->build == CoreBuild::kJxh;
    EXPECT_EQ(header.Register(pic18 ? "INDF0" : "INDF"), c.traits->indf_address);
    EXPECT_EQ(header.Register(pic18 ? "FSR0L" : "FSR"), c.traits->fsr_address);
    // A bit address is the register address times 8 plus the bit number. With STATUS at 0x03 on
    // the 16f877a, C (bit 0) is 24 and Z (bit 2) is 26.
    EXPECT_EQ(header.BitAddress("STATUS", "C"), c.traits->carry_bit);
    EXPECT_EQ(header.BitAddress("STATUS", "Z"), c.traits->zero_bit);
    // The 12-bit parts have no INTCON register, so a build without the bit must not ask the header
    // for it.
    if (c.traits->has_gie_bit) {
      EXPECT_EQ(header.BitAddress("INTCON", "GIE"), c.traits->gie_bit);
    }
    for (const CorePort& port : c.traits->ports) {
      // The traits list the ports of a whole core, and a single part may have fewer. A port
      // missing from this part's header is passed over, not failed.
      const auto address = header.Register(std::string("PORT") + port.letter);
      if (address) {
        EXPECT_EQ(*address, port.address) << port.letter;
      }
    }
  }
}

// The code generators name STATUS and its flags by their own constants: they are the traits'.
TEST(CoreTraits, CodeGeneratorsFlagsAreTheTraits) {
  EXPECT_EQ(codegen::kCarry, JxhTraits().carry_bit);
  EXPECT_EQ(codegen::kZero, JxhTraits().zero_bit);
  // The 14-bit generator's constants serve the 12-bit build too, so both traits must hold the same
  // STATUS address and flags.
  for (const CoreTraits* t : {&JxmTraits(), &JxbTraits()}) {
    EXPECT_EQ(core14::kStatus, t->status_address);
    EXPECT_EQ(core14::kCarry, t->carry_bit);
    EXPECT_EQ(core14::kZero, t->zero_bit);
  }
}

// Every instruction id of each build's traits is the instruction its name says: the word the
// build's own encoder makes of it is the word gpasm assembles from the mnemonic.
TEST(CoreTraits, InstructionIdsAreTheNamedInstructions) {
  if (!core14::test::HaveGputils()) GTEST_SKIP() << "gputils not installed";
  // The kind settles two things that must agree: the operand text given to gpasm and the Operand
  // value given to our encoder.
  enum Kind { kFile, kFileDest, kBit, kLiteral, kNone };
  struct Form {
    // A pointer to member lets one table serve all three builds: each build reads its own id
    // through the same row.
    uint8_t InstructionIds::*id;
    const char* mnemonic;  // the rotates are RLF and RRF on the 14-bit and 12-bit cores
    Kind kind;
    int dest;  // 1: the register, 0: W
    bool core12;  // the 12-bit core has it
  };
  // The _F and _W rows of a mnemonic differ only in dest, so two swapped ids show up as a wrong
  // destination bit. Only kFileDest rows use dest. The label forms and DATA_WORD have no row, as
  // they take a label or a raw word.
  const Form forms[] = {
      {&InstructionIds::ADDWF_F, "addwf", kFileDest, 1, true},
      {&InstructionIds::ADDWF_W, "addwf", kFileDest, 0, true},
      {&InstructionIds::ANDWF_F, "andwf", kFileDest, 1, true},
      {&InstructionIds::ANDWF_W, "andwf", kFileDest, 0, true},
      {&InstructionIds::CLRF, "clrf", kFile, 1, true},
      {&InstructionIds::CLRW, "clrw", kNone, 0, true},
      {&InstructionIds::COMF_F, "comf", kFileDest, 1, true},
      {&InstructionIds::COMF_W, "comf", kFileDest, 0, true},
      {&InstructionIds::DECF_F, "decf", kFileDest, 1, true},
      {&InstructionIds::DECF_W, "decf", kFileDest, 0, true},
      {&InstructionIds::DECFSZ_F, "decfsz", kFileDest, 1, true},
      {&InstructionIds::DECFSZ_W, "decfsz", kFileDest, 0, true},
      {&InstructionIds::INCF_F, "incf", kFileDest, 1, true},
      {&InstructionIds::INCF_W, "incf", kFileDest, 0, true},
      {&InstructionIds::INCFSZ_F, "incfsz", kFileDest, 1, true},
      {&InstructionIds::INCFSZ_W, "incfsz", kFileDest, 0, true},
      {&InstructionIds::IORWF_F, "iorwf", kFileDest, 1, true},
      {&InstructionIds::IORWF_W, "iorwf", kFileDest, 0, true},
      {&InstructionIds::MOVF_F, "movf", kFileDest, 1, true},
      {&InstructionIds::MOVF_W, "movf", kFileDest, 0, true},
      {&InstructionIds::MOVWF, "movwf", kFile, 1, true},
      {&InstructionIds::NOP, "nop", kNone, 0, true},
      {&InstructionIds::RLCF_F, "rlcf", kFileDest, 1, true},
      {&InstructionIds::RLCF_W, "rlcf", kFileDest, 0, true},
      {&InstructionIds::RRCF_F, "rrcf", kFileDest, 1, true},
      {&InstructionIds::RRCF_W, "rrcf", kFileDest, 0, true},
      {&InstructionIds::SUBWF_F, "subwf", kFileDest, 1, true},
      {&InstructionIds::SUBWF_W, "subwf", kFileDest, 0, true},
      {&InstructionIds::SWAPF_F, "swapf", kFileDest, 1, true},
      {&InstructionIds::SWAPF_W, "swapf", kFileDest, 0, true},
      {&InstructionIds::XORWF_F, "xorwf", kFileDest, 1, true},
      {&InstructionIds::XORWF_W, "xorwf", kFileDest, 0, true},
      {&InstructionIds::BCF, "bcf", kBit, 0, true},
      {&InstructionIds::BSF, "bsf", kBit, 0, true},
      {&InstructionIds::BTFSC, "btfsc", kBit, 0, true},
      {&InstructionIds::BTFSS, "btfss", kBit, 0, true},
      {&InstructionIds::ADDLW, "addlw", kLiteral, 0, false},
      {&InstructionIds::ANDLW, "andlw", kLiteral, 0, true},
      {&InstructionIds::IORLW, "iorlw", kLiteral, 0, true},
      {&InstructionIds::MOVLW, "movlw", kLiteral, 0, true},
      {&InstructionIds::SUBLW, "sublw", kLiteral, 0, false},
      {&InstructionIds::XORLW, "xorlw", kLiteral, 0, true},
      {&InstructionIds::RETLW, "retlw", kLiteral, 0, true},
      {&InstructionIds::RETURN, "return", kNone, 0, false},
      {&InstructionIds::RETFIE, "retfie", kNone, 0, false},
      {&InstructionIds::SLEEP, "sleep", kNone, 0, true},
      {&InstructionIds::CLRWDT, "clrwdt", kNone, 0, true},
  };
  struct Build {
    const CoreTraits* traits;
    const char* part;
    uint16_t reg;  // a general-purpose register every form may name (below 0xA0)
  };
  // The 12-bit core has a five-bit register field, which ends at 0x1F, so its register is 0x10
  // where the other builds use 0x20.
  for (const Build& b : {Build{&JxhTraits(), "18f452", 0x20}, Build{&JxmTraits(), "16f877a", 0x20},
                         Build{&JxbTraits(), "16f505", 0x10}}) {
    SCOPED_TRACE(b.traits->name);
    const bool pic18 = b.traits->build == CoreBuild::kJxh;
    const bool core12 = b.traits->build == CoreBuild::kJxb;
    // The three vectors run in parallel: index i is the same instruction in each, so every form
    // must add exactly one entry to all of them.
    std::vector<std::string> lines;
    std::vector<codegen::MACHINE_RECORD> records;
    std::vector<uint16_t> cares;  // the bits of each word the instruction defines
    for (const Form& f : forms) {
      // Skipping comes before the first push, which keeps the vectors in step.
      if (core12 && !f.core12) continue;
      // The 14-bit CLRW leaves its low seven bits undefined (gpasm sets two of them).
      cares.push_back(!pic18 && !core12 && f.id == &InstructionIds::CLRW ? 0x3F80 : 0xFFFF);
      std::string mnemonic = f.mnemonic;
      // Drops the third character: "rlcf" becomes "rlf" and "rrcf" becomes "rrf".
      if (!pic18 && (mnemonic == "rlcf" || mnemonic == "rrcf")) mnemonic.erase(2, 1);
      // Each hex digit is written as a decimal number, which holds only for digits 0 to 9: 0x20
      // gives "0x20", but 0x2A would give "0x210".
      const std::string reg = "0x" + std::to_string(b.reg / 16) + std::to_string(b.reg % 16);
      // The 16-bit core's file forms name the access bank.
      const std::string access = pic18 ? ", 0" : "";
      codegen::MACHINE_RECORD r;
      r.InstrId = b.traits->ids.*f.id;
      switch (f.kind) {
        case kFile:
          lines.push_back(mnemonic + " " + reg + access);
          r.Operand = b.reg;
          break;
        case kFileDest:
          lines.push_back(mnemonic + " " + reg + ", " + std::to_string(f.dest) + access);
          // The operand carries no destination, so the id alone has to tell the encoder whether
          // the result goes to the register or to W.
          r.Operand = b.reg;
          break;
        case kBit:
          lines.push_back(mnemonic + " " + reg + ", 3" + access);
          // Bit 3 as a bit address: register 0x20 gives 32 * 8 + 3 = 259, and 0x10 gives 131.
          r.Operand = static_cast<uint16_t>(b.reg * 8 + 3);
          break;
        case kLiteral:
          lines.push_back(mnemonic + " 0x5A");
          r.Operand = 0x5A;
          break;
        case kNone:
          lines.push_back(mnemonic);
          break;
      }
      records.push_back(r);
    }
    std::string error;
    const std::vector<uint16_t> words = core14::test::AssembleLines(lines, &error, b.part);
    // The loop below indexes both vectors by the same i, so a failed or short assembly has to stop
    // the test here, with the assembler's message.
    ASSERT_EQ(words.size(), records.size()) << error;
    codegen::Pic18Encoder encoder(0x7F);
    for (size_t i = 0; i < records.size(); ++i) {
      const uint16_t ours = pic18 ? encoder.EncodeMachineWord(records[i], static_cast<uint32_t>(i))
                            : core12 ? core12::EncodeMachineWord(records[i])
                                     : core14::EncodeMachineWord(records[i]);
      // Both sides are masked, so undefined bits cannot fail the test: for the 14-bit CLRW, 0x0103
      // and 0x0100 both become 0x0100.
      EXPECT_EQ(ours & cares[i], words[i] & cares[i])
          << lines[i] << " (id " << int{records[i].InstrId} << ")";
    }
  }
}

// The ids of the label forms are the ones the builds' instruction tables give the mnemonics
// written with a label.
TEST(CoreTraits, LabelFormIdsAreTheInstructionTables) {
  // Looks the mnemonic up in the build's own instruction table. GetInstrInfo returns the id
  // through its reference argument; the two other values it fills are not needed here.
  auto id_of = [](CoreBuild build, const char* mnemonic) {
    uint8_t id = 0;
    uint32_t first = 0, second = 0;
    if (build == CoreBuild::kJxh) {
      codegen::GetInstrInfo(codegen::FindInstrRow(mnemonic), id, first, second);
    } else if (build == CoreBuild::kJxm) {
      core14::GetInstrInfo(core14::FindInstrRow(mnemonic), id, first, second);
    } else {
      core12::GetInstrInfo(core12::FindInstrRow(mnemonic), id, first, second);
    }
    return id;
  };
  for (const CoreTraits* t : {&JxhTraits(), &JxmTraits(), &JxbTraits()}) {
    SCOPED_TRACE(t->name);
    EXPECT_EQ(t->ids.CALL_LABEL, id_of(t->build, "CALL"));
    EXPECT_EQ(t->ids.MOVPHW, id_of(t->build, "MOVPHW"));
    EXPECT_EQ(t->ids.MOVPLW, id_of(t->build, "MOVPLW"));
  }
  // GOTO stays out of the loop because the tables give it different forms: the 16-bit table's id
  // is that of GOTO_LABEL, the 14-bit table's that of JUMP_LABEL.
  EXPECT_EQ(JxhTraits().ids.GOTO_LABEL, id_of(CoreBuild::kJxh, "GOTO"));
  EXPECT_EQ(JxmTraits().ids.JUMP_LABEL, id_of(CoreBuild::kJxm, "GOTO"));
}

// The arrays are parallel, one build per index. Traits are compared by address, so TraitsOf must
// return the very object the build's accessor returns, not an equal copy. The texts derive from
// the name: "JXH" gives the option "+FH" and the macro "__JXH__".
TEST(CoreTraits, BuildsAreDistinct) {
  const CoreTraits* all[] = {&JxhTraits(), &JxmTraits(), &JxbTraits()};
  const CoreBuild builds[] = {CoreBuild::kJxh, CoreBuild::kJxm, CoreBuild::kJxb};
  const char* names[] = {"JXH", "JXM", "JXB"};
  const uint8_t families[] = {3, 1, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(&TraitsOf(builds[i]), all[i]);
    EXPECT_STREQ(all[i]->name, names[i]);
    EXPECT_EQ(all[i]->build_family, families[i]);
    EXPECT_EQ(std::string("+F") + names[i][2], all[i]->option_text);
    EXPECT_EQ(std::string("__") + names[i] + "__", all[i]->predefined_macro);
  }
}

}  // namespace
}  // namespace jx
