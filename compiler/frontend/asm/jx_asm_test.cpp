// #ASM blocks compiled inside function bodies: every mnemonic row of the instruction table is
// read from assembler text, its records are encoded with the code generator's encoder and the
// program words compared with what gpasm assembles for the same lines. Also the operand errors,
// labels shared with C goto, and the as-is markers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "common/isa/pic18_opcodes.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/codegen/isa/jx_encode.h"
#include "compiler/codegen/isa/jx_instr_table.h"
#include "compiler/frontend/stmt/jx_stmt_test_fixture.h"

namespace jx::fe::testing {
namespace {

namespace op18 = jx::pic18;

// One line as written in #ASM and the same instruction for gpasm (empty: the same text).
struct AsmLine {
  const char* ours;
  const char* gpasm;
};

// Every row of the instruction table (with both destinations, every table mode and the fast
// flag), lower and upper case, constants and labels. TRAP, TRET and FNOP have no gpasm
// mnemonic: their words are given as data.
const AsmLine kLines[] = {
    {"top:", "top:"},
    {"ADDWF 0x20", "addwf 0x20"},
    {"ADDWF 0x20,W", "addwf 0x20,w"},
    {"addwf 0x20,f", "addwf 0x20,f"},
    {"ADDWF 0x120,0", "addwf 0x120,0"},
    {"ADDWFC 0x21,W", "addwfc 0x21,w"},
    {"ANDWF 0x22", "andwf 0x22"},
    {"CLRF 0x23", "clrf 0x23"},
    {"COMF 0x24,W", "comf 0x24,w"},
    {"CPFSEQ 0x25", "cpfseq 0x25"},
    {"CPFSGT 0x26", "cpfsgt 0x26"},
    {"CPFSLT 0x27", "cpfslt 0x27"},
    {"DECF 0x28,F", "decf 0x28,f"},
    {"DECFSZ 0x29,W", "decfsz 0x29,w"},
    {"DECFSNZ 0x2A", "dcfsnz 0x2A"},
    {"DCFSNZ 0x2B,W", "dcfsnz 0x2B,w"},
    {"INCF 0x2C", "incf 0x2C"},
    {"INCFSZ 0x2D,W", "incfsz 0x2D,w"},
    {"INCFSNZ 0x2E", "infsnz 0x2E"},
    {"INFSNZ 0x2F,W", "infsnz 0x2F,w"},
    {"IORWF 0x30", "iorwf 0x30"},
    {"MOVF 0x31,W", "movf 0x31,w"},
    {"MOVFF 0x20,0x21", "movff 0x20,0x21"},
    {"MOVFF 0x123,0xF8C", "movff 0x123,0xF8C"},
    {"MOVWF 0x32", "movwf 0x32"},
    {"MULWF 0x33", "mulwf 0x33"},
    {"NEGF 0x34", "negf 0x34"},
    {"NOP", "nop"},
    {"RRCF 0x35", "rrcf 0x35"},
    {"RLCF 0x36,W", "rlcf 0x36,w"},
    {"RRNCF 0x37", "rrncf 0x37"},
    {"RLNCF 0x38,W", "rlncf 0x38,w"},
    {"SETF 0x39", "setf 0x39"},
    {"SUBWF 0x3A", "subwf 0x3A"},
    {"SUBFWB 0x3B,W", "subfwb 0x3B,w"},
    {"SUBWFB 0x3C", "subwfb 0x3C"},
    {"SWAPF 0x3D,W", "swapf 0x3D,w"},
    {"TSTFSZ 0x3E", "tstfsz 0x3E"},
    {"XORWF 0x3F", "xorwf 0x3F"},
    {"BCF 0x20,0", "bcf 0x20,0"},
    {"BSF 0x21,7", "bsf 0x21,7"},
    {"BTFSC 0xFD8,2", "btfsc 0xFD8,2"},
    {"BTFSS 0x22.3", "btfss 0x22,3"},
    {"BTG 0x123,5", "btg 0x123,5"},
    {"ADDLW 5", "addlw 5"},
    {"ANDLW 0xF0", "andlw 0xF0"},
    {"BC 0x10", "bc 0x10"},
    {"BN 0x12", "bn 0x12"},
    {"BNC 0x14", "bnc 0x14"},
    {"BNN 0x16", "bnn 0x16"},
    {"BNOV 0x18", "bnov 0x18"},
    {"BNZ 0x1A", "bnz 0x1A"},
    {"BOV 0x1C", "bov 0x1C"},
    {"BRA 0x40", "bra 0x40"},
    {"RCALL 0x42", "rcall 0x42"},
    {"BZ 0x1E", "bz 0x1E"},
    {"CALL 0x100", "call 0x100"},
    {"CLRWDT", "clrwdt"},
    {"DAW", "daw"},
    {"GOTO 0x200", "goto 0x200"},
    {"IORLW 0x0F", "iorlw 0x0F"},
    {"MOVLB 3", "movlb 3"},
    {"MOVLW 0x12", "movlw 0x12"},
    {"MULLW 7", "mullw 7"},
    {"RETFIE", "retfie"},
    {"RETFIE 1", "retfie 1"},
    {"RETLW 0x34", "retlw 0x34"},
    {"RETURN", "return"},
    {"RETURN 1", "return 1"},
    {"SLEEP", "sleep"},
    {"SUBLW 9", "sublw 9"},
    {"POP", "pop"},
    {"PUSH", "push"},
    {"RESET", "reset"},
    {"TBLRD*", "tblrd*"},
    {"TBLRD*+", "tblrd*+"},
    {"TBLRD*-", "tblrd*-"},
    {"TBLRD+*", "tblrd+*"},
    {"TBLWT*", "tblwt*"},
    {"TBLWT*+", "tblwt*+"},
    {"TBLWT*-", "tblwt*-"},
    {"TBLWT+*", "tblwt+*"},
    {"XORLW 0x55", "xorlw 0x55"},
    {"CLRW", "clrf 0xFE8"},
    {"TRAP", "dw 0x00E0"},
    {"TRET", "dw 0x00E1"},
    {"LFSR 1,0x123", "lfsr 1,0x123"},
    {"LFSR 2,0xFFF", "lfsr 2,0xFFF"},
    {"FNOP", "dw 0xFFFF"},
    {"DATA 0x1234", "dw 0x1234"},
    {"GOTO top", "goto top"},
    {"CALL top", "call top"},
    {"BRA top", "bra top"},
    {"BNZ top", "bnz top"},
    {"RCALL top", "rcall top"},
};

// The Mach Code records of a compiled function placed from word 0 the way the code generator
// lays them out: label operands resolved, jumps to labels given their real forms, and the second
// word of CALL and GOTO (the front end leaves it to the code generator) added.
std::vector<uint16_t> Encode(const StmtCompile& c, const std::string& function) {
  std::vector<jx::codegen::MACHINE_RECORD> words;
  std::map<uint16_t, uint32_t> label_address;
  std::vector<std::pair<size_t, uint16_t>> uses;  // word index, label
  const uint16_t f = c.procs_->FunctionIndex(c.Name(function));
  const jx::ir::PROC_RECORD& p = c.procs_->Proc(f);
  for (uint32_t i = p.CodeStart; i < p.CodeStart + p.CodeCount; ++i) {
    const jx::ir::CODE_RECORD& r = c.procs_->Code(i);
    if (r.Label != 0) label_address[r.Label] = static_cast<uint32_t>(words.size());
    if (r.Op != jx::ir::kMachCode) continue;
    jx::codegen::MACHINE_RECORD m;
    m.InstrId = static_cast<uint8_t>(r.Src1.Value);
    m.Operand = static_cast<uint16_t>(r.Src2.Value);
    if (r.Src2.Kind == jx::ir::kOpLab) uses.emplace_back(words.size(), static_cast<uint16_t>(r.Src2.Value));
    if (m.InstrId == op18::kIdCallLabel) m.InstrId = op18::kIdCall;
    if (m.InstrId == op18::kIdGotoLabel || m.InstrId == op18::kIdJumpLabel) m.InstrId = op18::kIdGoto;
    words.push_back(m);
    if (m.InstrId == op18::kIdCall || m.InstrId == op18::kIdGoto) {
      jx::codegen::MACHINE_RECORD second;
      second.InstrId = op18::kIdSecondWord;
      words.push_back(second);
    }
  }
  for (auto [index, label] : uses) words[index].Operand = static_cast<uint16_t>(label_address.at(label));
  jx::codegen::Pic18Encoder encoder(0x7F);
  std::vector<uint16_t> out;
  for (size_t a = 0; a < words.size(); ++a)
    out.push_back(encoder.EncodeMachineWord(words[a], static_cast<uint32_t>(a)));
  return out;
}

std::vector<std::string> SplitHexLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char ch : text) {
    if (ch == '\n' || ch == '\r') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else {
      line.push_back(ch);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool HaveGpasm() { return std::system("command -v gpasm >/dev/null 2>&1") == 0; }

// Program words from word 0 of an Intel HEX file (data records with extended linear addresses).
std::vector<uint16_t> HexWords(const std::string& path) {
  std::map<uint32_t, uint8_t> bytes;
  uint32_t upper = 0;
  for (const std::string& line : SplitHexLines(ReadAll(path))) {
    if (line.size() < 11 || line[0] != ':') continue;
    auto byte = [&](size_t k) { return static_cast<uint8_t>(std::stoul(line.substr(1 + 2 * k, 2), nullptr, 16)); };
    const uint8_t count = byte(0), type = byte(3);
    const uint32_t address = (uint32_t{byte(1)} << 8) | byte(2);
    if (type == 4) upper = ((uint32_t{byte(4)} << 8) | byte(5)) << 16;
    if (type != 0) continue;
    for (uint8_t k = 0; k < count; ++k) bytes[upper + address + k] = byte(4 + k);
  }
  std::vector<uint16_t> words;
  for (uint32_t a = 0; bytes.count(a) && bytes.count(a + 1); a += 2)
    words.push_back(static_cast<uint16_t>(bytes[a] | (bytes[a + 1] << 8)));
  return words;
}

std::string Hex4(uint16_t w) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", w);
  return text;
}

TEST(InlineAssembler, EveryRowEncodesAsGpasmAssemblesIt) {
  std::string ours = "void f(void) {\n#asm\n", reference = "  list p=18f452\n  org 0\n";
  for (const AsmLine& line : kLines) {
    ours += std::string("  ") + line.ours + "\n";
    const std::string g = line.gpasm;
    reference += (g.back() == ':' ? "" : "  ") + g + "\n";
  }
  ours += "#endasm\n}\n";
  reference += "  end\n";

  StmtCompile c("asm");
  c.Compile(ours);
  ASSERT_EQ(c.Errors(), 0) << c.ErrText();

  // Every mnemonic of the table appears above.
  for (uint16_t row = 1; row <= jx::codegen::kInstrTableRows; ++row) {
    const std::string mnemonic(jx::codegen::InstrRowMnemonic(row));
    bool found = false;
    for (const AsmLine& line : kLines)
      found |= std::string(line.ours).rfind(mnemonic + (mnemonic == "TBLRD" || mnemonic == "TBLWT" ? "*" : ""), 0) == 0;
    if (mnemonic == "MOVPHW" || mnemonic == "MOVPLW" || mnemonic == "MOVPUW") continue;  // below
    EXPECT_TRUE(found) << mnemonic;
  }

  if (!HaveGpasm()) JX_MISSING_TOOL() << "gpasm missing";
  const std::string folder = jx::test::MakeTempDir("asm-gpasm");
  std::string error;
  const std::string hex = jx::test::AssembleWithGpasm("18f452", reference, folder, &error);
  ASSERT_FALSE(hex.empty()) << error;
  const std::vector<uint16_t> expected = HexWords(hex);
  const std::vector<uint16_t> got = Encode(c, "f");
  ASSERT_EQ(got.size(), expected.size());
  for (size_t a = 0; a < got.size(); ++a)
    EXPECT_EQ(Hex4(got[a]), Hex4(expected[a])) << "word " << a;
}

// The pseudo forms that load a label's address take labels only.
TEST(InlineAssembler, AddressLoadsTakeLabels) {
  StmtCompile c("asm");
  c.Compile("void f(void) {\n#asm\nhere:\n MOVPHW here\n MOVPLW here\n MOVPUW here\n#endasm\n}\n");
  ASSERT_EQ(c.Errors(), 0) << c.ErrText();
  EXPECT_EQ(c.Code("f"),
            "  2    2: NOP\n"
            "  5    4: NOP\n"
            "  5       Mach Code                       Const(98):Byte    Lab(4):\n"
            "  6       Mach Code                       Const(99):Byte    Lab(4):\n"
            "  7       Mach Code                       Const(112):Byte   Lab(4):\n"
            "  9    5: NOP\n"
            "  9    3: NOP\n");
}

struct AsmError {
  const char* lines;  // inside #ASM ... #ENDASM; x is a char variable, g a function
  uint8_t code;
  const char* detail;  // part of the .err line, or empty
};

TEST(InlineAssembler, OperandErrorsGiveTheirCodes) {
  const AsmError cases[] = {
      {"FOO 1", 82, ""},                       // neither a mnemonic nor a label
      {"x", 82, ""},
      {"NOP\n 5", 82, ""},
      {"BSF 0x20\n NOP", 89, ""},              // no bit number
      {"BSF 0x20,8", 90, "8 is not 0..7"},
      {"BCF x,9", 90, "9 is not 0..7"},
      {"MOVFF 0x20 0x21", 89, ""},             // no comma
      {"ADDWF 0x20,2", 90, "2 is not 0..1"},
      {"ADDWF", 22, ""},                       // operand missing
      {"MOVLW\n NOP", 22, ""},
      {"TBLRD+", 82, ""},
      {"TBLRD", 82, ""},
      {"GOTO x", 61, ""},                      // a variable is no label
      {"MOVPHW 0x10", 22, ""},                 // needs a label
      {"LFSR 3,0x10", 90, "3 is not 0..2"},
      {"LFSR 0,0x1000", 90, "4096 is not 0..4095"},
      {"GOTO nowhere", 77, ""},                // never defined
  };
  for (const AsmError& e : cases) {
    StmtCompile c("asm");
    c.Compile(std::string("char x;\nvoid g(void) { }\nvoid f(void) {\n#asm\n ") + e.lines +
              "\n#endasm\n}\n");
    EXPECT_EQ(c.FirstError(), e.code) << e.lines;
    const std::string err = c.ErrText();
    if (*e.detail) { EXPECT_NE(err.find(e.detail), std::string::npos) << e.lines << "\n" << err; }
  }
}

TEST(InlineAssembler, OperandForms) {
  StmtCompile c("asm");
  c.Compile(
      "char x; short b;\nvoid f(void) {\n#asm\n"
      " BSF x,3\n"         // a byte variable: its bit 3
      " BCF b\n"           // a bit variable names its own bit
      " BTG &x,5\n"        // an address: bit offset in Offset
      " BCF 0x20.1\n"      // a register: bit address 0x20 * 8 + 1
      " MOVWF x\n"
      " CALL 0x101\n"      // byte address halved
      " BRA 0x20\n"
      "#endasm\n}\n");
  ASSERT_EQ(c.Errors(), 0) << c.ErrText();
  EXPECT_EQ(c.Code("f"),
            "  3    2: NOP\n"
            "  5       Mach Code                       Const(54):Byte    Var(18.3):Bit\n"
            "  6       Mach Code                       Const(53):Byte    Var(19.0):Bit\n"
            "  7       Mach Code                       Const(57):Byte    &Var(18.5):ptr\n"
            "  8       Mach Code                       Const(53):Byte    Const(257):Byte\n"
            "  9       Mach Code                       Const(29):Byte    Var(18):Byte\n"
            " 10       Mach Code                       Const(70):Byte    Const(128):Word\n"
            " 11       Mach Code                       Const(67):Byte    Const(16):Word\n"
            " 13    4: NOP\n"
            " 13    3: NOP\n");
}

TEST(InlineAssembler, LabelsAreSharedWithGoto) {
  StmtCompile c("asm");
  c.Compile("char x;\nvoid f(void) {\n goto inside;\n#asm\ninside:\n NOP\n BRA after\n#endasm\n"
            " x = 1;\nafter:\n x = 2;\n}\n");
  ASSERT_EQ(c.Errors(), 0) << c.ErrText();
  EXPECT_EQ(c.Code("f"),
            "  3    2: NOP\n"
            "  4       GOTO          Lab(4):\n"
            "  7    4: NOP\n"
            "  7       Mach Code                       Const(32):Byte    Const(0):Byte\n"
            "  8       Mach Code                       Const(67):Byte    Lab(5):\n"
            " 10       MOVE          Var(18):Byte      Const(1):Byte\n"
            " 12    5: NOP\n"
            " 12       MOVE          Var(18):Byte      Const(2):Byte\n"
            " 13    6: NOP\n"
            " 13    3: NOP\n");
}

TEST(InlineAssembler, LabelKeepsUnreachableBlock) {
  StmtCompile c("asm");
  c.Compile("void f(void) {\n if (0) {\n#asm\n NOP\nlab:\n SLEEP\n#endasm\n }\n if (0) {\n#asm\n RESET\n#endasm\n }\n goto lab;\n}\n");
  ASSERT_EQ(c.Errors(), 0) << c.ErrText();
  // The first block stays behind a jump around it; the second, without a label, is dropped.
  EXPECT_EQ(c.Code("f"),
            "  2    2: NOP\n"
            "  9       GOTO          Lab(7):\n"
            "  4    4: NOP\n"
            "  5       Mach Code                       Const(32):Byte    Const(0):Byte\n"
            "  7    5: NOP\n"
            "  7       Mach Code                       Const(86):Byte    Const(0):Byte\n"
            "  9    6: NOP\n"
            " 10    7: NOP\n"
            " 15       GOTO          Lab(5):\n"
            " 16   10: NOP\n"
            " 16    3: NOP\n");
}

TEST(InlineAssembler, AsIsBlockIsBracketedByMarkers) {
  StmtCompile c("asm");
  c.Compile("void f(void) {\n#asm ASIS\n NOP\n#endasm\n}\n");
  ASSERT_EQ(c.Errors(), 0) << c.ErrText();
  EXPECT_EQ(c.Code("f"),
            "  2    2: NOP\n"
            "  4       CGEN          W:Byte            Const(5):Byte     Const(0):Byte\n"
            "  4       CGEN          W:Byte            Const(3):Byte     Const(1):Byte\n"
            "  4       Mach Code                       Const(32):Byte    Const(0):Byte\n"
            "  7       CGEN          W:Byte            Const(3):Byte     Const(0):Byte\n"
            "  6    4: NOP\n"
            "  6    3: NOP\n");
}

}  // namespace
}  // namespace jx::fe::testing
