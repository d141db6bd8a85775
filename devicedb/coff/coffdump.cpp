// coffdump: writes the text dump of COFF files (headers, sections, symbols, strings and the
// suite's extension) to standard output.
//
//   coffdump [--devices DEVICES.DAT] FILE...
//
// The part names come from the device database: the one given, else the one of the install
// tree this program runs from.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <sstream>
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

// Writes TEXT to the standard output whole; 0, or the system's error.
int WriteOut(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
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
  std::ostringstream dump;
  for (const std::string& file : files) {
    jx::coff::TCoff coff(&source);
    try {
      coff.LoadFromFile(file);
      coff.Dump(dump);
    } catch (const std::exception& e) {
      std::cerr << "coffdump: " << e.what() << "\n";
      status = 1;
    }
    // What cannot be written (a full disk) is an error of its own, status 3: the dump is not
    // whole, while a damaged file's dump (status 1) is all that could be read of it.
    if (const int err = WriteOut(dump.str()); err != 0) {
      std::cerr << "coffdump: cannot write the dump: " << std::strerror(err) << "\n";
      return 3;
    }
    dump.str("");
  }
  return status;
}
