// #IMPORT of COFF modules through the whole compiler library, as the IDE and Tavc load it:
// assembly modules (gpasm, old COFF format) linked with a C program; the program run in gpsim
// computes what C calling assembly and the modules calling each other must give; the imported
// code in the HEX file equals gplink's link of the same objects at the addresses our compile
// chose; and the errors of bad objects reach the caller.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/coff/jx_coff.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/driver/jx_library_host_testing.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"

namespace jx {
namespace {

using test::SymbolAddress;

using namespace host_testing;

// The modules the programs import, per core: a routine that adds its two input bytes and a
// bias from its initialised data, calls into the second module and counts its calls; and the
// second module, which calls the first twice, doubles the first one's sum into its own RAM and
// copies that sum into a byte of its own. (A module reaches only the other modules' names.)
struct Core {
  std::string name;
  std::string processor;  // gputils' name
  std::string device;     // #device
  std::string library;    // the compiler library
  std::string adder, twice;
  int fill;  // bytes of the array that fills bank 0
};

const Core kPic18 = {
    "PIC18",
    "18f452",
    "PIC18F452",
    "jxh",
    "        list p=18f452\n"
    "        global  asm_add, asm_in, asm_sum, asm_calls\n"
    "        extern  asm_double\n"
    "dadder  udata\n"
    "asm_in  res 2\n"
    "asm_sum res 1\n"
    "asm_calls res 1\n"
    "iadder  idata\n"
    "bias    db 3\n"
    "cadder  code\n"
    "asm_add:\n"
    "        banksel asm_in\n"
    "        movf    asm_in, W, B\n"
    "        addwf   asm_in+1, W, B\n"
    "        banksel bias\n"
    "        addwf   bias, W, B\n"
    "        banksel asm_sum\n"
    "        movwf   asm_sum, B\n"
    "        rcall   twice\n"
    "        banksel asm_calls\n"
    "        incf    asm_calls, F, B\n"
    "        movlb   3\n"  // returns with another bank selected
    "        return\n"
    "twice:  movlb   2\n"  // calls the other module with another bank selected
    "        call    asm_double\n"
    "        return\n"
    "        end\n",
    "        list p=18f452\n"
    "        global  asm_twice, asm_double, d_value, c_copy\n"
    "        extern  asm_add, asm_sum\n"
    "ctwice  code\n"
    "asm_twice:\n"
    "        call    asm_add\n"
    "        call    asm_add\n"
    "        movff   asm_sum, c_copy\n"
    "        return\n"
    "asm_double:\n"
    "        banksel asm_sum\n"
    "        movf    asm_sum, W, B\n"
    "        addwf   asm_sum, W, B\n"
    "        banksel d_value\n"
    "        movwf   d_value, B\n"
    "        return\n"
    "ddouble udata\n"
    "d_value res 1\n"
    "ecopy   udata\n"
    "c_copy  res 1\n"
    "        end\n",
    200};

const Core kCore14 = {
    "14-bit",
    "16f877a",
    "PIC16F877A",
    "jxm",
    "        list p=16f877a\n"
    "        global  asm_add, asm_in, asm_sum, asm_calls\n"
    "        extern  asm_double\n"
    "dadder  udata\n"
    "asm_in  res 2\n"
    "asm_sum res 1\n"
    "asm_calls res 1\n"
    "iadder  idata\n"
    "bias    db 3\n"
    "cadder  code\n"
    "asm_add:\n"
    "        banksel asm_in\n"
    "        movf    asm_in, W\n"
    "        addwf   asm_in+1, W\n"
    "        banksel bias\n"
    "        addwf   bias, W\n"
    "        banksel asm_sum\n"
    "        movwf   asm_sum\n"
    "        pagesel twice\n"
    "        call    twice\n"
    "        banksel asm_calls\n"
    "        incf    asm_calls, F\n"
    "        bsf     3, 5\n"  // returns with another bank selected
    "        return\n"
    "twice:  bsf     3, 6\n"  // calls the other module with another bank selected
    "        pagesel asm_double\n"
    "        call    asm_double\n"
    "        return\n"
    "        end\n",
    "        list p=16f877a\n"
    "        global  asm_twice, asm_double, d_value, c_copy\n"
    "        extern  asm_add, asm_sum\n"
    "ctwice  code\n"
    "asm_twice:\n"
    "        pagesel asm_add\n"
    "        call    asm_add\n"
    "        pagesel asm_add\n"
    "        call    asm_add\n"
    "        banksel asm_sum\n"
    "        movf    asm_sum, W\n"
    "        movwf   c_copy\n"
    "        return\n"
    "asm_double:\n"
    "        banksel asm_sum\n"
    "        movf    asm_sum, W\n"
    "        addwf   asm_sum, W\n"
    "        banksel d_value\n"
    "        movwf   d_value\n"
    "        return\n"
    "ddouble udata\n"
    "d_value res 1\n"
    "ecopy   udata_shr\n"
    "c_copy  res 1\n"
    "        end\n",
    60};

// Locals of the C functions and the imported RAM must not share bytes: helper's frame is live
// across the calls into the modules. The program's variables fill bank 0 first, so the
// modules' data lies in other banks.
std::string Program(const Core& core) {
  return "#device " + core.device + "\n"
         "#import (COFF, FILE=adder.o)\n"
         "#import (COFF, FILE=twice.o)\n"
         "int fill[" + std::to_string(core.fill) + "];\n"
         "int done, r_sum, r_value, r_calls, r_local, r_copy, r_again, r_after;\n"
         "int helper(int a) {\n"
         "  int t, u;\n"
         "  t = a + 1;\n"
         "  u = t;\n"
         "  asm_twice();\n"
         "  return t * 3 + u;\n"
         "}\n"
         "void main(void) {\n"
         "  int local = 9;\n"
         "  asm_in = 5;\n"
         "  *(&asm_in + 1) = 7;\n"
         "  asm_calls = 0;\n"
         "  r_local = helper(local);\n"
         "  r_sum = asm_sum;\n"
         "  r_value = d_value;\n"
         "  r_calls = asm_calls;\n"
         "  r_copy = c_copy;\n"
         "  asm_in = 1;\n"
         "  asm_add();\n"
         "  r_after = d_value;\n"
         "  asm_sum = 20;\n"
         "  asm_double();\n"
         "  r_again = d_value;\n"
         "  fill[" + std::to_string(core.fill - 1) + "] = r_again;\n"
         "  done = 0xA5;\n"
         "}\n";
}

std::string Hex(uint64_t v) {
  std::ostringstream out;
  out << "0x" << std::hex << v;
  return out.str();
}

std::map<uint32_t, uint16_t> Disassembled(const std::string& processor, const std::string& hex,
                                          const std::string& dir) {
  const test::ToolRun run = test::RunTool({"gpdasm", "-p", "p" + processor, hex}, dir + "/gpdasm.txt", dir);
  EXPECT_TRUE(run.ok) << run.output;
  std::map<uint32_t, uint16_t> words;
  const std::regex line(R"(^([0-9a-f]+):\s+([0-9a-f]{4})\b)");
  std::istringstream in(run.output);
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    if (std::regex_search(text, m, line))
      words[static_cast<uint32_t>(std::stoul(m[1], nullptr, 16))] =
          static_cast<uint16_t>(std::stoul(m[2], nullptr, 16));
  }
  return words;
}

class ImportCompile : public CompileLibrary {
 protected:
  void SetUp() override {
    CompileLibrary::SetUp();
    if (!test::ToolOnPath("gpasm")) JX_MISSING_TOOL() << "gputils not installed";
  }
  std::string Assemble(const std::string& name, const std::string& source, bool old_format = true) {
    Write(name + ".asm", source);
    std::vector<std::string> argv = {"gpasm", "-c"};
    if (old_format) argv.push_back("-C");
    argv.insert(argv.end(), {"-o", dir_ + "/" + name + ".o", dir_ + "/" + name + ".asm"});
    const test::ToolRun run = test::RunTool(argv, dir_ + "/" + name + ".txt", dir_);
    EXPECT_TRUE(run.ok) << run.output;
    return dir_ + "/" + name + ".o";
  }
  Outcome Build(const std::string& source, const Library& library) {
    Request request;
    request.debug_format = 4;  // .cof
    return Compile(library, Write("prog.c", source), request);
  }
  Outcome Build(const std::string& source) { return Build(source, jxh_); }
};

class ImportCompileCores : public ImportCompile, public ::testing::WithParamInterface<Core> {
 protected:
  const Library& Lib() { return GetParam().library == "jxm" ? jxm_ : jxh_; }
  Library jxm_{"jxm"};
};

// The program runs to its end with every value the calls across the boundary must give, with
// the modules leaving other banks selected than the C code expects and at every optimizer level.
TEST_P(ImportCompileCores, CCallsAssemblyAndAssemblyCallsC) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  const Core& core = GetParam();
  ASSERT_TRUE(Lib().Ok());
  Assemble("adder", core.adder);
  Assemble("twice", core.twice);
  for (const char* level : {"0", "9", "16"}) {
    SCOPED_TRACE(std::string("level ") + level);
    const Outcome o = Build("#opt " + std::string(level) + "\n" + Program(core), Lib());
    ASSERT_EQ(o.status, 169) << o.text << "\n" << Read(dir_ + "/prog.err");
    const std::string sym = Read(dir_ + "/prog.sym");

    test::GpsimRequest request;
    request.processor = "p" + core.processor;
    request.program = dir_ + "/prog.hex";
    request.max_cycles = 20000;
    std::map<std::string, int> at;
    for (const char* name : {"DONE", "R_SUM", "R_VALUE", "R_CALLS", "R_LOCAL", "R_COPY", "R_AGAIN", "R_AFTER"}) {
      at[name] = SymbolAddress(sym, name);
      ASSERT_GE(at[name], 0) << name << "\n" << sym;
      request.ram.push_back(static_cast<uint32_t>(at[name]));
    }
    const test::GpsimResult run = test::RunGpsim(request);
    ASSERT_TRUE(run.ok) << run.error;
    auto ram = [&](const char* name) { return static_cast<int>(run.ram.at(static_cast<uint32_t>(at[name]))); };
    ASSERT_EQ(ram("DONE"), 0xA5) << "the program did not finish";
    EXPECT_EQ(ram("R_SUM"), 5 + 7 + 3);  // the bias came from the module's initialised data
    EXPECT_EQ(ram("R_VALUE"), 30);       // the first module called the second
    EXPECT_EQ(ram("R_CALLS"), 2);        // through the second module, twice
    EXPECT_EQ(ram("R_COPY"), 15);        // the second module read the first one's variable
    EXPECT_EQ(ram("R_LOCAL"), 10 * 3 + 10);
    EXPECT_EQ(ram("R_AFTER"), 2 * (1 + 7 + 3));  // C called the module directly
    EXPECT_EQ(ram("R_AGAIN"), 40);               // from a value C stored in the module's RAM
  }
}

// gplink links the same objects with every section where our compile put it (read back from
// the .cof file the compile wrote): the imported code words of our HEX file equal gplink's.
TEST_P(ImportCompileCores, ImportedCodeEqualsGplinksLink) {
  if (!test::ToolOnPath("gplink") || !test::ToolOnPath("gpdasm")) JX_MISSING_TOOL() << "gputils not installed";
  const Core& core = GetParam();
  const bool pic18 = core.library == "jxh";
  const std::vector<std::string> objects = {Assemble("adder", core.adder), Assemble("twice", core.twice)};
  const Outcome o = Build(Program(core), Lib());
  ASSERT_EQ(o.status, 169) << o.text << "\n" << Read(dir_ + "/prog.err");

  coff::TCoff cof;
  cof.LoadFromFile(dir_ + "/prog.cof");
  std::ostringstream lkr;
  struct Code {
    uint32_t start, words;
  };
  std::vector<Code> code;
  int n = 0;
  for (const coff::tSectionInfo& s : cof.Sections) {
    const std::string name = cof.SymbolName(s.Header.s_name);
    const size_t cut = name.rfind('_');
    if (cut == std::string::npos || (name.substr(cut) != "_adder.o" && name.substr(cut) != "_twice.o")) continue;
    const std::string tag = "s" + std::to_string(n++);
    const uint32_t start = s.Header.s_paddr;
    if (s.Header.s_flags & 0x20) {
      const uint32_t words = (s.Header.s_size + 1) / 2;
      lkr << "CODEPAGE NAME=" << tag << " START=" << Hex(start)
          << " END=" << Hex(start + (pic18 ? 2 * words : words) - 1) << "\n";
      lkr << "SECTION NAME=" << name.substr(0, cut) << " ROM=" << tag << "\n";
      code.push_back({start, words});
    } else {
      const char* kind = (s.Header.s_flags & 0x8000)   ? "ACCESSBANK"
                         : (s.Header.s_flags & 0x2000) ? "SHAREBANK"
                                                       : "DATABANK";
      lkr << kind << " NAME=" << tag << " START=" << Hex(start)
          << " END=" << Hex(start + s.Header.s_size - 1) << "\n";
      lkr << "SECTION NAME=" << name.substr(0, cut) << " RAM=" << tag << "\n";
    }
  }
  ASSERT_EQ(code.size(), 2u) << lkr.str();
  lkr << "CODEPAGE NAME=spare START=" << (pic18 ? "0x6000 END=0x7FFF" : "0x1C00 END=0x1FFF") << "\n";
  std::vector<std::string> argv = {"gplink", "-s", Write("link.lkr", lkr.str()), "-o", dir_ + "/linked.hex"};
  argv.insert(argv.end(), objects.begin(), objects.end());
  const test::ToolRun linked = test::RunTool(argv, dir_ + "/gplink.txt", dir_);
  ASSERT_TRUE(linked.ok) << linked.output << "\n" << lkr.str();

  const auto ours = Disassembled(core.processor, dir_ + "/prog.hex", dir_);
  const auto theirs = Disassembled(core.processor, dir_ + "/linked.hex", dir_);
  const uint32_t step = pic18 ? 2 : 1;
  for (const Code& c : code) {
    for (uint32_t k = 0; k < c.words; ++k) {
      const uint32_t a = c.start + step * k;
      ASSERT_TRUE(ours.count(a) && theirs.count(a)) << Hex(a);
      EXPECT_EQ(Hex(ours.at(a)), Hex(theirs.at(a))) << "at " << Hex(a) << "\n" << lkr.str();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cores, ImportCompileCores, ::testing::Values(kPic18, kCore14),
                         [](const ::testing::TestParamInfo<Core>& info) {
                           return info.param.library == "jxh" ? std::string("Pic18") : std::string("Core14");
                         });

TEST_F(ImportCompile, BadObjectsAreReportedWithTheirReason) {
  Assemble("adder", kPic18.adder);
  Assemble("newer", kPic18.adder, false);
  Assemble("core14", "        list p=16f877a\n        global asm_add\nc code\nasm_add return\n        end\n");
  Assemble("needs", "        list p=18f452\n        extern elsewhere\nc code\n  call elsewhere\n        end\n");
  Write("text.o", "not an object file\n");
  struct Case {
    std::string what;
    std::string import;
    std::string message;
  };
  const Case cases[] = {
      {"newer format", "#import (COFF, FILE=newer.o)", "Linker Error: COFF file '" + dir_ + "/newer.o' is corrupt; recompile module."},
      {"not COFF", "#import (COFF, FILE=text.o)", "Linker Error: COFF file '" + dir_ + "/text.o' is corrupt; recompile module."},
      {"another core", "#import (COFF, FILE=core14.o)", "Linker Error: COFF file '" + dir_ + "/core14.o' is corrupt; recompile module."},
      {"unresolved", "#import (COFF, FILE=needs.o)", "Linker Error: Unresolved external symbol 'elsewhere' inside the module '" + dir_ + "/needs.o'."},
      {"missing", "#import (COFF, FILE=none.o)", "File can not be opened"},
      {"without COFF", "#import (FILE=adder.o)", "This linker function is not available in this compiler version"},
      {"before #device", "", "A #DEVICE required before this line"},
  };
  for (const Case& c : cases) {
    const std::string text = c.import.empty()
                                 ? "#import (COFF, FILE=adder.o)\n#device PIC18F452\n"
                                 : "#device PIC18F452\n" + c.import + "\n";
    const Outcome o = Build(text + "void main(void) { }\n");
    EXPECT_NE(o.status, 169) << c.what;
    const std::string err = Read(dir_ + "/prog.err");
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << "\n" << err;
  }
  // The reason follows the message of a corrupt module.
  Build("#device PIC18F452\n#import (COFF, FILE=core14.o)\nvoid main(void) { }\n");
  EXPECT_NE(Read(dir_ + "/prog.err").find("PIC16F877A"), std::string::npos) << Read(dir_ + "/prog.err");
}

TEST_F(ImportCompile, ExportIsRefusedWithoutWritingAFile) {
  const Outcome o = Build("#device PIC18F452\n#export (FILE=part.o)\nvoid main(void) { }\n");
  EXPECT_NE(Read(dir_ + "/prog.err").find("This linker function is not available in this compiler version"),
            std::string::npos);
  EXPECT_NE(o.status, 169);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/part.o"));
}

// The import state belongs to one compile: a program without #IMPORT compiled next in the same
// library has none of it, and the first program compiled again gives the same image.
TEST_F(ImportCompile, TheNextCompileStartsWithoutModules) {
  Assemble("adder", kPic18.adder);
  Assemble("twice", kPic18.twice);
  ASSERT_EQ(Build(Program(kPic18)).status, 169);
  const std::string first = Read(dir_ + "/prog.hex");
  const Outcome plain = Build("#device PIC18F452\nint x;\nvoid main(void) { x = 1; }\n");
  ASSERT_EQ(plain.status, 169) << plain.text;
  EXPECT_EQ(Read(dir_ + "/prog.sym").find("ASM_IN"), std::string::npos);
  ASSERT_EQ(Build(Program(kPic18)).status, 169);
  EXPECT_EQ(Read(dir_ + "/prog.hex"), first);
}

}  // namespace
}  // namespace jx
