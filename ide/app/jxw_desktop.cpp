#include "ide/app/jxw_desktop.h"

#include <QDesktopServices>
#include <QUrl>

namespace jx::ide {

bool DesktopOpener::OpenPage(const std::string& file, const std::string& fragment) {
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(file));
  if (!fragment.empty()) url.setFragment(QString::fromStdString(fragment));
  return QDesktopServices::openUrl(url);
}

bool DesktopOpener::OpenUrl(const std::string& url) {
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

}  // namespace jx::ide
