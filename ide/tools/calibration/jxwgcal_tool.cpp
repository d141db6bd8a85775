/*
 * Turns the arguments into a device choice and two file names and passes them to
 * ConvertCalibration. Options and files may come in any order, and the last --device wins. Bad
 * arguments return before a file is converted.
 */
#include "ide/tools/calibration/jxwgcal_tool.h"

#include "ide/tools/calibration/jxw_gcal.h"

namespace jx::jxw {

namespace {

int Usage(std::ostream& err) {
  err << "usage: jxwgcal [--device 512|1024|2048|14000] INPUT.hex OUTPUT\n";
  return 2;
}

}  // namespace

int RunJxwGcal(const std::vector<std::string>& args, std::ostream& err) {
  CalDevice device = CalDevice::kIs512;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--device") {
      // The increment also consumes the value, so the loop does not take "1024" for a file name.
      if (++i == args.size()) return Usage(err);
      const std::string& d = args[i];
      if (d == "512") device = CalDevice::kIs512;
      else if (d == "1024") device = CalDevice::kIs1024;
      else if (d == "2048") device = CalDevice::kIs2048;
      else if (d == "14000") device = CalDevice::kIs14000;
      else return Usage(err);
    } else if (!args[i].empty() && args[i][0] == '-') {
      return Usage(err);
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) return Usage(err);
  std::string error;
  if (!ConvertCalibration(files[0], files[1], device, &error)) {
    err << "jxwgcal: " << files[0] << ": " << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace jx::jxw
