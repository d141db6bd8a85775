// Helpers the main window's offscreen tests share: where their screenshots go, and answering
// the modal dialog that comes next.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>

namespace jx::ide {

// The path of screenshot NAME in the build folder; makes its folder.
inline std::string ScreenshotPath(const std::string& name) {
  std::string dir = std::string(JX_BINARY_DIR) + "/screenshots";
  std::filesystem::create_directories(dir);
  return dir + "/" + name + ".png";
}

// Runs ACTION on the modal dialog that the next exec() shows.
inline void OnNextModal(std::function<void(QWidget*)> action) {
  QTimer::singleShot(0, [action] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
      OnNextModal(action);
      return;
    }
    action(modal);
  });
}

}  // namespace jx::ide
