// jxwgcal: the calibration converter from the command line.
//
//   jxwgcal [--device 512|1024|2048|14000] INPUT.hex OUTPUT
//
// The device choice names the program memory of the parts (512: the 508 and 518, the default;
// 1024: 505, 509, 519, 671, 673; 2048: 672, 674; 14000).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace jx::jxw {

// ARGS without the program name. Returns 0 when OUTPUT was written, 1 with the converter's
// message on ERR when it was not, 2 with the usage on ERR for bad arguments.
int RunJxwGcal(const std::vector<std::string>& args, std::ostream& err);

}  // namespace jx::jxw
