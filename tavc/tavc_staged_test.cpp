// Runs the staged tavc against the staged compiler libraries and device database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"

namespace jx {
namespace {

namespace fs = std::filesystem;

struct TavcRun {
  int exit_code = -1;
  std::string out, err;
};

TavcRun Tavc(const std::vector<std::string>& args, const std::string& folder) {
  std::vector<std::string> argv = {std::string(JX_STAGE_DIR) + "/tavc/tavc"};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOptions options;
  options.stdout_file = folder + "/out.txt";
  options.stderr_file = folder + "/err.txt";
  options.working_dir = folder;
  ProcessResult r = RunProcess(argv, options);
  EXPECT_TRUE(r.started) << r.error;
  return {r.exit_code, ReadFileBytes(folder + "/out.txt").value_or(""),
          ReadFileBytes(folder + "/err.txt").value_or("")};
}

TEST(TavcStaged, DeviceListShowsTheDataSetByFamily) {
  std::string dir = test::MakeTempDir("tavcstaged");
  TavcRun r = Tavc({"+Q"}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* line : {"PIC10F200\tJXB\n", "PIC12F508\tJXB\n", "PIC16F877A\tJXM\n", "PIC12F675\tJXM\n",
                           "PIC18F452\tJXH\n", "PIC18F8722\tJXH\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << " missing from\n" << r.out;
  // Debugger styles and memory devices are no compiler's parts.
  EXPECT_EQ(r.out.find("@ICD"), std::string::npos);
  EXPECT_EQ(r.out.find("24LC256"), std::string::npos);
}

TEST(TavcStaged, VersionsOfTheThreeCompilers) {
  std::string dir = test::MakeTempDir("tavcstaged");
  TavcRun r = Tavc({"+V"}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* name : {"JXB version ", "JXM version ", "JXH version "})
    EXPECT_NE(r.out.find(name), std::string::npos) << r.out;
}

// The instruction lines that follow the source line TEXT in a list file, up to the next source
// line ("...." lines); empty when TEXT is not listed.
std::vector<std::string> CodeUnder(const std::string& lst, const std::string& text) {
  std::vector<std::string> code;
  bool inside = false;
  for (const std::string& line : SplitLines(lst)) {
    if (line.rfind("....", 0) == 0) {
      if (inside) break;
      inside = line.find(text) != std::string::npos;
    } else if (inside && line.size() > 6 && line[4] == ':') {
      code.push_back(line.substr(7));
    }
  }
  return code;
}

TEST(TavcStaged, ListFileShowsEachInitializerUnderItsDeclaration) {
  std::string dir = test::MakeTempDir("tavcstaged");
  std::ofstream(dir + "/lines.c") << "#device PIC18F452\n"
                                     "unsigned int8 a = 1;\n"
                                     "unsigned int8 b = 2;\n"
                                     "void twice(void) {\n"
                                     "  b += b;\n"
                                     "}\n"
                                     "void main() {\n"
                                     "  unsigned int8 d = 4;\n"
                                     "  a += d;\n"
                                     "  twice();\n"
                                     "}\n";
  // An absolute source path is a file name, not an option.
  TavcRun r = Tavc({"+FH", dir + "/lines.c"}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string lst = ReadFileBytes(dir + "/lines.lst").value_or("");
  struct Expect {
    const char* source;
    const char* first;
    const char* second;
  };
  for (const Expect& e : {Expect{"int8 a = 1;", "MOVLW  01", "MOVWF  "},
                          Expect{"int8 b = 2;", "MOVLW  02", "MOVWF  "},
                          Expect{"int8 d = 4;", "MOVLW  04", "MOVWF  "}}) {
    // (main's first line also carries the start-up code.)
    std::vector<std::string> code = CodeUnder(lst, e.source);
    bool found = false;
    for (size_t i = 0; i + 1 < code.size() && !found; ++i)
      found = code[i].rfind(e.first, 0) == 0 && code[i + 1].rfind(e.second, 0) == 0;
    EXPECT_TRUE(found) << e.source << " does not have its store under it in\n" << lst;
  }
  // A function's closing jump back to its one caller stands under its "}", not under the next
  // function's header.
  for (const std::string& line : CodeUnder(lst, "void main() {"))
    EXPECT_EQ(line.find("RETURN"), std::string::npos) << lst;
  bool closing = false;
  for (const std::string& line : CodeUnder(lst, "}")) closing = closing || line.find("(RETURN)") != std::string::npos;
  EXPECT_TRUE(closing) << lst;
}

// A tree installed from the staged one, as a user installs it: before the installation step the
// example's "#include <18F452.h>" finds nothing; after it the example compiles as it stands.
TEST(TavcStaged, InstallationStepMakesTheDeviceHeadersReachable) {
  const std::string stage = JX_STAGE_DIR;
  std::string root = test::MakeTempDir("tavcinstall");
  fs::create_directories(root + "/tavc");
  fs::create_directories(root + "/work");
  fs::create_directories(root + "/config");
  fs::copy_file(stage + "/tavc/tavc", root + "/tavc/tavc");
  fs::permissions(root + "/tavc/tavc", fs::perms::owner_all);
  for (const char* folder : {"dll", "utils", "devices"})
    fs::create_directory_symlink(stage + "/" + folder, root + "/" + folder);
  fs::copy_file(stage + "/Examples/blink.c", root + "/work/blink.c");
  const std::string source = ReadFileBytes(root + "/work/blink.c").value_or("");
  ASSERT_NE(source.find("\n#include <18F452.h>\n"), std::string::npos);
  ASSERT_EQ(source.find("#device"), std::string::npos);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  auto run = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv = {root + "/tavc/tavc"};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    options.stdout_file = root + "/out.txt";
    options.stderr_file = root + "/err.txt";
    options.working_dir = root + "/work";
    return RunProcess(argv, options).exit_code;
  };
  EXPECT_EQ(run({"+FH", "blink.c"}), 1);
  EXPECT_FALSE(fs::exists(root + "/work/blink.hex"));
  EXPECT_EQ(run({"+SETUP"}), 0);
  EXPECT_EQ(ReadFileBytes(root + "/out.txt").value_or(""),
            "Created TAVC.INI\nLooking for MPLAB\nDid not find MPLAB.INI\nSetup utility complete\n");
  EXPECT_EQ(run({"+FH", "blink.c"}), 0) << ReadFileBytes(root + "/out.txt").value_or("");
  EXPECT_TRUE(fs::exists(root + "/work/blink.hex"));
}

// Every example shipped in Examples/ compiles with the compiler of its part without an error
// or a warning (with +EA the error file lists both; a clean compile leaves only its memory
// usage there).
TEST(TavcStaged, EveryExampleCompilesWithoutWarnings) {
  const std::map<std::string, std::string> compiler_of = {
      {"blink.c", "+FH"},         {"blink12f509.c", "+FB"}, {"blink16f877a.c", "+FM"},
      {"fan_control.c", "+FH"},   {"first.c", "+FH"},       {"running_light.c", "+FH"},
  };
  std::vector<std::string> shipped;
  for (const auto& entry : fs::directory_iterator(std::string(JX_STAGE_DIR) + "/Examples"))
    if (entry.path().extension() == ".c") shipped.push_back(entry.path().filename().string());
  std::sort(shipped.begin(), shipped.end());
  std::vector<std::string> known;
  for (const auto& [name, option] : compiler_of) known.push_back(name);
  ASSERT_EQ(shipped, known) << "an example without its compiler in this table";
  for (const auto& [name, option] : compiler_of) {
    SCOPED_TRACE(name);
    const std::string dir = test::MakeTempDir("tavcexample");
    fs::copy_file(std::string(JX_STAGE_DIR) + "/Examples/" + name, dir + "/" + name);
    const TavcRun r = Tavc({option, "+EA", name}, dir);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string err = ReadFileBytes(dir + "/" + name.substr(0, name.size() - 2) + ".err").value_or("");
    EXPECT_EQ(err.find("Warning"), std::string::npos) << err;
    EXPECT_NE(err.find("Memory usage:"), std::string::npos) << err;
  }
}

// A source Tavc cannot read: its error, without "Compilation complete." before it.
TEST(TavcStaged, AMissingSourceCompletesNothing) {
  const std::string dir = test::MakeTempDir("tavcstaged");
  const TavcRun missing = Tavc({"+FH", "missing.c"}, dir);
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out.find("Compilation complete."), std::string::npos) << missing.out;
  EXPECT_NE(missing.out.find("ERROR " + dir + "/missing.c,  Line 1\n       File can not be opened   " + dir +
                            "/missing.c: No such file or directory\n"),
            std::string::npos)
      << missing.out;
}

// A name on the command line is a name of this system: a '\' in it is a character of the name
// where a file of that name exists (the compile then names its outputs with it), and a folder
// separator only where the name exists solely with '/' there, as in a name written elsewhere.
// ("back\slash.c" was read as "back/slash.c": "File can not be opened".)
TEST(TavcStaged, ABackslashIsPartOfTheSourceNameGiven) {
  const std::string dir = test::MakeTempDir("tavcstaged");
  fs::create_directories(dir + "/only");
  fs::create_directories(dir + "/both");
  const std::string program = "#include <18F452.h>\nint a;\nvoid main() { a = 1; }\n";
  for (const char* file : {"back\\slash.c", "both\\x.c", "both/x.c", "only/x.c"})
    std::ofstream(dir + "/" + file) << program;
  const struct {
    const char* given;
    const char* base;  // of the outputs
  } cases[] = {
      {"back\\slash.c", "back\\slash"},
      {"both\\x.c", "both\\x"},  // both readings exist: the name as given
      {"only\\x.c", "only/x"},   // only the other reading exists
  };
  for (const auto& c : cases) {
    for (const bool absolute : {false, true}) {
      SCOPED_TRACE(std::string(c.given) + (absolute ? " (absolute)" : ""));
      const TavcRun r = Tavc({"+FH", "+EA", absolute ? dir + "/" + c.given : std::string(c.given)}, dir);
      EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
      const std::string base = dir + "/" + c.base;
      EXPECT_NE(r.out.find("Project:  " + base + ".c"), std::string::npos) << r.out;
      for (const char* extension : {".hex", ".err", ".sym", ".lst", ".pjt"}) {
        EXPECT_TRUE(fs::is_regular_file(base + extension)) << extension;
        fs::remove(base + extension);
      }
      EXPECT_NE(ReadFileBytes(base + ".c").value_or(""), "");
    }
  }
  EXPECT_FALSE(fs::exists(dir + "/back"));
  EXPECT_FALSE(fs::exists(dir + "/both/x.hex"));
  EXPECT_FALSE(fs::exists(dir + "/only\\x.hex"));
}

// A source's name goes into the project file the compile keeps beside it. A name that would end
// a line there, or end the section name it heads, is left out of those lines with a warning and
// the compile goes on: the file holds the template's sections and options, none of the name's.
TEST(TavcStaged, ASourceNameNeverAddsASectionOrAnOptionToTheProjectFile) {
  // (Tavc takes a word with a '=' for a define, so a name with one never reaches a compile.)
  for (const std::string stem : {"a\n[Target Data]\nBuildTool:EVIL\n[zz", "a]b"}) {
    SCOPED_TRACE(testing::PrintToString(stem));
    const std::string dir = test::MakeTempDir("tavcstaged");
    std::ofstream(dir + "/" + stem + ".c") << "#include <18F452.h>\nvoid main() { }\n";
    const TavcRun r = Tavc({"+FH", "+EA", stem + ".c"}, dir);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    ASSERT_TRUE(fs::exists(dir + "/" + stem + ".hex"));
    IniFile pjt(dir + "/" + stem + ".pjt");
    EXPECT_EQ(pjt.ReadSections(), (std::vector<std::string>{"PROJECT", "Directories", "Target Data"}));
    EXPECT_EQ(pjt.ReadString("Target Data", "OptionString", ""), "-p +FH");
    EXPECT_EQ(pjt.ReadString("PROJECT", "Processor", ""), "0x452F");
    const std::string err = ReadFileBytes(dir + "/" + stem + ".err").value_or("");
    EXPECT_NE(err.find("can not be stored in it, its lines are left out"), std::string::npos) << err;
    EXPECT_NE(err.find("1 Warnings"), std::string::npos) << err;
  }
}

// A copy of the install tree compiles with its own headers, without running the installation
// step in it: the option file names the tree's folders relative to it.
TEST(TavcStaged, ACopiedInstallTreeUsesItsOwnHeaders) {
  const std::string stage = JX_STAGE_DIR;
  const std::string copy = test::MakeTempDir("tavc-copied-tree");
  fs::create_directories(copy + "/tavc");
  fs::create_directories(copy + "/dll");
  fs::create_directories(copy + "/utils");
  // The program is copied (the tree is found from its place); the libraries and the device
  // database are the original's, which makes no difference to the headers.
  fs::copy_file(stage + "/tavc/tavc", copy + "/tavc/tavc");
  fs::create_symlink(stage + "/dll/libjxh.so", copy + "/dll/libjxh.so");
  fs::create_symlink(stage + "/utils/devices.dat", copy + "/utils/devices.dat");
  fs::copy(stage + "/devices", copy + "/devices", fs::copy_options::recursive);
  fs::copy(stage + "/drivers", copy + "/drivers", fs::copy_options::recursive);
  fs::copy_file(stage + "/tavc.ini", copy + "/tavc.ini");
  std::ofstream(copy + "/devices/18f452.h", std::ios::app) << "\n#define FROM_THE_COPIED_TREE 1\n";

  const std::string dir = test::MakeTempDir("tavcstaged");
  std::ofstream(dir + "/prog.c") << "#include <18F452.h>\n"
                                    "#ifndef FROM_THE_COPIED_TREE\n"
                                    "#error the header of another tree\n"
                                    "#endif\n"
                                    "void main() { }\n";
  ProcessOptions options;
  options.stdout_file = dir + "/out.txt";
  options.stderr_file = "&1";
  options.working_dir = dir;
  const ProcessResult r = RunProcess({copy + "/tavc/tavc", "+FH", "prog.c"}, options);
  ASSERT_TRUE(r.started) << r.error;
  EXPECT_EQ(r.exit_code, 0) << ReadFileBytes(dir + "/out.txt").value_or("");
  EXPECT_EQ(ReadFileBytes(copy + "/tavc.ini"), "I=\"devices/;drivers/\"\r\n");
}

struct FamilyCase {
  const char* option;
  const char* device;
  const char* library;
};

class TavcFamilies : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(TavcFamilies, LoadTheMatchingLibrary) {
  const FamilyCase& c = GetParam();
  std::string dir = test::MakeTempDir("tavcstaged");
  std::ofstream(dir + "/prog.c") << "#device " << c.device << "\n";
  TavcRun r = Tavc({c.option, "prog.c"}, dir);
  EXPECT_NE(r.out.find(std::string("TAV ") + c.library + " C Compiler, Version"), std::string::npos) << r.out << r.err;
  EXPECT_TRUE(fs::exists(dir + "/prog.err"));
  // A part of another family is refused by the library, never compiled.
  std::ofstream(dir + "/other.c") << "#device " << (std::string(c.library) == "JXH" ? "PIC16F877A" : "PIC18F452") << "\n";
  TavcRun other = Tavc({c.option, "other.c"}, dir);
  EXPECT_EQ(other.exit_code, 1) << other.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, TavcFamilies,
                         ::testing::Values(FamilyCase{"+FH", "PIC18F452", "JXH"},
                                           FamilyCase{"+FM", "PIC16F877A", "JXM"},
                                           FamilyCase{"+FB", "PIC12F508", "JXB"}),
                         [](const ::testing::TestParamInfo<FamilyCase>& info) {
                           return std::string(info.param.library);
                         });

}  // namespace
}  // namespace jx
