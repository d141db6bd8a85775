// #IMPORT through the staged Tavc: a module's externals are resolved against the other imported
// modules only. A name that only the C program defines, a variable or a function, is an
// unresolved external of the module (the compile fails with the linker's message), on each
// core whose modules the linker takes; the same name defined by another module links.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"

namespace jx {
namespace {

struct ImportChip {
  const char* option;     // the compiler
  const char* device;     // #device
  const char* processor;  // gpasm's name
  const char* call;       // the module's call of a routine, with the page selection it needs
};

const ImportChip kImportChips[] = {
    {"+FH", "PIC18F452", "18f452", "        call    %s\n"},
    {"+FM", "PIC16F877A", "16f877a", "        pagesel %s\n        call    %s\n"},
};

std::string Replace(std::string text, const std::string& name) {
  for (size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at + name.size()))
    text.replace(at, 2, name);
  return text;
}

class ImportThroughTavc : public ::testing::TestWithParam<ImportChip> {
 protected:
  void SetUp() override {
    if (!test::ToolOnPath("gpasm")) JX_MISSING_TOOL() << "gputils not installed";
    dir_ = test::MakeTempDir("import-tavc");
  }
  // Assembles a module (old COFF format) into NAME.o.
  void Assemble(const std::string& name, const std::string& body) {
    const std::string source = std::string("        list p=") + GetParam().processor + "\n" + body + "        end\n";
    std::ofstream(dir_ + "/" + name + ".asm", std::ios::binary) << source;
    const test::ToolRun run = test::RunTool({"gpasm", "-c", "-C", "-o", name + ".o", name + ".asm"},
                                            dir_ + "/" + name + ".txt", dir_);
    ASSERT_TRUE(run.ok) << run.output;
  }
  // Compiles SOURCE; the exit code, with the .err file's text in ERR.
  int Compile(const std::string& source, std::string& err) {
    std::ofstream(dir_ + "/prog.c", std::ios::binary) << source;
    const test::ToolRun run = test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", GetParam().option, "prog.c"},
                                            dir_ + "/tavc.log", dir_);
    err = test::ReadText(dir_ + "/prog.err");
    return run.exit_code;
  }
  std::string dir_;
};

// The compiler reports one error per line: each case is a module with one external.
TEST_P(ImportThroughTavc, TheProgramsOwnNamesDoNotResolveAModulesExternals) {
  const ImportChip& chip = GetParam();
  struct Case {
    const char* what;
    const char* name;
    std::string use;  // the module's use of the name
  };
  const Case cases[] = {
      {"a variable", "modvar", "        banksel modvar\n        movwf   modvar\n"},
      {"a function", "c_func", Replace(chip.call, "c_func")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Assemble("user", std::string("        global  use_them\n        extern  ") + c.name + "\n"
                     "cuser   code\n"
                     "use_them:\n" + c.use + "        return\n");
    const std::string program = std::string("#device ") + chip.device + "\n"
                                "#import (COFF, FILE=user.o)\n"
                                "unsigned int8 modvar;\n"
                                "void c_func(void) { modvar++; }\n"
                                "void main(void) { c_func(); use_them(); while (1) ; }\n";
    std::string err;
    EXPECT_NE(Compile(program, err), 0);
    const std::string message = std::string("Linker Error: Unresolved external symbol '") + c.name +
                                "' inside the module '" + dir_ + "/user.o'.";
    EXPECT_NE(err.find(message), std::string::npos) << err;
    EXPECT_EQ(err.find("No Errors"), std::string::npos) << err;

    // Defined by a second module, the same name links.
    Assemble("owner",
             "        global  modvar, c_func\n"
             "downer  udata\n"
             "modvar  res 1\n"
             "cowner  code\n"
             "c_func:\n"
             "        return\n");
    const std::string linked = std::string("#device ") + chip.device + "\n"
                               "#import (COFF, FILE=user.o)\n"
                               "#import (COFF, FILE=owner.o)\n"
                               "void main(void) { use_them(); while (1) ; }\n";
    EXPECT_EQ(Compile(linked, err), 0) << err;
    EXPECT_NE(err.find("No Errors"), std::string::npos) << err;
  }
}

// A data section larger than the part's RAM is left out (warning 162): a variable of it that
// the program uses has no address, and the compile says so instead of writing whatever
// register the variable's offset names; unused, it does not stop the compile.
TEST_P(ImportThroughTavc, AVariableOfADataSectionLeftOutIsNotUsed) {
  const ImportChip& chip = GetParam();
  Assemble("big", "        global  huge, other\ndbig    udata\nother   res 1\nhuge    res d'4000'\n");
  struct Case {
    const char* what;
    const char* main;
    bool refused;
  } cases[] = {
      {"used", "void main(void) { huge = 1; while (1) ; }\n", true},
      {"another variable of it used", "void main(void) { other = 1; while (1) ; }\n", true},
      {"unused", "unsigned int8 mine;\nvoid main(void) { mine = 1; while (1) ; }\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string err;
    const int code = Compile(std::string("#device ") + chip.device + "\n#import (COFF, FILE=big.o)\n" + c.main, err);
    if (!c.refused) {
      EXPECT_EQ(code, 0) << err;
      continue;
    }
    EXPECT_NE(code, 0) << err;
    EXPECT_NE(err.find("Linker Error: Not enough memory in the target to reallocate the section 'dbig' in the module '" +
                       dir_ + "/big.o'."),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(std::string("The program uses its variable '") + (c.what[0] == 'u' ? "huge" : "other") + "'."),
              std::string::npos)
        << err;
  }
}

INSTANTIATE_TEST_SUITE_P(Cores, ImportThroughTavc, ::testing::ValuesIn(kImportChips),
                         [](const ::testing::TestParamInfo<ImportChip>& info) {
                           return std::string(info.param.option) == "+FH" ? std::string("Pic18") : std::string("Core14");
                         });

}  // namespace
}  // namespace jx
