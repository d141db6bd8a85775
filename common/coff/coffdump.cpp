// coffdump: writes the text dump of COFF files (headers, sections, symbols, strings and the
// suite's extension) to standard output.
#include <exception>
#include <iostream>
#include <string>

#include "common/coff/jx_coff.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: coffdump FILE...\n";
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    jx::coff::TCoff coff;
    try {
      coff.LoadFromFile(argv[i]);
      coff.Dump(std::cout);
    } catch (const std::exception& e) {
      std::cout.flush();
      std::cerr << "coffdump: " << e.what() << "\n";
      status = 1;
    }
  }
  return status;
}
