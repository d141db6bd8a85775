/*
 * Hands the arguments after the program name to RunJxwGcal, with stderr for messages.
 */
#include <iostream>
#include <string>
#include <vector>

#include "ide/tools/calibration/jxwgcal_tool.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return jx::jxw::RunJxwGcal(args, std::cerr);
}
