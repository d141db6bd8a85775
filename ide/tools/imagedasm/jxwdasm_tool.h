// jxwdasm: the image disassembler from the command line.
//
//   jxwdasm --core 12|14|16|24 [--binary] [--labels addresses|c|mc] [--numbers simple|asm|c]
//           INPUT [OUTPUT]
//
// Without OUTPUT the listing goes to standard output. The defaults are the dialog's: C labels
// and C numbers (the 16-bit and 24-bit cores always list addresses with C numbers); the input
// is a HEX file unless --binary.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace jx::jxw {

// ARGS without the program name. Returns the exit status: 0 after a listing, 1 when the input
// could not be read or is no program image or the output could not be written (the message on
// ERR), 2 with the usage on ERR for bad arguments. A warning about a damaged input that was
// still listed goes to ERR with status 0.
int RunJxwDasm(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace jx::jxw
