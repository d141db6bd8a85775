// Compiles a C source with the staged Tavc in a folder of its own, for the tests that run the
// directives through the real compiler.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"

namespace jx::fe::testing {

struct TavcCompile {
  std::string dir;       // the folder of the source and of every output
  std::string err;       // the error file
  int exit_code = -1;
  std::string Read(const std::string& extension) const { return jx::test::ReadText(dir + "/" + name + extension); }
  std::string name;
};

// Writes TEXT as NAME.c and compiles it with FAMILY (+FH, +FM, +FB) and OPTIONS.
inline TavcCompile CompileWithTavc(const std::string& name, const char* family, const std::string& text,
                                   const std::vector<std::string>& options = {}) {
  TavcCompile c;
  c.name = name;
  c.dir = jx::test::MakeTempDir("tavc_" + name);
  std::ofstream(c.dir + "/" + name + ".c", std::ios::binary) << text;
  std::vector<std::string> argv = {std::string(JX_STAGE_DIR) + "/tavc/tavc", family};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(name + ".c");
  const jx::test::ToolRun run = jx::test::RunTool(argv, c.dir + "/tavc.txt", c.dir);
  c.err = c.Read(".err");
  c.exit_code = run.exit_code;
  return c;
}

}  // namespace jx::fe::testing
