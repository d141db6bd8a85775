// The search dialogs on Qt: Find / Find in Files (one for the program's life), the replace
// dialog (open beside the editor), Goto Line; and the UI service of the search commands that
// shows them.
#pragma once

#include <QDialog>

#include "ide/search/jxs_search_ui.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace jx::ide {

// "Find in Files" / "Find": the text to find with its history, where to look (the project, a
// folder, the include folders) or the direction in the active page, and the two buttons.
class FindFilesDialog final : public QDialog {
 public:
  explicit FindFilesDialog(QWidget* parent);

  // Shows the dialog over STATE until it closes; true when it closed with OK.
  bool Run(FindDialogState& state, SearchDialogEvents& events);
  // The same without waiting (tests look at it while it is open); Close ends it.
  void Open(FindDialogState& state, SearchDialogEvents& events);

  QComboBox* Key() const { return key_; }
  QCheckBox* IgnoreCase() const { return ignore_case_; }
  QRadioButton* SearchIn(int item) const;
  QRadioButton* Direction(int item) const;
  QGroupBox* SearchInGroup() const { return search_in_; }
  QGroupBox* DirectionGroup() const { return search_dir_; }
  QGroupBox* DirectoryGroup() const { return directory_group_; }
  QLineEdit* DirectoryEdit() const { return directory_; }
  QCheckBox* Subdirectories() const { return subdirs_; }
  QPushButton* FindButton() const { return find_; }
  QPushButton* FindAllButton() const { return find_all_; }
  QPushButton* DirectoryButton() const { return dir_button_; }

 private:
  void Load();
  void Store();
  void UpdateHeight();
  void Press(bool all);

  FindDialogState* state_ = nullptr;
  SearchDialogEvents* events_ = nullptr;
  QComboBox* key_;
  QCheckBox* ignore_case_;
  QGroupBox* search_in_;
  QButtonGroup* search_in_buttons_;
  QGroupBox* search_dir_;
  QButtonGroup* search_dir_buttons_;
  QGroupBox* directory_group_;
  QLineEdit* directory_;
  QPushButton* dir_button_;
  QCheckBox* subdirs_;
  QPushButton* find_;
  QPushButton* find_all_;
};

// The replace dialog: find and replace texts, direction and case; stays open beside the editor.
class ReplaceTextDialog final : public QDialog {
 public:
  explicit ReplaceTextDialog(QWidget* parent);
  void Open(ReplaceDialogState& state, SearchDialogEvents& events);

  QLineEdit* FindText() const { return find_text_; }
  QLineEdit* ReplaceText() const { return replace_text_; }
  QRadioButton* Up() const { return up_; }
  QRadioButton* Down() const { return down_; }
  QCheckBox* MatchCase() const { return match_case_; }
  QPushButton* FindNextButton() const { return find_next_; }
  QPushButton* ReplaceButton() const { return replace_; }
  QPushButton* ReplaceAllButton() const { return replace_all_; }

 private:
  void Store();

  ReplaceDialogState* state_ = nullptr;
  SearchDialogEvents* events_ = nullptr;
  QLineEdit* find_text_;
  QLineEdit* replace_text_;
  QRadioButton* up_;
  QRadioButton* down_;
  QCheckBox* match_case_;
  QPushButton* find_next_;
  QPushButton* replace_;
  QPushButton* replace_all_;
};

// "Goto Line": a number, 0 at first and selected.
class GotoLineForm final : public QDialog {
 public:
  explicit GotoLineForm(QWidget* parent);
  QLineEdit* Number() const { return number_; }
  long Value() const;

 private:
  QLineEdit* number_;
};

class QtSearchUi final : public SearchUi {
 public:
  explicit QtSearchUi(QWidget* owner);
  ~QtSearchUi() override;

  bool ShowFindDialog(FindDialogState& state, SearchDialogEvents& events) override;
  void ShowReplaceDialog(ReplaceDialogState& state, SearchDialogEvents& events) override;
  std::optional<long> AskGotoLine() override;
  std::optional<std::string> Prompt(const std::string& caption, const std::string& label) override;
  std::optional<std::string> ChooseFolder(const std::string& caption, const std::string& start) override;

  FindFilesDialog* FindDialog() const { return find_; }
  ReplaceTextDialog* ReplaceDialog() const { return replace_; }

 private:
  QWidget* owner_;
  FindFilesDialog* find_;
  ReplaceTextDialog* replace_;
};

}  // namespace jx::ide
