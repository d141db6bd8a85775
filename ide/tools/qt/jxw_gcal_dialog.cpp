/*
 * Asks for a HEX file, a device and an include file name, then has the calibration constants
 * converted from the first into the last. The constructor lays out the numbered steps and binds
 * the Browse buttons to the file dialogs of the UiService; nothing is converted until OkClicked().
 * That method checks the names, asks before replacing a file, converts, and ends the dialog as
 * accepted or rejected. RunCalibrationDialog() turns that result into the written file's name or
 * an empty text.
 */
#include "ide/tools/qt/jxw_gcal_dialog.h"

#include <algorithm>

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/ui_qt/jx_qt_text.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::jxw {

CalibrationDialog::CalibrationDialog(ide::UiService& ui, QWidget* parent) : QDialog(parent), ui_(ui) {
  setObjectName("fjxwgcal");
  setWindowTitle("Extract Calibration Data");
  auto* layout = new QVBoxLayout(this);
  auto label = [&](const char* text) { layout->addWidget(new QLabel(text, this)); };
  // The edit is taken as a reference to the member pointer, so one call both sets inputfile_ or
  // outfile_ and returns the Browse button, whose click is connected further down.
  auto file_row = [&](QLineEdit*& edit, const char* name, const char* button_name) {
    auto* row = new QHBoxLayout;
    edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setMinimumWidth(300);
    auto* browse = new QPushButton("Browse", this);
    browse->setObjectName(button_name);
    row->addWidget(new QLabel("Filename:", this));
    row->addWidget(edit, 1);
    row->addWidget(browse);
    layout->addLayout(row);
    return browse;
  };
  label("Instructions:");
  label("1. Use a device programmer to read your windowed part");
  label("into a .HEX file.");
  QPushButton* browse_in = file_row(inputfile_, "inputfile", "Button1");
  label("2. Select the device:");
  auto* choices = new QHBoxLayout;
  devices_ = new QButtonGroup(this);
  const char* names[4] = {"IS512", "IS1024", "IS2048", "IS14000"};
  // The index picks the caption and the object name and becomes the button id, which OkClicked()
  // casts to CalDevice. The order here must therefore stay that of the enum.
  for (int i = 0; i < 4; ++i) {
    auto* r = new QRadioButton(kCalDeviceCaptions[i], this);
    r->setObjectName(names[i]);
    devices_->addButton(r, i);
    choices->addWidget(r);
  }
  devices_->button(0)->setChecked(true);
  choices->addStretch();
  layout->addLayout(choices);
  label("3. Pick a name for the include file this utility will create");
  label("with the constants.   Mark the part with this  name.");
  QPushButton* browse_out = file_row(outfile_, "outfile", "Button2");
  label("4. Add a #include line to your source files.  Change the ");
  label("filename before programming a chip to the chip name. ");
  label("Comment the include out for OTP parts.");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("BitBtn1");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("BitBtn2");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  // The size is fixed only now, since sizeHint() has to count every row added above.
  setFixedSize(sizeHint());

  connect(browse_in, &QPushButton::clicked, this, [this] {
    auto chosen = ui_.OpenFile({"Input .HEX filename", "HEX files|*.hex|All files|*.*", 1, "", Latin1Bytes(inputfile_->text())});
    if (chosen) inputfile_->setText(Latin1(chosen->file));
  });
  connect(browse_out, &QPushButton::clicked, this, [this] {
    auto chosen = ui_.SaveFile({"Save As", "Include file|*.h;*.cal|All files|*.*", 1, "", Latin1Bytes(outfile_->text())});
    if (chosen) outfile_->setText(Latin1(*chosen));
  });
  connect(ok, &QPushButton::clicked, this, [this] { OkClicked(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CalibrationDialog::OkClicked() {
  std::string error;
  // checkedId() is -1 when no radio is ticked; max() turns that into device 0.
  const auto device = static_cast<CalDevice>(std::max(0, devices_->checkedId()));
  // An output that is the input is refused before any question; the one question before the
  // output replaces a file (the save dialog asks none).
  const std::string output = Latin1Bytes(outfile_->text());
  if (std::string conflict = CalibrationOutputConflict(Latin1Bytes(inputfile_->text()), output); !conflict.empty()) {
    ide::ShowError(ui_, "Can not open output file (" + conflict + ")");
    reject();
    return;
  }
  // A declined replacement returns without ending the dialog, so another name can be typed; the
  // failures before and after it reject. An empty name skips the question and goes straight to the
  // conversion.
  if (!output.empty() && !ide::ReplaceAgreed(ui_, output, "Save As")) return;
  if (!ConvertCalibration(Latin1Bytes(inputfile_->text()), Latin1Bytes(outfile_->text()), device, &error)) {
    ide::ShowError(ui_, error);
    reject();
    return;
  }
  accept();
}

std::string RunCalibrationDialog(ide::UiService& ui, QWidget* parent) {
  CalibrationDialog dialog(ui, parent);
  if (dialog.exec() != QDialog::Accepted) return {};
  return Latin1Bytes(dialog.OutputFile()->text());
}

}  // namespace jx::jxw
