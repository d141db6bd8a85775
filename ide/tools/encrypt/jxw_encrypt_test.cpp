// The scrambled copy of a source: its bytes and the compiler reading it in place of the plain
// include file.
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "common/scrambler/jx_scrambler.h"
#include "ide/tools/encrypt/jxw_encrypt.h"
#include "ide/tools/jxw_tools_test_support.h"

namespace jx::jxw {
namespace {

TEST(Encrypt, BytesOfTheScrambledCopy) {
  const std::string empty = EncryptLines({""});
  EXPECT_EQ(empty.size(), 2u) << "an empty page gives the scrambled CR and LF";
  EXPECT_EQ(fe::UnscrambleText(empty), "\r\n");
  const std::vector<std::string> lines = {"int x;", "", "void main() { x = 1; }"};
  const std::string once = EncryptLines(lines);
  EXPECT_EQ(EncryptLines(lines), once) << "the stream starts afresh each time";
  EXPECT_EQ(fe::UnscrambleText(once), "int x;\r\n\r\nvoid main() { x = 1; }\r\n");
  EXPECT_NE(once.substr(0, 6), "int x;");
  // The first byte is (plain + 1) XOR the low byte of the accumulator after one step, which is
  // what the compiler's reader undoes.
  fe::ScrambleState state;
  const uint8_t first = static_cast<uint8_t>(once[0]);
  EXPECT_EQ(state.UnscrambleNextByte(first), 'i');
  // A line gives at most its first 180 characters; the stream goes on with the next line.
  struct Cut {
    size_t length;
    size_t kept;
  } cuts[] = {{179, 179}, {180, 180}, {181, 180}, {300, 180}};
  for (const Cut& c : cuts) {
    const std::string line(c.length, 'a');
    const std::string bytes = EncryptLines({line, "int x;"});
    EXPECT_EQ(bytes.size(), c.kept + 2 + 8) << c.length;
    EXPECT_EQ(fe::UnscrambleText(bytes), std::string(c.kept, 'a') + "\r\nint x;\r\n") << c.length;
  }
  EXPECT_EQ(EncryptedFileName("/w/x.h"), "/w/x.h.encrypted");
}

TEST(Encrypt, AnEncryptedIncludeCompilesToTheSameHex) {
  const std::string dir = jx::test::MakeTempDir("encrypt");
  // A comment line longer than the copy keeps and a line of code of exactly its length.
  const std::string note = "// " + std::string(250, '=');
  std::string statement = "   counter += by;";
  statement += std::string(180 - statement.size() - 2, ' ') + "//";
  ASSERT_EQ(statement.size(), 180u);
  const std::vector<std::string> header = {
      "int8 counter;", note, "void step(int8 by) {", statement, "   if (counter > 100) counter = 0;", "}"};
  std::string plain;
  for (const std::string& l : header) plain += l + "\n";
  std::ofstream(dir + "/step.h") << plain;
  std::ofstream(dir + "/step.h.encrypted", std::ios::binary) << EncryptLines(header);
  const std::string body = "void main() {\n   while (1) step(3);\n}\n";
  std::ofstream(dir + "/plain.c") << "#include <18F452.h>\n#include \"step.h\"\n" << body;
  std::ofstream(dir + "/scrambled.c") << "#include <18F452.h>\n#include \"step.h.encrypted\"\n" << body;
  for (const char* file : {"plain.c", "scrambled.c"}) {
    const jx::test::ToolRun run = jx::test::RunTool({test::StagedTavc(), "+FH", file}, dir + "/tavc.log", dir);
    ASSERT_EQ(run.exit_code, 0) << file << run.output;
  }
  const std::string hex = jx::test::ReadText(dir + "/plain.hex");
  EXPECT_FALSE(hex.empty());
  EXPECT_EQ(jx::test::ReadText(dir + "/scrambled.hex"), hex);
}

}  // namespace
}  // namespace jx::jxw
