// pic-decode: decodes instruction words given on the command line, as one program starting at
// address 0, and prints them in the image disassembler's listing layout (12-bit and 14-bit
// words with addresses and C-style numbers, page bits from the words before them).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace jx::jxw {

// ARGS without the program name: "--core" 12|14|16|30, then the words in hexadecimal (an
// optional "0x"). Returns the exit status: 0, or 2 with a message on ERR for bad arguments.
int RunPicDecode(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace jx::jxw
