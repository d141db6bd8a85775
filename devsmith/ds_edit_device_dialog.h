// The Edit Device form on screen ("Edit Device"): the controls over an EditDeviceForm.
#pragma once

#include <QDialog>
#include <array>
#include <string>

#include "devsmith/ds_edit_device.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTableWidgetItem;

namespace jx::devsmith {

class InspectorGridWidget;

class EditDeviceDialog : public QDialog {
  Q_OBJECT
 public:
  EditDeviceDialog(DevsmithContext& ctx, QWidget* parent = nullptr);
  // An edit that has the focus while the window goes ends its editing then: its handler must
  // no longer reach this object.
  ~EditDeviceDialog() override;

  EditDeviceForm& Form() { return form_; }
  // Loads NAME into every control; false when it cannot be read (the user was told why).
  bool Open(const std::string& name);
  // EditDevice: shows the form modally; the saved record's name, or NAME when nothing was saved.
  std::string Exec(const std::string& name);

  // Save and Quit as their buttons do them.
  void ClickSave();
  void ClickQuit();

  // Controls, for tests.
  InspectorGridWidget* Grid() const { return grid_; }
  QTableWidget* FuseTable() const { return fuses_; }
  QTableWidget* RamTable() const { return ram_; }
  QTableWidget* BankTable() const { return banks_; }
  QRadioButton* OpcodeButton(int i) const { return opcode_[i]; }
  QLineEdit* PortEdit(int i) const { return ports_[i]; }
  QListWidget* Errata() const { return errata_; }
  QListWidget* Interrupts() const { return interrupts_; }
  QCheckBox* Obsolete() const { return obsolete_; }
  QLabel* NameLabel() const { return name_; }
  const std::string& SavedName() const { return saved_name_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Fill();
  void FillFuses();
  void Layout();
  void Recolour();
  void OnFuseChanged(QTableWidgetItem* item);
  void OnRamChanged(QTableWidgetItem* item);
  void Refuse(const std::string& error);

  DevsmithContext& ctx_;
  EditDeviceForm form_;
  InspectorGridWidget* grid_;
  QLabel* name_;
  std::array<QRadioButton*, EditDeviceForm::kOpcodeButtons> opcode_{};
  QTableWidget* fuses_;
  QTableWidget* ram_;
  QLabel* ram_label_;
  QTableWidget* banks_;
  QLabel* banks_label_;
  std::array<QLineEdit*, EditDeviceForm::kPorts> ports_{};
  QListWidget* errata_;
  QListWidget* interrupts_;
  QCheckBox* obsolete_;
  QLabel* changed_;
  QLabel* created_;
  QPushButton* save_;
  QPushButton* quit_;
  bool filling_ = false;
  std::string saved_name_;
};

}  // namespace jx::devsmith
