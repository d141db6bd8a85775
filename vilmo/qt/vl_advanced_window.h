// "ICD Advanced" and the frames of its side panel, over AdvancedController.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <map>
#include <string>

#include "vilmo/core/vl_advanced.h"
#include "vilmo/core/vl_frames.h"

namespace jx::vilmo {

// Modal state, widgets and the side panel all hang off one window. The controller is held by
// reference and has to outlive it. The name maps let callers reach widgets by the same names the
// constructor registered.
class AdvancedWindow : public QDialog {
  Q_OBJECT
 public:
  explicit AdvancedWindow(AdvancedController& controller, QWidget* parent = nullptr);
  ~AdvancedWindow() override;
  void Refresh();

  // An unregistered name throws std::out_of_range, as it does in Radio() and MenuItem().
  QPushButton* Button(const std::string& name) const { return buttons_.at(name); }
  QRadioButton* Radio(const std::string& name) const { return radios_.at(name); }
  QComboBox* Devices() const { return devices_; }
  QPlainTextEdit* Result() const { return result_; }
  QWidget* FramePanel() const { return frame_panel_; }
  // Unlike Button(), gives nullptr when the hosted frame has no button of that name, so the result
  // needs a check and goes stale once another frame is hosted.
  QPushButton* FrameButton(const std::string& name) const;
  QAction* MenuItem(const std::string& name) const { return menu_.at(name); }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Qt sends Escape in a dialog here, not to closeEvent(), so a rule about when the window may
  // close has to hold in both.
  void reject() override;

 private:
  QPushButton* AddButton(QWidget* parent, const char* name, const char* caption, std::function<void()> action);
  QRadioButton* AddRadio(QWidget* parent, const char* name, const char* caption, std::function<void()> action);
  void RebuildFrame();

  AdvancedController& controller_;
  std::map<std::string, QPushButton*> buttons_;
  std::map<std::string, QRadioButton*> radios_;
  std::map<std::string, QGroupBox*> groups_;
  std::map<std::string, QAction*> menu_;
  QComboBox* devices_;
  QPlainTextEdit* result_;
  QWidget* frame_panel_;
  QWidget* frame_widget_ = nullptr;
  std::map<std::string, QPushButton*> frame_buttons_;
  bool refreshing_ = false;
};

}  // namespace jx::vilmo
