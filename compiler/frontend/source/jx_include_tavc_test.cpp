// Through the staged Tavc: an #include whose file is found nowhere names the file, as it was
// written, in the error the .err file and Tavc's summary give, before the folders tried.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"

namespace jx::fe {
namespace {

TEST(IncludeThroughTavc, AMissingFileIsNamedInTheMessage) {
  struct Case {
    const char* include;  // as the source writes it
    const char* family;
    const char* header;
  } cases[] = {
      {"\"nothere.h\"", "+FH", "18F452"},
      {"<sub/gone.h>", "+FM", "16F877A"},
      {"\"other.h\"", "+FB", "12F509"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.include);
    const std::string dir = test::MakeTempDir("include_tavc");
    std::ofstream(dir + "/p.c", std::ios::binary)
        << "#include <" << c.header << ".h>\n#include " << c.include << "\nvoid main() { }\n";
    const test::ToolRun run =
        test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", c.family, "p.c"}, dir + "/tavc.txt", dir);
    EXPECT_EQ(run.exit_code, 1) << run.output;
    const std::string message = std::string("File can not be opened  ") + c.include;
    std::string err = test::ReadText(dir + "/p.err");
    std::erase(err, '\r');
    EXPECT_NE(err.find("p.c 2 : " + message + "\n"), std::string::npos) << err;
    EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace jx::fe
