/*
 * Parses the arguments, settles which list file to use, and runs the dump into a string for
 * standard output or into the file named by -o. Usage errors return before a file is opened, and a
 * dump problem goes to the error stream.
 */
#include "ide/tools/coddump/coddump_tool.h"

#include "common/paths/jx_reading_file.h"
#include "ide/tools/coddump/jxw_coddump.h"

namespace jx::jxw {

namespace {

constexpr const char* kUsage = "usage: coddump [-r] [-l LIST_FILE] [-o OUT_FILE] FILE.cod\n";

}  // namespace

int RunCodDump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  int option = 0;
  std::string cod_file, list_file, out_file;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-r") {
      option |= kCodDumpBlockRanges;
    } else if ((arg == "-l" || arg == "-o") && i + 1 < args.size()) {
      (arg == "-l" ? list_file : out_file) = args[++i];
    } else if (arg.empty() || arg[0] == '-' || !cod_file.empty()) {
      err << kUsage;
      return 2;
    } else {
      cod_file = arg;
    }
  }
  if (cod_file.empty()) {
    err << kUsage;
    return 2;
  }
  if (list_file.empty()) {
    // A list file found by this default name may be absent; only one given with -l is checked
    // below.
    list_file = CodDumpListName(cod_file);
  } else {
    // A list file the user names must be one: a dump without its lines would pass for one
    // with them.
    std::string why;
    if (ReadingFile named; !named.Open(list_file, bounds::kListing, &why)) {
      err << "coddump: " << list_file << ": the list file cannot be read: " << why << "\n";
      return 1;
    }
  }
  CodDumpResult result;
  if (out_file.empty()) {
    std::string text;
    result = DumpCod(cod_file, list_file, option, text);
    // Printed before the problem is looked at, so a damaged file still shows what could be read,
    // with status 1.
    out << text;
  } else {
    result = DumpCodFile(cod_file, out_file, list_file, option);
  }
  if (!result.problem.empty()) err << "coddump: " << result.problem << "\n";
  return result.problem.empty() ? 0 : 1;
}

}  // namespace jx::jxw
