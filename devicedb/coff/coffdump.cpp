// coffdump: writes the text dump of COFF files (headers, sections, symbols, strings and the
// suite's extension) to standard output.
//
//   coffdump [--devices DEVICES.DAT] FILE...
//
// The part names come from the device database: the one given, else the one of the install
// tree this program runs from.
#include <unistd.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "common/coff/jx_coff.h"
#include "devicedb/coff/jx_coff_devices.h"

namespace {

std::string ProgramPath() {
  std::vector<char> buf(4096);
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  return n > 0 ? std::string(buf.data(), static_cast<size_t>(n)) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  std::string devices;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--devices" || arg == "-d") && i + 1 < argc) {
      devices = argv[++i];
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::cerr << "usage: coffdump [--devices DEVICES.DAT] FILE...\n";
    return 2;
  }
  if (devices.empty()) devices = jx::coff::DeviceDatabaseFileName(ProgramPath());
  const jx::coff::DeviceDbCoffSource source(devices);
  int status = 0;
  for (const std::string& file : files) {
    jx::coff::TCoff coff(&source);
    try {
      coff.LoadFromFile(file);
      coff.Dump(std::cout);
    } catch (const std::exception& e) {
      std::cout.flush();
      std::cerr << "coffdump: " << e.what() << "\n";
      status = 1;
    }
  }
  return status;
}
