// Through the staged Tavc on the three cores: every directive and built-in that names a data
// address refuses one the part's data memory does not hold (its last bank's end, a bank it
// lacks, a number wrapped past 32 bits, a bit number that names the next byte), the last
// addresses it does hold are written where they are meant (gpsim reads them back), and the
// errors of the directives are said at the directive's own line, the reset and interrupt
// vectors named; the burn-time line keeps the letters of the files it names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_hex_size.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/frontend/directives/jx_tavc_compile_testing.h"

namespace jx::fe {
namespace {

using testing::CompileWithTavc;
using testing::TavcCompile;

// The ".c <line> : " part of an error line of the file NAME.c.
std::string At(const std::string& name, int line) { return name + ".c " + std::to_string(line) + " : "; }

struct AddressRefusal {
  const char* name;
  const char* family;
  const char* part;
  const char* text;     // after the header line and "int8 x, v;": the first line of it is line 3
  const char* message;  // what the error line says
};

// Last valid and first invalid addresses of each core's parts: the PIC18F452 has RAM in banks
// 0 to 5 and its special registers from 0xF80, the PIC16F877A four banks of 128 bytes, the
// PIC16F84A two, the PIC12F509 two banks of 32 bytes and the PIC16F505 four.
const AddressRefusal kAddressRefusals[] = {
    {"byte18_bank6", "+FH", "18F452", "#byte b = 0x600\n", "600 is out of the RAM range"},
    {"byte18_below_sfr", "+FH", "18F452", "#byte b = 0xF7F\n", "F7F is out of the RAM range"},
    {"byte18_end", "+FH", "18F452", "#byte b = 0x1000\n", "1000 is out of the RAM range"},
    {"byte18_wraps", "+FH", "18F452", "#byte b = 0x100000000\n", "100000000 is out of the RAM range"},
    {"byte18_wraps_decimal", "+FH", "18F452", "#byte b = 4294967296\n", "100000000 is out of the RAM range"},
    {"byte18_sum_wraps", "+FH", "18F452", "#byte b = 0xFFFFFFFF + 1\n", "100000000 is out of the RAM range"},
    {"byte18_huge", "+FH", "18F452", "#byte b = 99999999999999999999999\n",
     "FFFFFFFFFFFFFFFF is out of the RAM range"},
    // The second byte of a 16-bit variable.
    {"byte18_word", "+FH", "18F452", "int16 w;\n#byte w = 0x5FF\n", "600 is out of the RAM range"},
    {"bit18_bit8", "+FH", "18F452", "#bit c = 0xFFF.8\n", "1000 is out of the RAM range"},
    {"bit18_wraps", "+FH", "18F452", "#bit c = 0xFFFF.9\n", "10000 is out of the RAM range"},
    {"bit18_offset_wraps", "+FH", "18F452", "#bit c = x + 0x20000000 . 3\n", "4294967299 is not 0..255"},
    {"byte18_offset_wraps", "+FH", "18F452", "#byte b = x + 0x100000000\n", "4294967296 is not 0..255"},
    {"locate18_bank6", "+FH", "18F452", "#locate x = 0x600\n", "600 is out of the RAM range"},
    {"locate18_wraps", "+FH", "18F452", "#locate x = 0x100000020\n", "100000020 is out of the RAM range"},
    {"reserve18_bank6", "+FH", "18F452", "#reserve 0x5FF:0x600\n", "600 is out of the RAM range"},
    {"reserve18_wraps", "+FH", "18F452", "#reserve 0x100000020\n", "a number of more than 32 bits"},
    {"reserve18_negative", "+FH", "18F452", "#reserve -1\n", "FFFFFFFF is out of the RAM range"},
    {"typemod18_bank6", "+FH", "18F452", "typemod <,,,0x5F0,0x60F> big;\n", "600 is out of the RAM range"},
    {"write_bank18", "+FH", "18F452", "void main() { write_bank(6, 0, 1); }\n",
     "Bank 6 offset 0 (0x600) is outside the data memory of the PIC18F452"},
    {"read_bank18", "+FH", "18F452", "void main() { v = read_bank(15, 0x7F); }\n",
     "Bank 15 offset 127 (0xF7F) is outside the data memory of the PIC18F452"},
    {"byte14_end", "+FM", "16F877A", "#byte b = 0x200\n", "200 is out of the RAM range"},
    {"byte14_wraps", "+FM", "16F877A", "#byte b = 0x1FF00\n", "1FF00 is out of the RAM range"},
    {"bit14_bit8", "+FM", "16F877A", "#bit c = 0x1FF.8\n", "200 is out of the RAM range"},
    {"byte14_two_banks", "+FM", "16F84A", "#byte b = 0x100\n", "100 is out of the RAM range"},
    {"locate14_end", "+FM", "16F877A", "#locate x = 0x200\n", "200 is out of the RAM range"},
    {"reserve14_end", "+FM", "16F877A", "#reserve 0x1FF:0x200\n", "200 is out of the RAM range"},
    {"typemod14_end", "+FM", "16F877A", "typemod <,,,0x200,0x20F> big;\n", "200 is out of the RAM range"},
    {"read_bank14", "+FM", "16F877A", "void main() { v = read_bank(4, 0); }\n",
     "Bank 4 offset 0 (0x220) is outside the data memory of the PIC16F877A"},
    {"write_bank14", "+FM", "16F877A", "void main() { write_bank(3, 0x70, 1); }\n",
     "Bank 3 offset 112 (0x200) is outside the data memory of the PIC16F877A"},
    {"byte12_end", "+FB", "12F509", "#device *=8\n#byte b = 0x40\n", "040 is out of the RAM range"},
    // With 5-bit pointers the 12-bit core selects no bank: bank 1's own registers are not
    // reached (the first 16 of each bank are the same in every bank).
    {"byte12_five_bit", "+FB", "12F509", "#byte b = 0x30\n",
     "030 is out of the RAM range (5-bit pointers reach bank 0 only; #DEVICE *=8 reaches every bank)"},
    {"locate12_five_bit", "+FB", "16F505", "#locate x = 0x5F\n",
     "05F is out of the RAM range (5-bit pointers reach bank 0 only; #DEVICE *=8 reaches every bank)"},
    {"read_bank12_five_bit", "+FB", "12F509", "void main() { v = read_bank(1, 0); }\n",
     "Bank 1 offset 0 (0x30) is outside the data memory of the PIC12F509 that 5-bit pointers reach (#DEVICE *=8)"},
    {"bit12_bit8", "+FB", "12F509", "#device *=8\n#bit c = 0x3F.8\n", "040 is out of the RAM range"},
    {"locate12_bank2", "+FB", "12F509", "#locate x = 0x50\n", "050 is out of the RAM range"},
    {"reserve12_end", "+FB", "12F509", "#reserve 0x40\n", "040 is out of the RAM range"},
    {"byte12_four_banks", "+FB", "16F505", "#device *=8\n#byte b = 0x80\n", "080 is out of the RAM range"},
    {"read_bank12", "+FB", "12F509", "#device *=8\nvoid main() { v = read_bank(2, 0); }\n",
     "Bank 2 offset 0 (0x50) is outside the data memory of the PIC12F509"},
    {"write_bank12", "+FB", "16F505", "#device *=8\nvoid main() { write_bank(3, 0x10, 1); }\n",
     "Bank 3 offset 16 (0x80) is outside the data memory of the PIC16F505"},
    // A constant address dereferenced through a cast pointer: every byte of the object, read
    // or written, directly or through an index or a member.
    {"const_write8_18", "+FH", "18F452", "void main() { *(int8*)0x1000 = 5; }\n", "1000 is out of the RAM range"},
    {"const_read8_18", "+FH", "18F452", "void main() { v = *(int8*)0x600; }\n", "600 is out of the RAM range"},
    {"const_below_sfr18", "+FH", "18F452", "void main() { *(int8*)0xF7F = 1; }\n", "F7F is out of the RAM range"},
    {"const_wraps18", "+FH", "18F452", "void main() { *(int8*)0x10000 = 1; }\n", "10000 is out of the RAM range"},
    {"const_sum18", "+FH", "18F452", "void main() { *((int8*)0x1000 + 1) = 7; }\n", "1001 is out of the RAM range"},
    {"const_write16_18", "+FH", "18F452", "void main() { *(int16*)0x5FF = 5; }\n", "600 is out of the RAM range"},
    {"const_read32_18", "+FH", "18F452", "void main() { v = *(int32*)0x5FD; }\n", "600 is out of the RAM range"},
    {"const_bit18", "+FH", "18F452", "void main() { *(int1*)0x1000 = 1; }\n", "1000 is out of the RAM range"},
    {"const_index18", "+FH", "18F452", "void main() { ((int8*)0x5F0)[0x10] = 1; }\n", "600 is out of the RAM range"},
    {"const_member18", "+FH", "18F452", "struct pair { int8 a, b; };\nvoid main() { ((struct pair*)0x5FF)->b = 1; }\n",
     "600 is out of the RAM range"},
    {"const_struct18", "+FH", "18F452", "struct pair { int8 a, b; };\nvoid main() { v = (*(struct pair*)0x5FF).a; }\n",
     "600 is out of the RAM range"},
    {"const_write8_14", "+FM", "16F877A", "void main() { *(int8*)0x200 = 5; }\n", "200 is out of the RAM range"},
    {"const_read16_14", "+FM", "16F877A", "void main() { v = *(int16*)0x1FF; }\n", "200 is out of the RAM range"},
    {"const_write32_14", "+FM", "16F877A", "void main() { *(int32*)0x1FE = 1; }\n", "200 is out of the RAM range"},
    {"const_index14", "+FM", "16F877A", "void main() { v = ((int8*)0x1F0)[0x10]; }\n", "200 is out of the RAM range"},
    // With 8-bit pointers the cast cuts the address: bank 3's register would be bank 1's.
    {"const_narrow14", "+FM", "16F877A", "void main() { *(int8*)0x1EF = 1; }\n",
     "1EF is beyond the reach of 8-bit pointers (#DEVICE *=16)"},
    {"const_narrow_index14", "+FM", "16F877A", "void main() { v = ((int8*)0x1E0)[0x0F]; }\n",
     "1EF is beyond the reach of 8-bit pointers (#DEVICE *=16)"},
    {"const_two_banks14", "+FM", "16F84A", "void main() { *(int8*)0x100 = 1; }\n", "100 is out of the RAM range"},
    {"const_write8_12", "+FB", "12F509", "#device *=8\nvoid main() { *(int8*)0x40 = 5; }\n", "040 is out of the RAM range"},
    {"const_five_bit12", "+FB", "12F509", "void main() { v = *(int8*)0x30; }\n",
     "030 is out of the RAM range (5-bit pointers reach bank 0 only; #DEVICE *=8 reaches every bank)"},
    {"const_read16_12", "+FB", "16F505", "#device *=8\nvoid main() { v = *(int16*)0x7F; }\n", "080 is out of the RAM range"},
    {"const_write32_12", "+FB", "12F509", "#device *=8\nvoid main() { *(int32*)0x3D = 1; }\n", "040 is out of the RAM range"},
};

TEST(DataAddressesThroughTavc, AnAddressThePartLacksIsRefusedAtItsLine) {
  for (const AddressRefusal& r : kAddressRefusals) {
    SCOPED_TRACE(r.name);
    const std::string text = std::string(r.text);
    const TavcCompile c = CompileWithTavc(r.name, r.family,
                                          std::string("#include <") + r.part + ".h>\nint8 x, v;\n" + text +
                                              (text.find("main") == std::string::npos ? "void main() { }\n" : ""));
    EXPECT_EQ(c.exit_code, 1) << c.err;
    EXPECT_NE(c.err.find(r.message), std::string::npos) << c.err;
    const int line = 3 + static_cast<int>(std::count(text.begin(), text.end(), '\n')) - 1;
    EXPECT_NE(c.err.find(At(r.name, line)), std::string::npos) << c.err;
  }
}

// Constant addresses the part has compile: the registers below the 14-bit core's 8-bit pointer
// reach (also after a cast that had to cut another address), a pointer kept without a
// dereference, -1 as a pointer that is never dereferenced.
TEST(DataAddressesThroughTavc, ConstantAddressesThePartHasCompile) {
  struct Case {
    const char* name;
    const char* family;
    const char* part;
    const char* body;
  } cases[] = {
      {"held14", "+FM", "16F877A", "*(int8*)0xEF = 1; v = *(int16*)0xEE;"},
      {"held_after_cut14", "+FM", "16F877A", "p = (int8*)0x1EF; *(int8*)0xEF = 1;"},
      {"held18", "+FH", "18F452", "*(int8*)0xFFF = 1; *(int32*)0x5FC = 1; p = (int8*)0x1000;"},
      {"sentinel18", "+FH", "18F452", "p = (int8*)-1; if (p == (int8*)-1) v = 1;"},
      {"held12", "+FB", "12F509", "*(int8*)0x1F = 1; v = ((int8*)0x10)[0x0F];"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const TavcCompile c = CompileWithTavc(k.name, k.family,
                                          std::string("#include <") + k.part + ".h>\nint8 v;\nint8 *p;\nvoid main() { " +
                                              k.body + " }\n");
    EXPECT_EQ(c.exit_code, 0) << c.err;
  }
}

// An inline-assembler register operand given by its address, a byte or a bit, is a register of
// the part (a literal is not an address).
TEST(DataAddressesThroughTavc, AnAssemblerRegisterThePartLacksIsRefusedAtItsLine) {
  struct Case {
    const char* name;
    const char* family;
    const char* part;
    const char* instruction;  // at line 5
    const char* message;      // empty: compiles
  } cases[] = {
      {"asm_movwf18", "+FH", "18F452", "MOVWF 0x1000", "1000 is out of the RAM range"},
      {"asm_movf18", "+FH", "18F452", "MOVF 0x600,W", "600 is out of the RAM range"},
      {"asm_bsf18", "+FH", "18F452", "BSF 0x600.1", "600 is out of the RAM range"},
      {"asm_last18", "+FH", "18F452", "MOVWF 0x5FF", ""},
      {"asm_literal18", "+FH", "18F452", "MOVLW 0x60", ""},
      {"asm_movwf14", "+FM", "16F877A", "MOVWF 0x200", "200 is out of the RAM range"},
      {"asm_bcf14", "+FM", "16F84A", "BCF 0x100,2", "100 is out of the RAM range"},
      {"asm_last14", "+FM", "16F877A", "MOVWF 0x1EF", ""},
      {"asm_movwf12", "+FB", "16F505", "MOVWF 0x80", "080 is out of the RAM range"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const TavcCompile c = CompileWithTavc(k.name, k.family,
                                          std::string("#include <") + k.part + ".h>\nint8 v;\nvoid main() {\n#asm\n " +
                                              k.instruction + "\n#endasm\n}\n");
    if (!*k.message) {
      EXPECT_EQ(c.exit_code, 0) << c.err;
      continue;
    }
    EXPECT_EQ(c.exit_code, 1) << c.err;
    EXPECT_NE(c.err.find(At(k.name, 5) + "Constant out of the valid range  " + k.message), std::string::npos) << c.err;
  }
}

// The last registers each part has, written through #BYTE, #BIT and write_bank (a constant and
// a variable offset) and read back through read_bank: gpsim finds every byte where the program
// put it.
struct LastRegisters {
  const char* name;
  const char* family;
  const char* part;
  const char* processor;  // gpsim's name
  const char* program;    // stores, then finish()
  std::map<uint32_t, uint8_t> expected;  // RAM address -> byte
};

const LastRegisters kLastRegisters[] = {
    {"last18", "+FH", "18F452", "p18f452",
     "#byte top = 0x5FF\n#bit flag = 0x5FD.9\n#byte sfr = 0xFFF\n"
     "int8 r1, r2, o;\n#locate r1 = 0x40\n#locate r2 = 0x41\n#locate o = 0x42\n"
     "void run(void) {\n"
     "   top = 0x55; flag = 1;\n"
     "   write_bank(5, 0xFC, 0x66);\n"
     "   o = 0xFB; write_bank(5, o, 0x77);\n"
     "   r1 = read_bank(5, 0xFC); r2 = read_bank(5, o);\n"
     "}\n",
     {{0x5FF, 0x55}, {0x5FE, 0x02}, {0x5FC, 0x66}, {0x5FB, 0x77}, {0x40, 0x66}, {0x41, 0x77}}},
    {"last14", "+FM", "16F877A", "p16f877a",
     "#byte top = 0x1EF\n#bit flag = 0x1ED.9\n"
     "int8 r1, r2, o;\n#locate r1 = 0x30\n#locate r2 = 0x31\n#locate o = 0x32\n"
     "void run(void) {\n"
     "   top = 0x55; flag = 1;\n"
     "   write_bank(3, 0x5C, 0x66);\n"
     "   o = 0x5B; write_bank(3, o, 0x77); write_bank(2, o, 0x44);\n"
     "   r1 = read_bank(3, 0x5C); r2 = read_bank(3, o);\n"
     "}\n",
     // Banks 2 and 3 of this part have their general-purpose RAM from offset 0x10.
     {{0x1EF, 0x55}, {0x1EE, 0x02}, {0x1EC, 0x66}, {0x1EB, 0x77}, {0x16B, 0x44}, {0x30, 0x66}, {0x31, 0x77}}},
    // The 12-bit core selects the banks beyond bank 0 with 8-bit pointers.
    {"last12", "+FB", "12F509", "p12f509",
     "#device *=8\n#byte top = 0x3F\n#bit flag = 0x3D.9\n"
     "int8 r1, r2, o;\n#locate r1 = 0x10\n#locate r2 = 0x11\n#locate o = 0x12\n"
     "void run(void) {\n"
     "   top = 0x55; flag = 1;\n"
     "   write_bank(1, 13, 0x66);\n"
     "   o = 12; write_bank(1, o, 0x77); write_bank(0, 11, 0x44);\n"
     "   r1 = read_bank(1, 13); r2 = read_bank(1, o);\n"
     "}\n",
     // A bank's own registers start at 0x10 of its 32 bytes.
     {{0x3F, 0x55}, {0x3E, 0x02}, {0x3D, 0x66}, {0x3C, 0x77}, {0x1B, 0x44}, {0x10, 0x66}, {0x11, 0x77}}},
    {"last12_four_banks", "+FB", "16F505", "p16f505",
     "#device *=8\n#byte top = 0x7F\n#bit flag = 0x7B.9\n"
     "int8 r1, r2, o;\n#locate r1 = 0x10\n#locate r2 = 0x11\n#locate o = 0x12\n"
     "void run(void) {\n"
     "   top = 0x55; flag = 1;\n"
     "   write_bank(3, 14, 0x66);\n"
     "   o = 13; write_bank(2, o, 0x77);\n"
     "   r1 = read_bank(3, 14); r2 = read_bank(2, o);\n"
     "}\n",
     {{0x7F, 0x55}, {0x7C, 0x02}, {0x7E, 0x66}, {0x5D, 0x77}, {0x10, 0x66}, {0x11, 0x77}}},
};

TEST(DataAddressesThroughTavc, TheLastRegistersOfEachPartAreWrittenWhereMeant) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  for (const LastRegisters& l : kLastRegisters) {
    SCOPED_TRACE(l.name);
    const TavcCompile c = CompileWithTavc(l.name, l.family,
                                          std::string("#include <") + l.part + ".h>\n" + l.program +
                                              "#separate\nvoid finish(void) { o++; }\n"
                                              "void main() { run(); finish(); while (1) ; }\n",
                                          {"+DC"});
    ASSERT_EQ(c.exit_code, 0) << c.err;
    jx::test::GpsimRequest run;
    run.processor = l.processor;
    run.program = c.dir + "/" + l.name + ".cod";
    run.stop_label = "FINISH";
    for (const auto& [address, byte] : l.expected) run.ram.push_back(address);
    const jx::test::GpsimResult result = jx::test::RunGpsim(run);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_TRUE(result.reached_stop) << jx::test::ReadText(result.log_file).substr(0, 4000);
    for (const auto& [address, byte] : l.expected) {
      const uint8_t got = result.ram.at(address);
      // The #BIT byte: only its bit 1 is the program's.
      if (byte == 0x02) EXPECT_EQ(got & 0x02, 0x02) << std::hex << address;
      else EXPECT_EQ(got, byte) << std::hex << address;
    }
  }
}

// The last registers of each part written and read through constant addresses of 8, 16 and
// 32 bits (the 32-bit one ends at the part's last byte) and through a constant pointer with a
// constant index: gpsim finds every byte where the program put it.
struct ConstantAddresses {
  const char* name;
  const char* family;
  const char* part;
  const char* processor;  // gpsim's name
  const char* device;     // a #DEVICE line, or ""
  uint32_t last;          // the part's last data byte the program may use
  uint32_t copies;        // where the program keeps what it read back (6 bytes)
};

const ConstantAddresses kConstantAddresses[] = {
    {"const18", "+FH", "18F452", "p18f452", "", 0x5FF, 0x40},
    {"const14", "+FM", "16F877A", "p16f877a", "#device *=16\n", 0x1EF, 0x30},
    {"const12", "+FB", "12F509", "p12f509", "#device *=8\n", 0x3F, 0x10},
    {"const12_five_bit", "+FB", "12F509", "p12f509", "", 0x1F, 0x10},
};

TEST(DataAddressesThroughTavc, ConstantAddressesReachTheLastRegisters) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  for (const ConstantAddresses& k : kConstantAddresses) {
    SCOPED_TRACE(k.name);
    auto hex = [](uint32_t value) {
      char text[16];
      std::snprintf(text, sizeof text, "0x%X", value);
      return std::string(text);
    };
    const uint32_t l = k.last;
    const std::string program =
        std::string("#include <") + k.part + ".h>\n" + k.device + "int8 r8, o;\nint16 r16;\n" +
        "#locate r8 = " + hex(k.copies) + "\n#locate r16 = " + hex(k.copies + 1) + "\n#locate o = " +
        hex(k.copies + 3) + "\n" +
        "void run(void) {\n"
        "   *(int32*)" + hex(l - 3) + " = 0x11223344;\n"
        "   *(int16*)" + hex(l - 5) + " = 0x5566;\n"
        "   *(int8*)" + hex(l - 6) + " = 0x77;\n"
        "   ((int8*)" + hex(l - 8) + ")[1] = 0x99;\n"
        "   r8 = *(int8*)" + hex(l) + ";\n"
        "   r16 = *(int16*)" + hex(l - 1) + ";\n"
        "   o = ((int8*)" + hex(l - 8) + ")[1];\n"
        "}\n"
        "#separate\nvoid finish(void) { o++; }\n"
        "void main() { run(); finish(); while (1) ; }\n";
    const TavcCompile c = CompileWithTavc(k.name, k.family, program, {"+DC"});
    ASSERT_EQ(c.exit_code, 0) << c.err;
    const std::map<uint32_t, uint8_t> expected = {
        {l, 0x11},         {l - 1, 0x22},     {l - 2, 0x33},     {l - 3, 0x44},     {l - 4, 0x55},
        {l - 5, 0x66},     {l - 6, 0x77},     {l - 7, 0x99},     {k.copies, 0x11},  {k.copies + 1, 0x22},
        {k.copies + 2, 0x11}, {k.copies + 3, 0x99}};
    jx::test::GpsimRequest run;
    run.processor = k.processor;
    run.program = c.dir + "/" + k.name + ".cod";
    run.stop_label = "FINISH";
    for (const auto& [address, byte] : expected) run.ram.push_back(address);
    const jx::test::GpsimResult result = jx::test::RunGpsim(run);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_TRUE(result.reached_stop) << jx::test::ReadText(result.log_file).substr(0, 4000);
    // gpsim stops at finish()'s entry: o is as read.
    for (const auto& [address, byte] : expected) EXPECT_EQ(result.ram.at(address), byte) << std::hex << address;
  }
}

struct DirectiveLine {
  const char* name;
  const char* family;
  const char* part;      // empty: no header (the directive picks the part)
  const char* text;      // the directive, at line 5
  const char* tail;      // after it
  const char* message;   // empty: the compile succeeds
};

const DirectiveLine kDirectiveLines[] = {
    // #ROM over the reset vector, which the compile writes itself: said at the #ROM, not as an
    // "Out of ROM" or a placement conflict once the program is read.
    {"rom_reset18", "+FH", "18F452", "#rom 0 = {0x123}", "",
     "Invalid ORG range  #ROM data at 0x0 would overwrite the reset vector at 0x0-0x6"},
    {"rom_reset14", "+FM", "16F877A", "#rom 2 = {0x123}", "",
     "Invalid ORG range  #ROM data at 0x2 would overwrite the reset vector at 0x0-0x3"},
    {"rom_reset12", "+FB", "12F509", "#rom 0 = {0x123}", "",
     "Invalid ORG range  #ROM data at 0x0 would overwrite the reset vector at 0x0-0x3"},
    // The interrupt vector, taken only when the program has an interrupt handler.
    {"rom_interrupt18", "+FH", "18F452", "#rom 0x08 = {1}", "#int_timer0\nvoid isr() { x++; }\n",
     "Invalid ORG range  #ROM data at 0x8 would overwrite the interrupt vector at 0x8"},
    {"rom_interrupt14", "+FM", "16F877A", "#rom 4 = {1}", "#int_timer0\nvoid isr() { x++; }\n",
     "Invalid ORG range  #ROM data at 0x4 would overwrite the interrupt vector at 0x4"},
    {"org_interrupt18", "+FH", "18F452", "#org 0x08, 0x20 {}", "#int_timer0\nvoid isr() { x++; }\n",
     "Invalid ORG range  #ORG at 0x8 would overwrite the interrupt vector at 0x8"},
    {"org_interrupt14", "+FM", "16F877A", "#org 4, 0x10 {}", "#int_timer0\nvoid isr() { x++; }\n",
     "Invalid ORG range  #ORG at 0x4 would overwrite the interrupt vector at 0x4"},
    {"rom_no_interrupt18", "+FH", "18F452", "#rom 0x08 = {1}", "", ""},
    // #BUILD moves the reset vector onto the words of an earlier #ROM.
    {"rom_build18", "+FH", "18F452", "#rom 0x20 = {1}", "#build(reset=0x20)\n",
     "Invalid ORG range  #ROM data at 0x20 would overwrite the reset vector at 0x20-0x26"},
    {"org_reset18", "+FH", "18F452", "#org 0", "", "Invalid ORG range  Reset vector is at 0x0000"},
    {"serialize_id", "+FH", "18F452", "#serialize(id=nosuch,next=\"1\")", "", "Undefined identifier  nosuch"},
    {"serialize_option", "+FM", "16F877A", "#serialize(id=x,nxt=\"1\")", "", "Option invalid   \"NXT\""},
    {"serialize_paren", "+FB", "12F509", "#serialize id=x", "", "Expecting a ("},
    {"serialize_number", "+FH", "18F452", "#serialize(dataee=zz)", "", "A numeric expression must appear here"},
    {"serialize_id_required", "+FH", "18F452", "#serialize(file=\"a\")", "", "A ID=xxx is required"},
    {"unknown_directive", "+FH", "18F452", "#nosuch", "", "Invalid Pre-Processor directive"},
    {"elif_alone", "+FM", "16F877A", "#elif 1", "", "Invalid Pre-Processor directive"},
    {"pragma_unknown", "+FB", "12F509", "#pragma nosuch", "", "Invalid Pre-Processor directive"},
    {"export", "+FH", "18F452", "#export(coff)", "", "This linker function is not available in this compiler version"},
    {"device_unknown", "+FH", "", "#device PIC99X", "", "Unknown device type  \"PIC99X\""},
    {"fuses", "+FH", "18F452", "#fuses BOGUS", "", "Unknown keyword in #FUSES   \"BOGUS\""},
    {"id_word", "+FM", "16F877A", "#id bogus", "", "A numeric expression must appear here"},
    {"id_file", "+FH", "18F452", "#id \"nosuch.txt\"", "", "File can not be opened  nosuch.txt"},
    // #ID has four places: what follows is refused, not dropped.
    {"id_fifth18", "+FH", "18F452", "#id 1,2,3,4,5", "", "Extra characters on preprocessor command line   \"5\""},
    {"id_fifth14", "+FM", "16F877A", "#id 1, 2, 3, 4, 5, 6", "", "Extra characters on preprocessor command line   \"5, 6\""},
    {"id_fifth12", "+FB", "12F509", "#id 1,2,3,4,5", "", "Extra characters on preprocessor command line   \"5\""},
    {"id_checksum", "+FH", "18F452", "#id checksum, 5", "", "Extra characters on preprocessor command line   \"5\""},
    {"id_checksum_program", "+FM", "16F877A", "#id checksum_program, 0x1234", "",
     "Extra characters on preprocessor command line   \"0x1234\""},
    {"id_four", "+FH", "18F452", "#id 1,2,3,4", "", ""},
    // The other directives of a fixed number of values already refuse one more.
    {"org_extra", "+FH", "18F452", "#org 0x100, 0x200, 0x300 {}", "", "Expecting a declaration"},
    {"byte_extra", "+FM", "16F877A", "#byte b = 0x20, 0x21", "", "Expecting a declaration"},
    {"fill_rom_extra", "+FH", "18F452", "#fill_rom 0x1234, 5", "", "Expecting a declaration"},
    {"use_extra", "+FH", "18F452", "#use delay(clock=20000000) 5", "",
     "Extra characters on preprocessor command line   \"5\""},
    // An #ORG segment too small for its function, and #ORG or #ROM words the interrupt code
    // needs (found once the program is placed), are said at the directive.
    {"org_too_small18", "+FH", "18F452", "#org 0x100, 0x104\nvoid f(void) { x++; x++; x++; x++; x++; x++; x++; }", "",
     "Out of ROM, A segment or the program is too large"},
    {"org_too_small14", "+FM", "16F877A", "#org 0x100, 0x101\nvoid f(void) { x++; x++; x++; x++; x++; x++; x++; }", "",
     "Out of ROM, A segment or the program is too large"},
    {"org_too_small12", "+FB", "12F509", "#org 0x100, 0x101\nvoid f(void) { x++; x++; x++; x++; x++; x++; x++; }", "",
     "Out of ROM, A segment or the program is too large"},
    {"org_isr_too_small18", "+FH", "18F452", "#org 0x200, 0x202\n#int_timer0\nvoid isr() { x++; x++; x++; x++; }", "",
     "Out of ROM, A segment or the program is too large"},
    {"org_isr_too_small14", "+FM", "16F877A", "#org 0x100, 0x101\n#int_timer0\nvoid isr() { x++; x++; x++; x++; }", "",
     "Out of ROM, A segment or the program is too large"},
    {"rom_isr_code18", "+FH", "18F452", "#rom 0x0C = {1}", "#int_timer0\nvoid isr() { x++; }\n", "Invalid ORG range"},
    {"org_isr_code18", "+FH", "18F452", "#org 0x0C, 0x20 {}", "#int_timer0\nvoid isr() { x++; }\n", "Invalid ORG range"},
    {"rom_isr_code14", "+FM", "16F877A", "#rom 6 = {1}", "#int_timer0\nvoid isr() { x++; }\n", "Invalid ORG range"},
    {"org_isr_code14", "+FM", "16F877A", "#org 5, 0x10 {}", "#int_timer0\nvoid isr() { x++; }\n", "Invalid ORG range"},
    {"rom_global18", "+FH", "18F452", "#rom 0x0C = {1}", "#int_global\nvoid isr() { x++; x++; x++; x++; }\n",
     "Invalid ORG range"},
    {"org_global14", "+FM", "16F877A", "#org 6, 0x10 {}", "#int_global\nvoid isr() { x++; x++; x++; x++; }\n",
     "Invalid ORG range"},
    {"use_port", "+FB", "12F509", "#use fast_io(Q)", "", "Not a valid port: Q"},
    {"locate", "+FM", "16F877A", "#locate x = 0x1000", "", "1000 is out of the RAM range"},
    {"reserve", "+FH", "18F452", "#reserve 0x30:0x20", "", "48 is not less than 32"},
    {"byte", "+FB", "16F505", "#byte b = 0x80", "", "080 is out of the RAM range"},
    {"bit", "+FH", "18F452", "#bit q = 0x20.16", "", "Number of bits is out of range"},
    {"org_range", "+FM", "16F877A", "#org 0x100, 0x80", "", "Invalid ORG range"},
    {"use", "+FH", "18F452", "#use delay(clock=0)", "", "Clock out of range: 0"},
    {"task", "+FH", "18F452", "#task(rate=1ms)", "", "#USE RTOS must appear before #TASK"},
    {"type", "+FH", "18F452", "#type int=12", "", "Expression must evaluate to a constant"},
    {"fill_rom", "+FH", "18F452", "#fill_rom x", "", "Expression must evaluate to a constant"},
    // A fill value wider than a program word of the core: refused, never written by its low bits.
    {"fill_rom_word18", "+FH", "18F452", "#fill_rom 0x10000", "", "65536 is not 0..65535"},
    {"fill_rom_word14", "+FM", "16F877A", "#fill_rom 0x4000", "", "16384 is not 0..16383"},
    {"fill_rom_word12", "+FB", "12F509", "#fill_rom 0x1000", "", "4096 is not 0..4095"},
    {"fill_rom_negative", "+FM", "16F877A", "#fill_rom -1", "", "-1 is not 0..16383"},
};

TEST(DirectivesThroughTavc, ErrorsAreSaidAtTheDirectivesLine) {
  for (const DirectiveLine& d : kDirectiveLines) {
    SCOPED_TRACE(d.name);
    const std::string head = *d.part ? std::string("#include <") + d.part + ".h>\nint8 x;\n" : "\n\n";
    const TavcCompile c = CompileWithTavc(d.name, d.family,
                                          head + "\n\n" + d.text + "\n\nint8 y;\n" + d.tail +
                                              "void main() { while (1) ; }\n");
    if (!*d.message) {
      EXPECT_EQ(c.exit_code, 0) << c.err;
      continue;
    }
    EXPECT_EQ(c.exit_code, 1) << c.err;
    const size_t at = c.err.find(At(d.name, 5));
    EXPECT_NE(at, std::string::npos) << c.err;
    if (at == std::string::npos) continue;
    EXPECT_NE(c.err.find(d.message, at), std::string::npos) << c.err;
    // No line of the compile's messages points elsewhere.
    for (const std::string& line : SplitLines(c.err))
      if (line.find(d.name + std::string(".c ")) != std::string::npos)
        EXPECT_NE(line.find(At(d.name, 5)), std::string::npos) << line;
  }
}

// The largest program word of each core fills every empty word of the HEX file as it is.
TEST(DirectivesThroughTavc, FillRomWritesTheLargestWordOfEachCore) {
  struct Case {
    const char* name;
    const char* family;
    const char* part;
    uint32_t word;
    uint32_t empty;  // the byte address of a word no code uses
  } cases[] = {
      {"fill18", "+FH", "18F452", 0xFFFF, 0x4000},
      {"fill14", "+FM", "16F877A", 0x3FFF, 0x2000},
      {"fill12", "+FB", "12F509", 0xFFF, 0x400},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    char line[32];
    std::snprintf(line, sizeof line, "#fill_rom 0x%X\n", k.word);
    const TavcCompile c = CompileWithTavc(k.name, k.family,
                                          std::string("#include <") + k.part + ".h>\n" + line + "void main() { }\n");
    ASSERT_EQ(c.exit_code, 0) << c.err;
    const auto bytes = jx::test::HexBytes(c.Read(".hex"));
    ASSERT_TRUE(bytes.has_value());
    ASSERT_TRUE(bytes->count(k.empty) && bytes->count(k.empty + 1));
    EXPECT_EQ(bytes->at(k.empty) | bytes->at(k.empty + 1) << 8, k.word);
  }
}

// With the reset vector moved, #ROM at word 0 takes that one word: the program's code follows
// it at once.
TEST(DirectivesThroughTavc, RomAtWordZeroTakesItsWordsOnly) {
  struct Case {
    const char* name;
    const char* family;
    const char* part;
    const char* build;
    uint32_t code_byte;  // the HEX byte where the code after the #ROM word begins
  } cases[] = {
      {"word0_18", "+FH", "18F452", "#build(reset=0x200)", 2},
      {"word0_14", "+FM", "16F877A", "#build(reset=0x100)", 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const TavcCompile c = CompileWithTavc(k.name, k.family,
                                          std::string("#include <") + k.part + ".h>\n" + k.build +
                                              "\n#rom 0 = {0x123}\nint8 x;\nvoid main() { x = 1; while (1) ; }\n");
    ASSERT_EQ(c.exit_code, 0) << c.err;
    const auto bytes = jx::test::HexBytes(c.Read(".hex"));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->at(0), 0x23);
    EXPECT_EQ(bytes->at(1), 0x01);
    EXPECT_TRUE(bytes->count(k.code_byte)) << "the code does not begin right after the #ROM word";
  }
}

// The burn-time line keeps the letters of the files it names (NEXTFILE, LISTFILE, LOG); the
// other values are upper-cased as before.
TEST(SerializeThroughTavc, TheBurnTimeLineKeepsTheFileNames) {
  struct Case {
    const char* name;
    const char* family;
    const char* part;
    const char* directive;
    const char* line;  // a regular expression of the HEX file's line
  } cases[] = {
      {"serial_log18", "+FH", "18F452",
       "#serialize(id=msg,next=\"ab1\",prompt=\"Serial?\",log=\"burn/Mixed.log\")",
       R"(;BURNTIME [0-9A-F]{6},[0-9A-F]{6} STRING NEXT="AB1" PROMPT="SERIAL\?" LOG="burn/Mixed\.log" ?\r\n)"},
      {"serial_file14", "+FM", "16F877A", "#serialize(id=msg,file=\"Next/Value.txt\",log=\"Logs/Burn.Log\")",
       R"(;BURNTIME [0-9A-F]{6},[0-9A-F]{6} STRING NEXTFILE="Next/Value\.txt" LOG="Logs/Burn\.Log" ?\r\n)"},
      {"serial_list12", "+FB", "12F509", "#serialize(id=msg,listfile=\"Lists/Serial Numbers.txt\")",
       R"(;BURNTIME [0-9A-F]{6},[0-9A-F]{6} STRING LISTFILE="Lists/Serial Numbers\.txt" ?\r\n)"},
      {"serial_eeprom18", "+FH", "18F452",
       "#serialize(dataee=0x10,binary=2,listfile=\"Lists/Values.txt\",log=\"burn/Mixed.log\")",
       R"(;BURNTIME 010,011 BINARY EEPROM LISTFILE="Lists/Values\.txt" LOG="burn/Mixed\.log" ?\r\n)"},
      {"serial_eeprom14", "+FM", "16F877A", "#serialize(dataee=0,string=4,next=\"x1\",log=\"Burn.Log\")",
       R"(;BURNTIME 000,003 STRING EEPROM NEXT="X1" LOG="Burn\.Log" ?\r\n)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const TavcCompile c = CompileWithTavc(k.name, k.family,
                                          std::string("#include <") + k.part + ".h>\n"
                                              "const char msg[6] = \"HELLO\";\n" + k.directive +
                                              "\nchar c;\nvoid main() { c = msg[1]; while (1) ; }\n");
    ASSERT_EQ(c.exit_code, 0) << c.err;
    const std::string hex = c.Read(".hex");
    EXPECT_TRUE(std::regex_search(hex, std::regex(k.line))) << hex;
  }
}

}  // namespace
}  // namespace jx::fe
