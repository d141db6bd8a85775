// Opens help pages and URLs with the desktop's handlers.
#pragma once

#include <QUrl>
#include <chrono>
#include <vector>

#include "ide/shell/jxw_help.h"

namespace jx::ide {

class DesktopOpener final : public HelpOpener {
 public:
  DesktopOpener() = default;
  ~DesktopOpener() override;
  DesktopOpener(const DesktopOpener&) = delete;
  DesktopOpener& operator=(const DesktopOpener&) = delete;

  bool OpenPage(const std::string& file, const std::string& fragment) override;
  bool OpenUrl(const std::string& url) override;

  // How long the desktop's opener has to say that no program took the page.
  static constexpr std::chrono::milliseconds kAnswerTime{3000};

 private:
  bool Open(const QUrl& url);

  std::vector<long> running_;  // openers still running, collected when they end
};

}  // namespace jx::ide
