// libtavwatch.so as a host sees it: exactly the thirteen exports, bound by name; answers before
// anything is loaded; buffer sizes, wrapping and line breaks; macros added by the host; a COFF
// load that fails after a COD load.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "watch/tw_host_testing.h"

namespace jx::watch {
namespace {

class Exports : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(api_.Bind(testing::StagedWatchLibrary(), error)) << error;
  }

  // Compiles a small program with the staged Tavc and loads its extended .cod; NAME is the
  // source's name in a folder of its own.
  void LoadProgram(const std::string& name = "p") {
    dir_ = test::MakeTempDir("watch-exports");
    std::ofstream(dir_ + "/" + name + ".c", std::ios::binary) << "#device PIC18F452\n"
                                                      "int8 counter;\n"
                                                      "int16 total;\n"
                                                      "int8 table[30];\n"
                                                      "void main() {\n"
                                                      "   counter = 3;\n"
                                                      "   total = 1000;\n"
                                                      "   while (1) ;\n"
                                                      "}\n";
    const test::ToolRun run =
        test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FH", name + ".c"}, dir_ + "/tavc.log", dir_);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    ASSERT_EQ(api_.load_cod(2, (dir_ + "/" + name + ".cod").c_str()), TAVWATCH_OK);
  }

  std::string Evaluate(const char* expression, uint32_t flags, uint16_t size = 256) {
    std::string out(size + 1u, 'x');
    EXPECT_EQ(api_.evaluate(0, 6, expression, out.data(), size, flags, ram_, sizeof ram_), TAVWATCH_OK);
    return out.c_str();
  }

  testing::WatchApi api_;
  std::string dir_;
  uint8_t ram_[256] = {};
};

TEST_F(Exports, OnlyTheThirteenFunctionsAreVisible) {
  if (!test::ToolOnPath("nm")) JX_MISSING_TOOL() << "nm is not installed";
  const test::ToolRun run = test::RunTool({"nm", "-D", "--defined-only", testing::StagedWatchLibrary()},
                                          test::MakeTempDir("watch-nm") + "/nm.log");
  ASSERT_TRUE(run.ok) << run.output;
  std::set<std::string> names;
  static const std::regex symbol(R"(^[0-9a-f]+ [TDBRVW] (\S+)$)");
  for (const std::string& line : SplitLines(run.output)) {
    std::smatch m;
    if (std::regex_match(line, m, symbol)) names.insert(m[1].str());
  }
  EXPECT_EQ(names, (std::set<std::string>{
                       "TAVWATCH_ADD_DEFINE", "TAVWATCH_DEBUGGER_IO", "TAVWATCH_EVALUATE", "TAVWATCH_EVALUATE2",
                       "TAVWATCH_FIND_FUNCTION", "TAVWATCH_FIND_LINE", "TAVWATCH_GET_FILENAME",
                       "TAVWATCH_GET_FUNCTION_ADDR", "TAVWATCH_GET_SYMBOL_LIST", "TAVWATCH_INTERPRET_STACK",
                       "TAVWATCH_INTERPRET_STACK2", "TAVWATCH_LOAD_COD", "TAVWATCH_LOAD_COFF"}));
}

TEST_F(Exports, EveryQueryAnswersNothingLoadedBeforeALoad) {
  char text[256] = "untouched";
  uint16_t file = 0, line = 1, list_line = 0;
  uint32_t address = 5, end = 5;
  uint8_t has_code = 0;
  const uint32_t returns[] = {1};
  EXPECT_EQ(api_.get_filename(0, text), TAVWATCH_NOTHING_LOADED);
  EXPECT_EQ(api_.get_symbol_list(0, 1, 1, text, sizeof text), TAVWATCH_NOTHING_LOADED);
  EXPECT_EQ(api_.evaluate(0, 1, "1", text, sizeof text, 0, ram_, sizeof ram_), TAVWATCH_NOTHING_LOADED);
  EXPECT_EQ(api_.evaluate2(0, 1, "1", text, sizeof text, 0, nullptr, nullptr), TAVWATCH_NOTHING_LOADED);
  EXPECT_EQ(api_.add_define("A", "1", text), TAVWATCH_NOTHING_LOADED);
  EXPECT_EQ(api_.interpret_stack(0, 1, returns, text, sizeof text, ram_, sizeof ram_), TAVWATCH_NOTHING_LOADED);
  EXPECT_EQ(api_.interpret_stack2(0, 1, returns, text, sizeof text, nullptr, nullptr), TAVWATCH_NOTHING_LOADED);
  EXPECT_EQ(api_.find_function(0, &end, text, text), TAVWATCH_NOTHING_LOADED);
  EXPECT_EQ(api_.find_line(1, &file, &line, &list_line, &address, &has_code), TAVWATCH_NOTHING_LOADED);
  EXPECT_EQ(api_.get_function_addr("main", &address), TAVWATCH_NOTHING_LOADED);
  EXPECT_EQ(std::string(text), "untouched");
  EXPECT_EQ(address, 5u);
  uint32_t v1 = 9, v2 = 9;
  EXPECT_EQ(api_.debugger_io(&v1, &v2), TAVWATCH_OK);
  EXPECT_EQ(v1, 0u);
  EXPECT_EQ(v2, 0u);
  EXPECT_EQ(api_.load_cod(2, nullptr), 0x200);
}

TEST_F(Exports, BufferSizesWrappingAndLineBreaks) {
  LoadProgram();
  for (int i = 0; i < 30; ++i) ram_[0x08 + i] = static_cast<uint8_t>(100 + i);  // TABLE (p.sym)
  ram_[0x05] = 3;
  EXPECT_EQ(Evaluate("counter", 0, 1), "");
  EXPECT_EQ(Evaluate("counter * 100L", 0), "300");
  const std::string all = Evaluate("table", 0);
  EXPECT_EQ(all.find('\r'), std::string::npos);
  EXPECT_EQ(all.rfind("(100,101,102,", 0), 0u);
  const std::string wrapped = Evaluate("table", 0x200 + 20);
  EXPECT_EQ(wrapped.rfind("(100,101,102,103,104\r\n,105,", 0), 0u) << wrapped;
  // A listing that does not fit is cut one byte before its end and says so.
  char out[16];
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(api_.get_symbol_list(0, 0, TAVWATCH_LIST_GLOBALS, out, 12), TAVWATCH_TEXT_CUT);
  EXPECT_EQ(std::string(out), "_RETURN_\r\nC");
  EXPECT_EQ(out[12], 'x');
  char big[256];
  EXPECT_EQ(api_.get_symbol_list(0, 0, TAVWATCH_LIST_GLOBALS, big, sizeof big), TAVWATCH_OK);
  EXPECT_EQ(std::string(big), "_RETURN_\r\nCOUNTER\r\nTOTAL\r\nTABLE\r\n");
  // The stack of PC alone: main begins with the start-up's variable set-up copied into it; its
  // first address is main's own (the user's function is named where a routine of the
  // compiler's shares its words).
  uint32_t main_address = 0;
  ASSERT_EQ(api_.get_function_addr("MAIN", &main_address), TAVWATCH_OK);
  EXPECT_EQ(api_.interpret_stack(main_address, 0, nullptr, big, sizeof big, ram_, sizeof ram_), TAVWATCH_OK);
  EXPECT_EQ(std::string(big), "MAIN()\r\n");
}

TEST_F(Exports, MacrosAddedByTheHost) {
  LoadProgram();
  char out[64] = "x";
  EXPECT_EQ(api_.add_define("TWICE(v)", "((v) * 2)", out), TAVWATCH_OK);
  EXPECT_EQ(std::string(out), "");
  EXPECT_EQ(api_.add_define("BASE", "40", out), TAVWATCH_OK);
  EXPECT_EQ(Evaluate("TWICE(BASE) + 1", 0), "81");
  char list[512];
  EXPECT_EQ(api_.get_symbol_list(0, 0, TAVWATCH_LIST_DEFINES, list, sizeof list), TAVWATCH_OK);
  const std::string text(list);
  EXPECT_NE(text.find("#define TWICE  (v) ((v) * 2)\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("#define BASE  40\r\n"), std::string::npos) << text;
}

TEST_F(Exports, AFailedCoffLoadAfterACodLoadAnswersNothingForLines) {
  LoadProgram();
  uint16_t file = 0, line = 6, list_line = 0;
  uint32_t address = 0;
  uint8_t has_code = 0;
  EXPECT_EQ(api_.find_line(1, &file, &line, &list_line, &address, &has_code), TAVWATCH_OK);
  EXPECT_EQ(api_.load_coff((dir_ + "/p.hex").c_str()), TAVWATCH_COFF_ERROR);
  EXPECT_EQ(api_.find_line(1, &file, &line, &list_line, &address, &has_code), TAVWATCH_NOTHING_LOADED);
  char name[TAVWATCH_NAME_SIZE];
  EXPECT_EQ(api_.get_filename(0, name), TAVWATCH_NOTHING_LOADED);
}

// Names in a debug file are bytes: a source named with a newline and bytes of no character set
// loads, and its name comes back as it was written.
TEST_F(Exports, ASourceNameOfAnyBytesLoadsAndComesBack) {
  const std::string name = "odd\xfe\nname";
  LoadProgram(name);
  char file_name[TAVWATCH_NAME_SIZE] = {};
  ASSERT_EQ(api_.get_filename(0, file_name), TAVWATCH_OK);
  EXPECT_EQ(std::string(file_name), dir_ + "/" + name + ".c");
  uint16_t file = 0, line = 6, list_line = 0;
  uint32_t address = 0;
  uint8_t has_code = 0;
  EXPECT_EQ(api_.find_line(1, &file, &line, &list_line, &address, &has_code), TAVWATCH_OK);
  EXPECT_EQ(has_code, 1);
}

// The two debugger values of a program whose serial stream the debugger uses: the transmit and
// receive routines' addresses that the .cod's identification record carries, as they stand
// there (the compiler's test checks them against gputils' view of the routines).
TEST_F(Exports, DebuggerIoGivesTheStreamRoutinesOfTheLoadedCod) {
  dir_ = test::MakeTempDir("watch-exports");
  std::ofstream(dir_ + "/s.c", std::ios::binary) << "#include <18F452.h>\n#device ICD=TRUE\n"
                                                    "#use delay(clock=20000000)\n#use rs232(DEBUGGER)\n"
                                                    "void main() {\n   int8 k;\n   k = getch();\n"
                                                    "   putchar(k);\n   while (1) ;\n}\n";
  const test::ToolRun run =
      test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FH", "s.c"}, dir_ + "/tavc.log", dir_);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string cod = ReadFileBytes(dir_ + "/s.cod").value_or("");
  const size_t at = cod.find("TAV Inc. 2 ");
  ASSERT_NE(at, std::string::npos);
  auto u32 = [&cod](size_t k) {
    uint32_t v = 0;
    for (int b = 3; b >= 0; --b) v = v << 8 | static_cast<uint8_t>(cod.at(k + static_cast<size_t>(b)));
    return v;
  };
  const uint32_t transmit = u32(at + 16), receive = u32(at + 20);
  EXPECT_NE(transmit, 0u);
  EXPECT_NE(receive, 0u);
  ASSERT_EQ(api_.load_cod(2, (dir_ + "/s.cod").c_str()), TAVWATCH_OK);
  uint32_t value1 = 0, value2 = 0;
  EXPECT_EQ(api_.debugger_io(&value1, &value2), TAVWATCH_OK);
  EXPECT_EQ(value1, transmit);
  EXPECT_EQ(value2, receive);
}

// A return address is inside the function that made the call, also when the call is that
// function's last instruction before the jump that stands for its return (a function called
// once is entered and left by jumps): every call instruction of the program, as gputils'
// disassembler lists it, and the address after it name the same function in the .cod and in the
// COFF file, and a stack of such addresses reads down to MAIN().
TEST_F(Exports, EveryReturnAddressNamesTheFunctionThatCalled) {
  if (!test::ToolOnPath("gpdasm")) JX_MISSING_TOOL() << "gputils missing";
  dir_ = test::MakeTempDir("watch-frames");
  std::ofstream(dir_ + "/f.c", std::ios::binary) << "#include <18F452.h>\n"
                                                    "#use delay(clock=20000000)\n"
                                                    "#use rs232(baud=9600, xmit=PIN_C6, rcv=PIN_C7)\n"
                                                    "int8 x, y;\n"
                                                    "void leaf(int8 n) {\n"
                                                    "   x += n;\n"
                                                    "}\n"
                                                    "void once(int8 n) {\n"
                                                    "   y = n;\n"
                                                    "   leaf(n);\n"
                                                    "}\n"
                                                    "void main() {\n"
                                                    "   while (1) {\n"
                                                    "      once(3);\n"
                                                    "      leaf(4);\n"
                                                    "      printf(\"%u\", x);\n"
                                                    "   }\n"
                                                    "}\n";
  struct Debug {
    const char* option;
    const char* file;
  };
  for (const Debug& debug : {Debug{"+DC", "f.cod"}, Debug{"+DF", "f.cof"}}) {
    SCOPED_TRACE(debug.file);
    const test::ToolRun run =
        test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FH", debug.option, "f.c"}, dir_ + "/tavc.log", dir_);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::string file = dir_ + "/" + debug.file;
    ASSERT_EQ(debug.option == std::string("+DF") ? api_.load_coff(file.c_str()) : api_.load_cod(2, file.c_str()),
              TAVWATCH_OK);
    const test::ToolRun listed = test::RunTool({"gpdasm", "-p", "p18f452", dir_ + "/f.hex"}, dir_ + "/gpdasm.log");
    ASSERT_TRUE(listed.ok) << listed.output;
    auto function_of = [this](uint32_t address) {
      uint32_t end = 0;
      char name[TAVWATCH_NAME_SIZE] = {};
      char ret[TAVWATCH_RETURN_EXPRESSION_SIZE] = {};
      api_.find_function(address, &end, name, ret);
      return std::string(name);
    };
    uint32_t once_address = 0, leaf_address = 0;
    ASSERT_EQ(api_.get_function_addr("ONCE", &once_address), TAVWATCH_OK);
    ASSERT_EQ(api_.get_function_addr("LEAF", &leaf_address), TAVWATCH_OK);
    static const std::regex call(R"(^([0-9a-fA-F]+):\s+[0-9a-fA-F]{4}\s+(r?call)\s+0x([0-9a-fA-F]+))");
    int calls = 0, last_calls = 0;
    uint32_t leaf_return_in_once = 0;
    for (const std::string& line : SplitLines(listed.output)) {
      std::smatch m;
      if (!std::regex_search(line, m, call)) continue;
      const uint32_t at = static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16));
      const uint32_t back = at + (m[2].str() == "call" ? 4 : 2);
      const std::string caller = function_of(at);
      if (caller.empty()) continue;  // the start-up code and the vectors are no function's
      ++calls;
      EXPECT_EQ(function_of(back), caller) << std::hex << "call at 0x" << at;
      uint32_t end = 0;
      char name[TAVWATCH_NAME_SIZE] = {};
      char ret[TAVWATCH_RETURN_EXPRESSION_SIZE] = {};
      api_.find_function(at, &end, name, ret);
      if (back == end) ++last_calls;
      if (caller == "ONCE" && std::stoul(m[3].str(), nullptr, 16) == leaf_address) leaf_return_in_once = back;
    }
    EXPECT_GE(calls, 3);
    EXPECT_GE(last_calls, 1) << "no call stands last before a function's exit";
    ASSERT_NE(leaf_return_in_once, 0u);
    // Halted at leaf's start, called from once, which main entered by a jump.
    char out[512] = {};
    ASSERT_EQ(api_.interpret_stack(leaf_address, 1, &leaf_return_in_once, out, sizeof out, ram_, sizeof ram_),
              TAVWATCH_OK);
    const std::string frames = out;
    EXPECT_EQ(frames.find("outside all functions"), std::string::npos) << frames;
    EXPECT_NE(frames.find("ONCE("), std::string::npos) << frames;
    EXPECT_TRUE(frames.size() >= 8 && frames.compare(frames.size() - 8, 8, "MAIN()\r\n") == 0) << frames;
  }
}

}  // namespace
}  // namespace jx::watch
