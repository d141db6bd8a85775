/*
 * Shows the device list in a dialog and opens a line's header in an editor when its row is
 * activated. Activation leads to OpenLine, which gets the command from the list, hands it to the
 * launcher and shows or hides the problem label by the outcome. A successful start also starts a
 * timer that reaps ended editors and stops itself when none is left.
 */
#include "tavc/tavc_device_list_window.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "common/ui_qt/jx_qt_state.h"
#include "tavc/tavc_end_request.h"

namespace jx::tavc {

namespace {

QString FromLocal(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// Ended editors are reaped this often while any runs.
constexpr int kReapIntervalMs = 1000;

}  // namespace

DeviceListWindow::DeviceListWindow(DeviceList list, QWidget* parent) : QDialog(parent), list_(std::move(list)) {
  setWindowTitle("List of all chips");
  view_ = new QTreeWidget(this);
  view_->setRootIsDecorated(false);
  view_->setHeaderHidden(true);
  view_->setUniformRowHeights(true);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The TAB-separated columns of each line, as a list box with tab stops shows them.
  int columns = 1;
  for (const std::string& line : list_.Lines()) {
    const std::vector<std::string> cells = DeviceList::Columns(line);
    columns = std::max(columns, static_cast<int>(cells.size()));
    QStringList texts;
    for (const std::string& cell : cells) texts << FromLocal(cell);
    // Rows are added in line order and not sorted, so a row's position is the line index that
    // OpenLine expects.
    view_->addTopLevelItem(new QTreeWidgetItem(texts));
  }
  view_->setColumnCount(columns);
  // The widths are measured from the contents, so this has to follow the filling of the rows.
  for (int c = 0; c < columns; ++c) view_->resizeColumnToContents(c);
  hint_ = new QLabel("Double click on device to view .h file", this);
  problem_ = new QLabel(this);
  problem_->setWordWrap(true);
  problem_->hide();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_, 1);
  layout->addWidget(hint_);
  layout->addWidget(problem_);
  resize(202, 329);

  reaper_ = new QTimer(this);
  reaper_->setInterval(kReapIntervalMs);
  connect(reaper_, &QTimer::timeout, this, [this] {
    if (launcher_.Reap() == 0) reaper_->stop();
  });
  // A double-click (or Enter) on a line opens its header.
  connect(view_, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item, int) { OpenLine(view_->indexOfTopLevelItem(item)); });
}

void DeviceListWindow::OpenLine(int index) {
  std::string error;
  const std::vector<std::string> argv = list_.OpenCommand(index, error);
  // An earlier problem message stays as it is in this case.
  if (argv.empty() && error.empty()) return;  // no line there
  if (!argv.empty() && launcher_.Start(argv, error)) {
    error.clear();
    // Starting a timer that already runs restarts its interval, so one timer serves all editors.
    reaper_->start();
  }
  problem_->setText(FromLocal(error));
  problem_->setVisible(!error.empty());
}

QString DeviceListWindow::Hint() const { return hint_->text(); }
// This asks for the label's own hidden flag, so a problem is reported even while the window itself
// is not shown.
QString DeviceListWindow::Problem() const { return problem_->isHidden() ? QString() : problem_->text(); }

int RunDeviceListWindow(DeviceList list, int& argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("DORN COMPILER");
  // Qt's own state file goes to the folder the suite checks for it.
  KeepQtStatePrivate("tavc");
  DeviceListWindow window(std::move(list));
  // The window owns the notifier made here, and reject() makes exec() below return.
  CallOnEndRequest(&window, [&window] { window.reject(); });
  window.exec();
  return 0;
}

}  // namespace jx::tavc
