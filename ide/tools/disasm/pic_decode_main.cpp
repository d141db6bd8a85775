/*
 * Hands the arguments after the program name to RunPicDecode and returns its status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "ide/tools/disasm/pic_decode_tool.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return jx::jxw::RunPicDecode(args, std::cout, std::cerr);
}
