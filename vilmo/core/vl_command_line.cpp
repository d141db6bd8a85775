/*
 * Matches each argument on an upper-cased copy but cuts file names and numbers from the original
 * text, so switches ignore case while a path keeps its own.
 */
#include "vilmo/core/vl_command_line.h"

#include "common/paths/jx_paths.h"

namespace jx::vilmo {

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  for (const std::string& arg : args) {
    const std::string upper = ToUpperAscii(arg);
    // The length test lets a bare /RA match nothing, so it cannot blank a file name given earlier.
    if (arg.size() > 3 && upper.rfind("/RA", 0) == 0) {
      cl.read_all_file = arg.substr(3);
    } else if (arg.size() > 3 && upper.rfind("/RD", 0) == 0) {
      cl.read_eeprom_file = arg.substr(3);
    } else if (arg.size() > 2 && (upper.rfind("-T", 0) == 0 || upper.rfind("/T", 0) == 0 || upper.rfind("\\T", 0) == 0)) {
      cl.download_file = arg.substr(2);
    } else if (upper == "+DEBUGLOG") {
      cl.debug_log = true;
    } else if (upper == "+S") {
      cl.force_serial = true;
    } else if (upper == "+U") {
      cl.force_usb = true;
    } else if (upper == "+T") {
      cl.troubleshooter = true;
    } else if (upper == "+L") {
      cl.batch_log = true;
    } else if (upper.rfind("+SERIALCHECK", 0) == 0) {
      const std::string number = arg.substr(12);
      int port = 0;
      // At most nine digits pass, so std::stoi cannot overflow. +SERIALCHECK3 gives 3;
      // +SERIALCHECK or +SERIALCHECKx gives 0, which also clears an earlier port.
      bool ok = !number.empty() && number.size() < 10;
      for (char c : number) ok = ok && c >= '0' && c <= '9';
      if (ok) port = std::stoi(number);
      cl.serial_check_port = port;
    }
  }
  return cl;
}

}  // namespace jx::vilmo
