// The "Watch entry" dialog: the expression of one watch, the symbols in scope and the #defines
// to insert from, and the display format written as a suffix.
#pragma once

#include <string>
#include <vector>

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace jx::ide {

class DebugSession;

class WatchDialog final : public QDialog {
 public:
  explicit WatchDialog(QWidget* parent = nullptr);

  // Fills the symbol lists for FILE_INDEX (-1: no source file at the cursor) and LINE.
  void FillLists(DebugSession& session, int file_index, int line);
  void SetLists(const std::vector<std::string>& variables, const std::vector<std::string>& defines);
  void SetExpression(const std::string& text);
  void SetEditMode(bool edit);
  // The expression with the chosen format's suffix.
  std::string Text() const;
  // OK: fills an empty expression from the list used last, then accepts.
  void Ok();
  void InsertVariable();
  void InsertDefine();

  QLineEdit* Expression() const { return expression_; }
  QButtonGroup* Formats() const { return formats_; }
  QSpinBox* Places() const { return places_; }
  QComboBox* Variables() const { return variables_; }
  QComboBox* Defines() const { return defines_; }
  QPushButton* OkButton() const { return ok_; }

  // The list whose insert button was used last ('V', 'D' or 0), for the program's life.
  static char LastPick;

 private:
  void FormatChosen();

  QLineEdit* expression_;
  QButtonGroup* formats_;
  QSpinBox* places_;
  QComboBox* variables_;
  QComboBox* defines_;
  QPushButton* ok_;
};

}  // namespace jx::ide
