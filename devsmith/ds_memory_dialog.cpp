/*
 * Shows a MemoryDeviceForm as a modal dialog whose grid widget works directly on the form's own
 * grid. Exec loads the record through Open, runs the dialog and returns the name that ClickOk
 * stored after a successful save. A failed load or a cancel gives back the name passed in.
 */
#include "devsmith/ds_memory_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "devsmith/ds_grid_widget.h"

namespace jx::devsmith {

MemoryDeviceDialog::MemoryDeviceDialog(DevsmithContext& ctx, QWidget* parent) : QDialog(parent), form_(ctx) {
  setWindowTitle("Memory Device");
  setObjectName("fdxemem");
  name_ = new QLabel(this);
  name_->setObjectName("device_name");
  name_->setAlignment(Qt::AlignCenter);
  QFont big = name_->font();
  big.setPointSize(big.pointSize() + 6);
  big.setBold(true);
  name_->setFont(big);
  grid_ = new InspectorGridWidget(form_.Grid(), ctx.ui, this);
  grid_->setObjectName("Grid1");
  grid_->SetColumnWidths(141, 127);
  grid_->setMinimumSize(141 + 127 + 20, 300);
  ok_ = new QPushButton("OK", this);
  // Keeps the Enter key, pressed while editing in the grid, from triggering OK.
  ok_->setAutoDefault(false);
  connect(ok_, &QPushButton::clicked, this, &MemoryDeviceDialog::ClickOk);
  auto* all = new QVBoxLayout(this);
  all->addWidget(name_);
  all->addWidget(grid_, 1);
  all->addWidget(ok_, 0, Qt::AlignRight);
}

bool MemoryDeviceDialog::Open(const std::string& name) {
  saved_name_.clear();
  if (!form_.Load(name)) return false;
  name_->setText(QString::fromLatin1(form_.DeviceName().c_str()));
  // Load has refilled the same grid object, so the widget only has to rebuild its view of it.
  grid_->Rebuild();
  return true;
}

std::string MemoryDeviceDialog::Exec(const std::string& name) {
  if (!Open(name)) return name;
  return exec() == QDialog::Accepted ? saved_name_ : name;
}

void MemoryDeviceDialog::ClickOk() {
  // Taking the focus away from the grid first ends typing there before the edits are committed. If
  // the commit or the save then fails, the dialog stays open with the values still in it.
  ok_->setFocus();
  if (!grid_->CommitEdits()) return;
  std::string name;
  if (!form_.Save(&name)) return;
  saved_name_ = name;
  accept();
}

}  // namespace jx::devsmith
