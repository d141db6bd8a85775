// The programmer's command line.
//   /RA<file>          read the whole target into FILE
//   /RD<file>          read the target's data EEPROM into FILE
//   -T<file> (/T, \T)  program FILE into the target and start it
//   +DEBUGLOG +S +U +T +L   communication log, serial or USB library, troubleshooter, batch log
//   +SERIALCHECK<n>    test the link on serial port n
// Arguments are tested in that order, the first match wins; others are ignored; a later argument
// overwrites an earlier one of the same kind. File names are taken as they stand.
#pragma once

#include <string>
#include <vector>

namespace jx::vilmo {

struct CommandLine {
  std::string read_all_file;
  std::string read_eeprom_file;
  std::string download_file;
  bool debug_log = false;
  bool force_serial = false;
  bool force_usb = false;
  bool troubleshooter = false;
  bool batch_log = false;
  int serial_check_port = 0;

  // A batch operation was asked for: the program does it and ends without a window.
  bool IsBatch() const {
    return !read_all_file.empty() || !read_eeprom_file.empty() || !download_file.empty() || serial_check_port > 0;
  }
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

}  // namespace jx::vilmo
