// Saves a window's picture under the build folder for a person to look at.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <filesystem>
#include <string>

namespace jx::vilmo::test {

inline void SaveScreenshot(QWidget& w, const std::string& name) {
  const std::string dir = std::string(JX_BINARY_DIR) + "/screenshots";
  std::filesystem::create_directories(dir);
  QApplication::processEvents();
  EXPECT_TRUE(w.grab().save(QString::fromStdString(dir + "/" + name + ".png"))) << name;
}

}  // namespace jx::vilmo::test
