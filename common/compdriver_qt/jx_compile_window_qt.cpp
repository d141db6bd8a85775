/*
 * Shows the compile status in a fixed-height Qt dialog. The constructor builds the labels, usage
 * bars and error panel once, and Refresh copies a model into them and picks the panels to show.
 * The dialog is shown without blocking during a compile and run modally for a hold, which ends by
 * key, button, close box or timer; accept or reject becomes ShowModal's result. Its width and
 * place are read from the settings file at construction and written back by SavePosition.
 */
#include "common/compdriver_qt/jx_compile_window_qt.h"

#include <utility>

#include <QApplication>
#include <QGuiApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/ini/jx_ini.h"
#include "common/ui_qt/jx_qt_text.h"
#include "common/ui_qt/jx_qt_windows.h"

namespace jx {

namespace {

QProgressBar* MakeBar(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setRange(0, 100);
  return bar;
}

}  // namespace

QtCompileWindow::QtCompileWindow(std::string settings_file, QWidget* parent)
    : QDialog(parent), settings_file_(std::move(settings_file)) {
  setWindowTitle("C Compiler");
  // Shown while the compile runs and held modally after it: no button to minimise it (with the
  // window the window manager would hide the program's main window, which waits for it).
  jx::MakeFixedDialog(*this, jx::TitleButtons::kClose);
  setStyleSheet("QDialog { background: white; }");
  setMinimumSize(435, 300);
  // Equal minimum and maximum heights leave just the width adjustable, between 435 and 1024.
  setMaximumSize(1024, 300);

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addStretch();
  auto* hide_now = new QToolButton(this);
  hide_now->setText("x");
  hide_now->setToolTip("Click to hide window ASAP");
  top->addWidget(hide_now);
  layout->addLayout(top);

  line1_ = new QLabel(this);
  line2_ = new QLabel(this);
  line3_ = new QLabel(this);
  line7_ = new QLabel(this);
  for (QLabel* l : {line1_, line2_, line3_, line7_}) layout->addWidget(l);

  usage_ = new QWidget(this);
  auto* usage_layout = new QVBoxLayout(usage_);
  auto* rom_row = new QHBoxLayout;
  rom_row->addWidget(new QLabel("ROM:", usage_));
  rom_ = MakeBar(usage_);
  rom_row->addWidget(rom_);
  auto* ram_row = new QHBoxLayout;
  ram_row->addWidget(new QLabel("RAM:", usage_));
  ram_ = MakeBar(usage_);
  ram_row->addWidget(ram_);
  usage_layout->addLayout(rom_row);
  usage_layout->addLayout(ram_row);
  layout->addWidget(usage_);

  error_panel_ = new QWidget(this);
  error_panel_->setStyleSheet("background: red; color: white;");
  auto* error_layout = new QVBoxLayout(error_panel_);
  error_layout->addWidget(new QLabel("ERROR", error_panel_));
  error1_ = new QLabel(error_panel_);
  error2_ = new QLabel(error_panel_);
  error2_->setWordWrap(true);
  error_layout->addWidget(error1_);
  error_layout->addWidget(error2_);
  layout->addWidget(error_panel_);
  layout->addStretch();
  usage_->hide();
  error_panel_->hide();
  line7_->hide();

  hold_timer_ = new QTimer(this);
  hold_timer_->setSingleShot(true);
  // The check covers a timeout that comes when the dialog is already closed. The place is saved
  // while the dialog is still shown, and accept() makes ShowModal return true.
  connect(hold_timer_, &QTimer::timeout, this, [this] {
    if (isVisible()) {
      SavePosition();
      accept();
    }
  });
  // The hide button ends a hold with the Cancel result.
  connect(hide_now, &QToolButton::clicked, this, [this] { reject(); });

  // Centred on the screen until the settings file keeps a place of its own.
  resize(435, 300);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
  // The current geometry serves as the default for each value, so a missing key keeps the centred
  // one. The size limits set above also bound a saved width.
  if (!settings_file_.empty()) {
    IniFile ini(settings_file_);
    int w = static_cast<int>(ini.ReadInteger("compilestatus", "width", width()));
    int t = static_cast<int>(ini.ReadInteger("compilestatus", "top", y()));
    int l = static_cast<int>(ini.ReadInteger("compilestatus", "left", x()));
    resize(w, 300);
    move(l, t);
  }
}

void QtCompileWindow::Show() { show(); }

void QtCompileWindow::Hide() { hide(); }

void QtCompileWindow::Refresh(const CompileStatusModel& model) {
  setWindowTitle(model.caption.empty() ? QString("C Compiler") : Latin1(model.caption));
  line1_->setText(Latin1(model.line1));
  line2_->setText(Latin1(model.line2));
  line3_->setText(Latin1(model.line3));
  line7_->setText(Latin1(model.line7));
  rom_->setValue(model.rom_percent);
  ram_->setValue(model.ram_percent);
  usage_->setVisible(model.usage_visible);
  // The time line appears with the error panel as well, although the ROM and RAM bars may stay
  // hidden then.
  line7_->setVisible(model.usage_visible || model.error_visible);
  error_panel_->setVisible(model.error_visible);
  error1_->setText(Latin1(model.error1));
  error2_->setText(Latin1(model.error2));
}

// Handlers run inside this call, so the host may call back into the driver before it returns.
void QtCompileWindow::PumpMessages() { QCoreApplication::processEvents(); }

// exec() shows the dialog again after Hide(). With 0 seconds no timer runs and it stays until the
// user closes it. Stopping the timer matters after an early key press: a leftover timeout could
// otherwise close a later show.
bool QtCompileWindow::ShowModal(int seconds) {
  if (seconds > 0) hold_timer_->start(seconds * 1000);
  int result = exec();
  hold_timer_->stop();
  return result == QDialog::Accepted;
}

// A local event loop keeps the windows responsive while the caller is held here; zero or less
// returns at once.
void QtCompileWindow::WaitSeconds(int seconds) {
  if (seconds <= 0) return;
  QEventLoop loop;
  QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
  loop.exec();
}

void QtCompileWindow::SavePosition() {
  // position_valid_ is set by the first resize event, so a dialog that never got one does not
  // overwrite the saved place.
  if (!position_valid_ || settings_file_.empty()) return;
  IniFile ini(settings_file_);
  // The place goes into the file in one write of it.
  ini.BeginUpdate();
  ini.WriteInteger("compilestatus", "width", width());
  ini.WriteInteger("compilestatus", "top", y());
  ini.WriteInteger("compilestatus", "left", x());
  ini.EndUpdate();
}

// This includes Escape, which QDialog itself would treat as a rejection.
void QtCompileWindow::keyPressEvent(QKeyEvent* event) {
  // Any key closes the window with the OK result.
  if (isVisible()) accept();
  event->accept();
}

void QtCompileWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  position_valid_ = true;
}

QString QtCompileWindow::LineText(int line) const {
  switch (line) {
    case 1: return line1_->text();
    case 2: return line2_->text();
    case 3: return line3_->text();
    case 7: return line7_->text();
    default: return {};
  }
}

QString QtCompileWindow::ErrorText() const { return error1_->text() + "\n" + error2_->text(); }
// isHidden() asks about the panel's own state, so the answer holds even while the dialog is not on
// screen, when isVisible() would be false.
bool QtCompileWindow::UsageShown() const { return !usage_->isHidden(); }
bool QtCompileWindow::ErrorShown() const { return !error_panel_->isHidden(); }

}  // namespace jx
