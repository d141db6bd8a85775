#include <iostream>
#include <string>
#include <vector>

#include "common/paths/jx_temporaries.h"
#include "ide/tools/imagedasm/jxwdasm_tool.h"

int main(int argc, char** argv) {
  jx::InstallTemporaryFileCleanup();  // an interrupted save leaves no temporary file
  const std::vector<std::string> args(argv + 1, argv + argc);
  return jx::jxw::RunJxwDasm(args, std::cout, std::cerr);
}
