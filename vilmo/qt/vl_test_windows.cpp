/*
 * Builds four dialogs and ties three of them to logic objects that hold the real state. A click
 * handler copies the inputs it needs from the controls, has the object do the work, and then
 * brings the controls back in line with it. In the production test and serial test windows that
 * last step is Refresh, which redraws everything from the object; both also start their object's
 * own work through AfterShown. The configuration window has no such object and lays out the two
 * strings it is given.
 */
#include "vilmo/qt/vl_test_windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "common/ui_qt/jx_qt_windows.h"
#include "vilmo/qt/vl_small_windows.h"

namespace jx::vilmo {

ProductionTestWindow::ProductionTestWindow(ProductionTest& test, QWidget* parent) : QDialog(parent), test_(test) {
  setWindowTitle("Production Test");
  // No border icons: "Done" closes it.
  jx::MakeFixedDialog(*this, jx::TitleButtons::kCaptionOnly);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Make sure th ICD is connected to the PC and a test fixture", this));
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Revision Number", this));
  revision_ = new QSpinBox(this);
  revision_->setRange(0, 31);
  row->addWidget(revision_);
  auto* get = new QPushButton("Get", this);
  auto* set = new QPushButton("Set", this);
  row->addWidget(get);
  row->addWidget(set);
  layout->addLayout(row);
  auto* type_row = new QHBoxLayout;
  type_row->addWidget(new QLabel("Current ICD Type:", this));
  type_ = new QLabel(this);
  QPalette red = type_->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  type_->setPalette(red);
  type_row->addWidget(type_, 1);
  layout->addLayout(type_row);
  auto* buttons = new QHBoxLayout;
  test_button_ = new QPushButton("Test", this);
  test_button_->setDefault(true);
  auto* done = new QPushButton("Done", this);
  buttons->addWidget(test_button_);
  buttons->addWidget(done);
  layout->addLayout(buttons);
  auto* group = new QGroupBox("Test Results", this);
  auto* group_layout = new QVBoxLayout(group);
  results_ = new QPlainTextEdit(group);
  results_->setReadOnly(true);
  group_layout->addWidget(results_);
  layout->addWidget(group);
  // Done is in the list too, so the user cannot leave by that button while a test has the controls
  // locked.
  controls_ = {revision_, get, set, test_button_, done};
  connect(revision_, &QSpinBox::valueChanged, this, [this](int v) { test_.revision_number = v; });
  connect(get, &QPushButton::clicked, this, [this] { test_.Get(), Refresh(); });
  connect(set, &QPushButton::clicked, this, [this] {
    // Covers a number the box could not show: with 40 in the object, Refresh leaves 31 in the box
    // without a signal, and Set then stores 31.
    test_.revision_number = revision_->value();
    test_.Set();
    Refresh();
  });
  connect(test_button_, &QPushButton::clicked, this, [this] {
    // Lock first, then process events: the greyed controls get painted before the test starts, and
    // clicks already waiting fall on disabled buttons instead of starting a second run. Refresh
    // unlocks them again only if the test has left controls_enabled true.
    for (QWidget* w : controls_) w->setEnabled(false);
    QApplication::processEvents();
    test_.Test();
    Refresh();
  });
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  // Comes after the layout is filled, because the size the layout asks for counts as a minimum.
  GiveDesignedSize(this, QSize(400, 320));
}

void ProductionTestWindow::Refresh() {
  // Without the blocker, setValue would fire valueChanged and write the box's value, clamped to
  // 0..31, back into the object being displayed.
  const QSignalBlocker block(revision_);
  revision_->setValue(test_.revision_number);
  type_->setText(Latin1(test_.type_name));
  results_->setPlainText(Latin1(test_.results));
  for (QWidget* w : controls_) w->setEnabled(test_.controls_enabled);
}

void ProductionTestWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  AfterShown(this, [this] {
    test_.Show();
    Refresh();
  });
}

WriteOneWindow::WriteOneWindow(WriteOneWord& write, QWidget* parent) : QDialog(parent), write_(write) {
  setWindowTitle("Write One Word");
  // Replaces the whole set of window flags, so it belongs before the first show: changing flags on
  // a visible widget hides it.
  setWindowFlags(Qt::Tool);
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel("Address (Hex)", this), 0, 0);
  address_ = new QLineEdit(Latin1(write.address_text), this);
  address_->setObjectName("addressbox");
  layout->addWidget(address_, 0, 1);
  layout->addWidget(new QLabel("Value (Hex)", this), 1, 0);
  value_ = new QLineEdit(Latin1(write.value_text), this);
  value_->setObjectName("valuebox");
  layout->addWidget(value_, 1, 1);
  write_button_ = new QPushButton("Write", this);
  write_button_->setDefault(true);
  layout->addWidget(write_button_, 2, 1);
  address_->setFocus();
  // The object sees the edits' texts only at this point; typing alone changes nothing in it. The
  // button stays disabled during Write, and write_enabled decides whether it comes back.
  connect(write_button_, &QPushButton::clicked, this, [this] {
    write_.address_text = FromQt(address_->text());
    write_.value_text = FromQt(value_->text());
    write_button_->setEnabled(false);
    write_.Write();
    write_button_->setEnabled(write_.write_enabled);
  });
  // A height of 0 leaves the height to the layout; only the width is raised, to at least 260.
  GiveDesignedSize(this, QSize(260, 0));
}

ConfigurationFusesWindow::ConfigurationFusesWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Configuration Fuses");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Raw Data (Hex)", this));
  raw_ = new QPlainTextEdit(this);
  raw_->setObjectName("Memo1");
  raw_->setReadOnly(true);
  raw_->setMaximumHeight(40);
  layout->addWidget(raw_);
  layout->addWidget(new QLabel("Fuses", this));
  fuses_ = new QPlainTextEdit(this);
  fuses_->setObjectName("Memo2");
  fuses_->setReadOnly(true);
  fuses_->setLineWrapMode(QPlainTextEdit::NoWrap);
  fuses_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(fuses_);
  auto* ok = new QPushButton("Ok", this);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  GiveDesignedSize(this, QSize(300, 320));
}

// Each call replaces what both boxes showed before, so the window can be filled again for another
// configuration.
void ConfigurationFusesWindow::SetConfiguration(const std::string& raw, const std::string& fuses) {
  const ConfigurationView view = LayOutConfiguration(raw, fuses);
  raw_->setPlainText(Latin1(view.raw_line));
  fuses_->setPlainText(Latin1(view.fuse_lines));
}

TroubleshooterWindow::TroubleshooterWindow(Troubleshooter& troubleshooter, QWidget* parent)
    : QDialog(parent), troubleshooter_(troubleshooter) {
  setWindowTitle("ICD Serial Tests");
  // A dialog with a minimise and a close button (and no maximise button, whatever the window
  // manager draws by default), modal or not.
  jx::MakeFixedDialog(*this, jx::TitleButtons::kMinimiseAndClose);
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Port Number", this));
  port_ = new QSpinBox(this);
  port_->setRange(1, 99);
  port_->setValue(troubleshooter.port);
  row->addWidget(port_);
  row->addStretch();
  layout->addLayout(row);
  results_ = new QPlainTextEdit(this);
  results_->setReadOnly(true);
  results_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(results_);
  auto* tests = new QGroupBox("Tests", this);
  auto* tests_layout = new QHBoxLayout(tests);
  // Adds a button whose click stores the port, runs the action and refreshes, in that order, so
  // the action works with the number on screen. The click handler copies the action, since this
  // helper's arguments are gone by the time anyone clicks.
  auto add = [&](QLayout* to, QWidget* parent_widget, const char* caption, std::function<void()> action) {
    auto* b = new QPushButton(caption, parent_widget);
    to->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, action] {
      troubleshooter_.port = port_->value();
      action();
      Refresh();
    });
    buttons_.push_back(b);
  };
  add(tests_layout, tests, "Port", [this] { troubleshooter_.PortTest(); });
  add(tests_layout, tests, "Reset", [this] { troubleshooter_.ResetTest(); });
  add(tests_layout, tests, "Baud Rate", [this] { troubleshooter_.BaudRateTest(); });
  layout->addWidget(tests);
  add(layout, this, "Save Results", [this] { troubleshooter_.SaveResults(); });
  // Lets the object redraw the window in the middle of a test, not just after the click handler
  // returns.
  troubleshooter_.changed = [this] { Refresh(); };
  GiveDesignedSize(this, QSize(380, 320));
  // A dialog's border: the size stays (it can be neither resized nor maximised).
  setFixedSize(size());
}

// The callback holds a pointer to this window, so it must be gone before the window is. The object
// therefore has to outlive the window.
TroubleshooterWindow::~TroubleshooterWindow() { troubleshooter_.changed = nullptr; }

QPushButton* TroubleshooterWindow::Button(const std::string& caption) const {
  for (QPushButton* b : buttons_)
    if (FromQt(b->text()) == caption) return b;
  return nullptr;
}

void TroubleshooterWindow::Refresh() {
  QString text;
  // The line break goes before each line but the first: "a" and "b" give "a\nb", and an empty list
  // clears the box.
  for (size_t i = 0; i < troubleshooter_.lines.size(); ++i)
    text += (i ? "\n" : "") + Latin1(troubleshooter_.lines[i]);
  results_->setPlainText(text);
  QPalette palette = results_->palette();
  palette.setColor(QPalette::Text, troubleshooter_.red ? Qt::red : Qt::black);
  results_->setPalette(palette);
  for (QPushButton* b : buttons_) b->setEnabled(troubleshooter_.controls_enabled);
  port_->setEnabled(troubleshooter_.controls_enabled);
  // Paints at once instead of waiting for the event loop, which may not run until a test ends.
  results_->repaint();
}

void TroubleshooterWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  AfterShown(this, [this] {
    troubleshooter_.Shown();
    Refresh();
  });
}

// Minimising can deliver a hide event as well, and restoring a show event, so Hidden and Shown may
// alternate several times in one window's life.
void TroubleshooterWindow::hideEvent(QHideEvent* event) {
  troubleshooter_.Hidden();
  QDialog::hideEvent(event);
}

void TroubleshooterWindow::closeEvent(QCloseEvent* event) {
  // An ignored event keeps the window open. When closing is allowed, the base class goes on to
  // call reject for a visible dialog, so CanClose can be asked twice for one close.
  if (!troubleshooter_.CanClose()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Escape arrives here without a close event, so the question has to be asked here as well.
void TroubleshooterWindow::reject() {
  if (troubleshooter_.CanClose()) QDialog::reject();
}

}  // namespace jx::vilmo
