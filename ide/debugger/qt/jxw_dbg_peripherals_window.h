// The "Peripherals" window: the special function registers of one peripheral of the halted
// target as the register description file describes them.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>

#include "ide/debugger/jxw_dbg_sfr.h"
#include "ide/debugger/qt/jxw_dbg_dock_window.h"
#include "ide/shell/jxw_ui_service.h"

namespace jx::ide {

// Takes over the refresh, start and settings steps of DebugDockWindow but not DebugStop, so the
// base class's version of that one applies here.
class PeripheralsWindow final : public DebugDockWindow {
 public:
  PeripheralsWindow(DebugSession& session, UiService& ui, std::string compiler_dir, QWidget* parent = nullptr);

  void Refresh() override;
  bool DebugStart() override;
  bool LoadSettings(IniFile& ini) override;
  bool SaveSettings(IniFile& ini) override;

  void SetDevice(const std::vector<uint8_t>& record);
  bool LoadGroup(int index);
  void SelectionChanged();

  QComboBox* Selection() const { return selection_; }
  QPlainTextEdit* Report() const { return text_; }
  QLabel* Notice() const { return notice_; }
  // Hands out the member itself, not a copy: a caller that needs the present contents later has to
  // copy them.
  const std::vector<std::string>& Conditions() const { return conditions_; }

 private:
  // A reference, so the UiService must outlive the window.
  UiService& ui_;
  std::string compiler_dir_;
  std::vector<uint8_t> record_;
  std::vector<std::string> keys_;
  std::vector<std::string> conditions_;
  std::vector<std::string> lines_;
  // These three have no initializers, so the constructor has to set them before an accessor is
  // used.
  QComboBox* selection_;
  QPlainTextEdit* text_;
  QLabel* notice_;
};

}  // namespace jx::ide
