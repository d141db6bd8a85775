// The Device Selection Tool on screen ("Device Selection Tool"): the filter controls, the result
// table and the count; every filter change runs the search again while the window is shown.
#pragma once

#include <QDialog>
#include <vector>

#include "devsmith/ds_context.h"
#include "devsmith/ds_selection.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace jx::devsmith {

class NumericEdit;

class SelectionWindow : public QDialog {
  Q_OBJECT
 public:
  SelectionWindow(DevsmithContext& ctx, DevsmithForms& forms, QWidget* parent = nullptr);

  // The filter the controls give.
  SelectionFilter Filter() const;
  // Runs the search and shows its rows (only while the window is shown).
  void Search();
  // With SelectorOnly set, closing the window ends the program.
  void SetSelectorOnly(bool on) { selector_only_ = on; }

  const std::vector<SelectionRow>& Rows() const { return rows_; }
  QTableWidget* Table() const { return table_; }
  QLabel* Count() const { return count_; }
  QCheckBox* Box(const char* object_name) const;
  QRadioButton* Band(int band) const;
  NumericEdit* MinRam() const { return min_ram_; }
  NumericEdit* MinRom() const { return min_rom_; }
  QPushButton* CloseButton() const { return close_; }

 protected:
  void showEvent(QShowEvent* event) override;
  // Closing the window (its Close button, the window's close box, Escape) comes here.
  void reject() override;

 private:
  void Changed();

  DevsmithContext& ctx_;
  DevsmithForms& forms_;
  std::vector<QCheckBox*> boxes_;
  QButtonGroup* bands_;
  NumericEdit* min_ram_;
  NumericEdit* min_rom_;
  QTableWidget* table_;
  QLabel* count_;
  QPushButton* close_;
  std::vector<SelectionRow> rows_;
  bool selector_only_ = false;
};

}  // namespace jx::devsmith
