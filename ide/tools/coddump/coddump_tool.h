// coddump: the COD dump from the command line.
//
//   coddump [-r] [-l LIST_FILE] [-o OUT_FILE] FILE.cod
//
// -r adds the block ranges and code-block numbers of each directory page; the list file is the
// COD file's name with ".lst" unless -l names one; the text goes to standard output unless -o
// names a file.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace jx::jxw {

// ARGS without the program name. Returns the exit status: 0 after a clean dump, 1 when the file
// could not be read, is no COD file or is damaged (the message on ERR; what could be read is
// still written), 2 with the usage on ERR for bad arguments.
int RunCodDump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace jx::jxw
