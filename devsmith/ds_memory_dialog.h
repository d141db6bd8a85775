// The Memory Device form on screen ("Memory Device"): the name and the inspector grid over a
// MemoryDeviceForm, with an OK button; closing the window otherwise cancels.
#pragma once

#include <QDialog>
#include <string>

#include "devsmith/ds_memory_form.h"

class QLabel;
class QPushButton;

namespace jx::devsmith {

class InspectorGridWidget;

class MemoryDeviceDialog : public QDialog {
  Q_OBJECT
 public:
  MemoryDeviceDialog(DevsmithContext& ctx, QWidget* parent = nullptr);

  MemoryDeviceForm& Form() { return form_; }
  bool Open(const std::string& name);
  // EditMemoryDevice: the saved record's name after OK, else NAME.
  std::string Exec(const std::string& name);
  void ClickOk();

  InspectorGridWidget* Grid() const { return grid_; }
  const std::string& SavedName() const { return saved_name_; }

 private:
  MemoryDeviceForm form_;
  QLabel* name_;
  InspectorGridWidget* grid_;
  QPushButton* ok_;
  std::string saved_name_;
};

}  // namespace jx::devsmith
