/*
 * Shows the connection dialog's state in two combo boxes and two buttons, and passes the user's
 * choices back to it. The logic object holds the truth: handlers write the chosen text into it,
 * let it react, then call Refresh(), which rebuilds the widgets from it. A flag keeps that
 * rebuilding from being taken for user input. The dialog ends only through a successful Connect or
 * through Abort.
 */
#include "vilmo/qt/vl_connection_window.h"

#include <QGridLayout>
#include <QLabel>

#include "common/ui_qt/jx_qt_windows.h"

#include "vilmo/qt/vl_small_windows.h"

namespace jx::vilmo {

ConnectionWindow::ConnectionWindow(ConnectionDialog& dialog, QWidget* parent) : QDialog(parent), dialog_(dialog) {
  setWindowTitle("Start Connection");
  // No close icon: the dialog ends with Connect or Abort.
  jx::MakeFixedDialog(*this, jx::TitleButtons::kCaptionOnly);
  auto* layout = new QGridLayout(this);
  auto* title = new QLabel("ICD Connection Settings", this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  layout->addWidget(title, 0, 0, 1, 2);
  layout->addWidget(new QLabel("COM port", this), 1, 0);
  ports_ = new QComboBox(this);
  ports_->setObjectName("comport");
  layout->addWidget(ports_, 1, 1);
  layout->addWidget(new QLabel("Baud Rate", this), 2, 0);
  rates_ = new QComboBox(this);
  rates_->setObjectName("baudrate");
  layout->addWidget(rates_, 2, 1);
  connect_ = new QPushButton("Connect", this);
  connect_->setDefault(true);
  abort_ = new QPushButton("Abort", this);
  layout->addWidget(connect_, 3, 0);
  layout->addWidget(abort_, 3, 1);
  connect(ports_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    // Clearing and refilling the box in Refresh() emits this signal too; without the guard those
    // passing texts would overwrite port_text and call Refresh() again from within itself.
    if (refreshing_) return;
    dialog_.port_text = FromQt(text);
    dialog_.PortChanged();
    Refresh();
  });
  connect(rates_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    // No Refresh() here: rebuilding the box at each keystroke would disturb a rate being typed.
    if (!refreshing_) dialog_.baud_text = FromQt(text);
  });
  connect(connect_, &QPushButton::clicked, this, [this] {
    dialog_.baud_text = FromQt(rates_->currentText());
    // Shown as disabled before the attempt starts, so no control can be used during it. The second
    // Refresh() shows whatever state ConnectClicked() left, and on failure the dialog stays open.
    dialog_.controls_enabled = false;
    Refresh();
    const bool done = dialog_.ConnectClicked();
    Refresh();
    if (done) accept();
  });
  // Names the base class on purpose: this class overrides reject() to do nothing, so that Escape
  // cannot close the dialog, and a plain reject() would leave Abort without effect.
  connect(abort_, &QPushButton::clicked, this, [this] { QDialog::reject(); });
  Refresh();
  GiveDesignedSize(this, QSize(300, 0));
}

void ConnectionWindow::Refresh() {
  refreshing_ = true;
  ports_->clear();
  for (const std::string& item : dialog_.port_items) ports_->addItem(Latin1(item));
  const int index = ports_->findText(Latin1(dialog_.port_text));
  if (index >= 0) ports_->setCurrentIndex(index);
  rates_->clear();
  rates_->setEditable(dialog_.baud_editable);
  for (const char* item : ConnectionDialog::kBaudItems) rates_->addItem(item);
  // A rate the list lacks (a remembered one) is shown as it is, not replaced by a list item.
  if (!dialog_.baud_editable && rates_->findText(Latin1(dialog_.baud_text)) < 0) rates_->addItem(Latin1(dialog_.baud_text));
  // Comes after the items are filled in, since a box that is not editable can only select a text
  // it already lists.
  rates_->setCurrentText(Latin1(dialog_.baud_text));
  rates_->setEnabled(dialog_.baud_enabled && dialog_.controls_enabled);
  ports_->setEnabled(dialog_.controls_enabled);
  connect_->setEnabled(dialog_.controls_enabled);
  abort_->setEnabled(dialog_.controls_enabled);
  refreshing_ = false;
}

void ConnectionWindow::showEvent(QShowEvent* event) {
  // The logic may have changed since the constructor, so its state is worked out and shown afresh
  // at each show.
  dialog_.PortChanged();
  Refresh();
  QDialog::showEvent(event);
}

}  // namespace jx::vilmo
