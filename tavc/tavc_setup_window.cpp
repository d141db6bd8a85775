/*
 * Presents the installation step in a Qt dialog: status lines go to a list, and messages and
 * questions open as modal boxes over it. The step runs on the same thread and calls back into the
 * window. Once an end request sets ending_, boxes are skipped, questions are declined and the
 * final wait returns at once.
 */
#include "tavc/tavc_setup_window.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/ui_qt/jx_qt_state.h"
#include "tavc/tavc_end_request.h"

namespace jx::tavc {

namespace {

QString Text(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

SetupWindow::SetupWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle("TAVC Installation");
  list_ = new QListWidget(this);
  ok_ = new QPushButton("OK", this);
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addWidget(ok_, 0, Qt::AlignHCenter);
  resize(360, 240);
}

// Fields are taken in pairs, so "A|*.a;*.b|B|*.c" gives "A (*.a *.b);;B (*.c)"; a last field
// without a partner is dropped.
QString SetupWindow::QtFilter(const std::string& filter) {
  QStringList fields = Text(filter).split('|');
  QStringList out;
  for (qsizetype i = 0; i + 1 < fields.size(); i += 2)
    out << fields[i] + " (" + fields[i + 1].split(';').join(' ') + ")";
  return out.join(";;");
}

void SetupWindow::Show() {
  show();
  // No event loop runs while the step works, so the window is painted only when events are handled
  // here.
  QCoreApplication::processEvents();
}

void SetupWindow::AppendLine(const std::string& line) {
  list_->addItem(Text(line));
  QCoreApplication::processEvents();
}

// After a request to end, no further box is shown and every question is answered No.
void SetupWindow::Inform(const std::string& text) {
  if (ending_) return;
  QMessageBox::information(this, QApplication::applicationName(), Text(text));
}

void SetupWindow::ShowError(const std::string& text) {
  if (ending_) return;
  QMessageBox::critical(this, QApplication::applicationName(), Text(text));
}

bool SetupWindow::Confirm(const std::string& text) {
  if (ending_) return false;
  return QMessageBox::question(this, QApplication::applicationName(), Text(text), QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

std::optional<std::string> SetupWindow::LocateFile(const std::string& title, const std::string& filter) {
  if (ending_) return std::nullopt;
  QString file = QFileDialog::getOpenFileName(this, Text(title), {}, QtFilter(filter));
  if (file.isEmpty()) return std::nullopt;
  return QFile::encodeName(file).toStdString();
}

void SetupWindow::WaitForOk() {
  if (ending_) return;
  // Qt applies a change of modality only to a hidden window, and exec() makes this one modal.
  hide();
  exec();
}

void SetupWindow::RequestEnd() {
  // Set before the box closes, so that the step, resuming from it, meets no further one.
  ending_ = true;
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) modal->close();
  reject();
}

QStringList SetupWindow::Lines() const {
  QStringList lines;
  for (int i = 0; i < list_->count(); ++i) lines << list_->item(i)->text();
  return lines;
}

SetupResult RunSetupInWindow(const SetupPlaces& places, int& argc, char** argv) {
  // Must exist before any widget and, being declared first, is destroyed after the window.
  QApplication app(argc, argv);
  QApplication::setApplicationName("DORN COMPILER");
  // Qt's own state file (the file dialog's) goes to the folder the suite checks for it.
  KeepQtStatePrivate("tavc");
  SetupWindow window;
  // A request to end the program (a session logout, a caller giving up) closes the window as
  // the user would.
  CallOnEndRequest(&window, [&window] { window.RequestEnd(); });
  return RunSetup(places, window);
}

}  // namespace jx::tavc
