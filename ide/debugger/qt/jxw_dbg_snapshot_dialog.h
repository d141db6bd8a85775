// The "Snapshot of debugger state" dialog: where the report goes, when it is taken by itself,
// which sections it holds, and the snapshot profiles that store these choices.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <map>

#include "ide/debugger/jxw_dbg_snapshot.h"
#include "ide/shell/jxw_ui_service.h"

namespace jx::ide {

class SnapshotDialog final : public QDialog {
 public:
  SnapshotDialog(UiService& ui, std::string profiles_dir, QWidget* parent = nullptr);

  // The controls from and into the settings.
  void Show(const SnapshotSettings& s);
  SnapshotSettings Read() const;
  void ListSnapshotProfiles();
  // Load and Save through the file dialogs, and a profile of the list by name.
  void LoadProfile();
  void SaveProfile();
  bool LoadProfileFile(const std::string& file);
  void AppendComment();

  Snapshot& Model() { return snapshot_; }
  QCheckBox* Box(const std::string& key) const { return boxes_.at(key); }
  QButtonGroup* Where() const { return where_; }
  QLineEdit* FileName() const { return file_; }
  QListWidget* Profiles() const { return profiles_; }
  QPushButton* NowButton() const { return now_; }

 private:
  void WhereChosen();

  UiService& ui_;
  std::string profiles_dir_;
  Snapshot snapshot_;
  std::map<std::string, QCheckBox*> boxes_;
  QButtonGroup* where_;
  QLineEdit* file_;
  QPushButton* choose_;
  QPushButton* comment_;
  QPushButton* now_;
  QLineEdit* ram_start_;
  QLineEdit* ram_end_;
  QLineEdit* rom_start_;
  QLineEdit* rom_end_;
  QListWidget* profiles_;
};

}  // namespace jx::ide
