// The ICD Information form on screen ("ICD Information "): the controls over an IcdStyleForm.
#pragma once

#include <QDialog>
#include <string>

#include "devsmith/ds_icd_form.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace jx::devsmith {

class IcdStyleDialog : public QDialog {
  Q_OBJECT
 public:
  IcdStyleDialog(DevsmithContext& ctx, QWidget* parent = nullptr);
  // An edit that has the focus while the window goes ends its editing then: its handler must
  // no longer reach this object.
  ~IcdStyleDialog() override;

  IcdStyleForm& Form() { return form_; }
  // Loads the style NAME (with '@'); false when it cannot be read.
  bool Open(const std::string& name);
  // EditIcdStyle: shows the form modally; the record name without '@' after OK, else NAME
  // without its first character.
  std::string Exec(const std::string& name);
  void ClickOk();

  QLineEdit* NameEdit() const { return name_; }
  QLineEdit* FieldEdit(IcdStyleForm::Field f) const { return fields_[static_cast<int>(f)]; }
  QTableWidget* ReadTable() const { return read_; }
  QTableWidget* RamTable() const { return ram_; }
  QListWidget* Chips() const { return chips_; }
  QLineEdit* ForcedFuses() const { return forced_; }
  QLabel* SizeLabel() const { return size_label_; }
  const std::string& SavedName() const { return saved_name_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Fill();
  void FillRead();
  void FillFields();
  void OnReadChanged(QTableWidgetItem* item);
  void CommitFields();

  DevsmithContext& ctx_;
  IcdStyleForm form_;
  QLineEdit* name_;
  QLineEdit* fields_[5];
  QLabel* units_[2];
  QLabel* size_label_;
  QLabel* last_load_;
  QLabel* loaded_bytes_;
  QTableWidget* ram_;
  QTableWidget* read_;
  QListWidget* chips_;
  QLineEdit* forced_;
  QLabel* changed_;
  QPushButton* ok_;
  bool filling_ = false;
  std::string saved_name_;
};

}  // namespace jx::devsmith
