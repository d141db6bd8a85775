// "ICD Control Program": the main window over MainController.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <map>
#include <string>

#include "vilmo/core/vl_main_controller.h"

namespace jx::vilmo {

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // The designed client area and the status bar panels' designed widths.
  static constexpr int kDesignedWidth = 583, kDesignedHeight = 411;
  static constexpr int kPanelWidths[5] = {70, 90, 75, 250, 100};

  MainWindow(MainController& controller, std::function<void()> configure_picture, QWidget* parent = nullptr);
  // Shows the controller's state.
  void Refresh();
  // Restores and activates the program (the second copy's request).
  void BringToFront();
  // A request to end the program: the window closes as the user would close it (it keeps the
  // settings) and every event loop ends, once the operation under way (if any) has ended.
  void EndOnRequest();

  QPushButton* Button(const std::string& name) const { return buttons_.at(name); }
  QToolButton* MruButton() const { return mru_; }
  QLabel* Panel(int i) const { return panels_[i]; }
  QLabel* TargetsLabel() const { return fwlabel_; }
  QLabel* Picture() const { return image_; }
  QWidget* PicturePanel() const { return picture_panel_; }
  MainController& Controller() { return controller_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AddButton(const char* name, const char* caption, std::function<void()> action);
  void ShowMruMenu();
  void FitPanels();
  void TryToEnd();

  MainController& controller_;
  std::function<void()> configure_picture_;
  QWidget* picture_panel_;
  QLabel* image_;
  QLabel* fwlabel_;
  QToolButton* mru_;
  std::map<std::string, QPushButton*> buttons_;
  QLabel* panels_[5];
  std::string shown_picture_;
  bool end_requested_ = false;
  bool ending_ = false;
};

}  // namespace jx::vilmo
