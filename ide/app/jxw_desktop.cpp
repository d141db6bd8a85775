#include "ide/app/jxw_desktop.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QThread>
#include <unistd.h>
#include <algorithm>
#include <optional>
#include <string>

#include "common/process/jx_process.h"

namespace jx::ide {

namespace {

// The desktop's opener of files and addresses, when PATH has it.
std::optional<std::string> XdgOpen() {
  const QByteArray path = qgetenv("PATH");
  for (const QByteArray& folder : path.split(':')) {
    if (folder.isEmpty()) continue;
    const std::string candidate = folder.toStdString() + "/xdg-open";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

}  // namespace

DesktopOpener::~DesktopOpener() {
  // An opener still running belongs to the desktop now; it is not waited for.
  for (long pid : running_) PollProcess(pid);
}

bool DesktopOpener::Open(const QUrl& url) {
  std::erase_if(running_, [](long pid) { return PollProcess(pid).has_value(); });
  const std::optional<std::string> opener = XdgOpen();
  // Without it the toolkit finds another way, and says when there is none.
  if (!opener) return QDesktopServices::openUrl(url);
  // The opener finds no program for a page only once it has started, and then ends with an
  // error (with no browser installed): it is waited for a moment to hear that. One still
  // running then has handed the page to a program.
  std::string error;
  const long pid = StartProcess({*opener, url.toString(QUrl::FullyEncoded).toStdString()}, &error);
  if (pid < 0) return false;
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < kAnswerTime.count()) {
    if (std::optional<int> status = PollProcess(pid)) return *status == 0;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    QThread::msleep(20);
  }
  running_.push_back(pid);
  return true;
}

bool DesktopOpener::OpenPage(const std::string& file, const std::string& fragment) {
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(file));
  if (!fragment.empty()) url.setFragment(QString::fromStdString(fragment));
  return Open(url);
}

bool DesktopOpener::OpenUrl(const std::string& url) {
  return Open(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

}  // namespace jx::ide
