// The "Debug Configure" window: the debugger library list, the option grid (the IDE's options and
// the library's) with Apply and Abort, the debug profiles, and the buttons that start the
// programmer control program and reload the target.
#pragma once

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <functional>
#include <string>

#include "ide/debugger/qt/jxw_dbg_dock_window.h"

namespace jx::ide {

class ConfigureWindow final : public DebugDockWindow {
 public:
  ConfigureWindow(DebugSession& session, UiService& ui, std::string profiles_dir, QWidget* parent = nullptr);

  bool DebugStart() override;
  bool DebugStop() override;

  // Fills the list and the grid from the session.
  void ShowLibraries(const std::vector<std::string>& names, int selected);
  void ShowOptionGrid();
  // The texts of the grid's rows, as Apply takes them.
  std::vector<std::string> GridValues() const;
  void SetGridValue(int row, const QString& value);
  void Apply();
  void Abort();
  void LoadProfile();
  void SaveProfile();
  void EnableProfileButtons(bool on);
  void EnableRunButtons(bool on);
  // A profile also holds the snapshot settings, after every window's: the Debug form writes them
  // into the profile's settings (in the update that writes the file once) and reads them from
  // the profile FILE.
  std::function<void(IniFile& profile)> save_snapshot_settings;
  std::function<void(const std::string& file)> load_snapshot_settings;

  QComboBox* Libraries() const { return libraries_; }
  QTableWidget* Grid() const { return grid_; }
  QPlainTextEdit* HintMemo() const { return hint_; }
  QPushButton* ApplyButton() const { return apply_; }
  QPushButton* AbortButton() const { return abort_; }
  QToolButton* ReloadButton() const { return reload_; }
  QToolButton* ProgramButton() const { return program_; }
  QToolButton* LoadProfileButton() const { return load_profile_; }
  QToolButton* SaveProfileButton() const { return save_profile_; }

 private:
  void Edited();

  UiService& ui_;
  std::string profiles_dir_;
  QComboBox* libraries_;
  QTableWidget* grid_;
  QPlainTextEdit* hint_;
  QPushButton* apply_;
  QPushButton* abort_;
  QToolButton* reload_;
  QToolButton* load_profile_;
  QToolButton* save_profile_;
  QToolButton* program_;
  bool filling_ = false;
};

}  // namespace jx::ide
