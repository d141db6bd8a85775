#include "ide/tools/shelltools/jxw_suite_tools.h"

#include "ide/tools/coddump/jxw_coddump.h"
#include "ide/tools/encrypt/jxw_encrypt.h"

namespace jx::ide {

std::string SuiteSourceTools::CodDumpTextName(const std::string& cod_file) const {
  return jxw::CodDumpTextName(cod_file);
}

CodDumpOutcome SuiteSourceTools::DumpCod(const std::string& cod_file, const std::string& text_file) {
  // The view's dump takes the list file beside the COD file and no extra options.
  jxw::CodDumpResult r = jxw::DumpCodFile(cod_file, text_file, jxw::CodDumpListName(cod_file), 0);
  return {r.written, r.problem};
}

std::string SuiteSourceTools::EncryptedFileName(const std::string& file) const { return jxw::EncryptedFileName(file); }

std::string SuiteSourceTools::Encrypt(const std::vector<std::string>& lines) { return jxw::EncryptLines(lines); }

}  // namespace jx::ide
