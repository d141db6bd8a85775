// The suite's own tools behind the main window's COD view and File > Encrypt.
#pragma once

#include "ide/shell/jxw_source_tools.h"

namespace jx::ide {

class SuiteSourceTools final : public SourceTools {
 public:
  std::string CodDumpTextName(const std::string& cod_file) const override;
  CodDumpOutcome DumpCod(const std::string& cod_file, const std::string& text_file) override;
  std::string EncryptedFileName(const std::string& file) const override;
  std::string Encrypt(const std::vector<std::string>& lines) override;
};

}  // namespace jx::ide
