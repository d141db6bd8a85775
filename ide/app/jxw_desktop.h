// Opens help pages and URLs with the desktop's handlers.
#pragma once

#include "ide/shell/jxw_help.h"

namespace jx::ide {

class DesktopOpener final : public HelpOpener {
 public:
  bool OpenPage(const std::string& file, const std::string& fragment) override;
  bool OpenUrl(const std::string& url) override;
};

}  // namespace jx::ide
