/*
 * Shows the state of MainController and passes the user's commands back to it. Buttons and
 * shortcuts call the controller; the controller calls its changed callback, and Refresh then
 * copies captions, enabled flags, status texts, picture and label to the widgets. Closing depends
 * on CanClose(), so a request to end made during an operation is remembered and tried again at
 * each Refresh.
 */
#include "vilmo/qt/vl_main_window.h"

#include <algorithm>
#include <optional>
#include <string>

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "common/paths/jx_reading_file.h"
#include "vilmo/qt/vl_small_windows.h"

namespace jx::vilmo {

MainWindow::MainWindow(MainController& controller, std::function<void()> configure_picture, QWidget* parent)
    : QMainWindow(parent), controller_(controller), configure_picture_(std::move(configure_picture)) {
  auto* central = new QWidget(this);
  // The picture stands at the top across the whole window; the buttons fill the rest.
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  picture_panel_ = new QWidget(central);
  picture_panel_->setObjectName(MainController::kPicturePanel);
  picture_panel_->setFixedHeight(230);
  picture_panel_->setAutoFillBackground(true);
  image_ = new QLabel(picture_panel_);
  image_->setObjectName("Image1");
  // Stretched over the whole picture area, whatever the window's width.
  image_->setScaledContents(true);
  image_->setGeometry(0, 0, kDesignedWidth, 230);
  // image_ stands in no layout, so eventFilter has to pass the panel's resizes on to it.
  picture_panel_->installEventFilter(this);
  image_->setContextMenuPolicy(Qt::CustomContextMenu);
  image_->installEventFilter(this);
  connect(image_, &QLabel::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction("&Configure...", this, [this] { configure_picture_(); });
    menu.exec(image_->mapToGlobal(at));
  });
  fwlabel_ = new QLabel(picture_panel_);
  fwlabel_->setObjectName("fwlabel");
  QFont bold = fwlabel_->font();
  bold.setBold(true);
  fwlabel_->setFont(bold);
  fwlabel_->setAlignment(Qt::AlignCenter);
  fwlabel_->setWordWrap(true);
  fwlabel_->setAttribute(Qt::WA_TranslucentBackground);
  layout->addWidget(picture_panel_);

  auto* grid = new QGridLayout;
  grid->setContentsMargins(10, 0, 10, 0);
  grid->setSpacing(6);
  layout->addStretch(1);
  layout->addLayout(grid);
  layout->addStretch(1);
  // The name is the widget's object name, its key in buttons_ and its key in the controller's
  // enabled flags, so the three must stay the same.
  auto place = [&](const char* name, const char* caption, int row, int column, std::function<void()> action) {
    AddButton(name, caption, std::move(action));
    grid->addWidget(buttons_[name], row, column);
  };
  place("downloadtotarget", "Download To Target", 0, 0, [this] { controller_.DownloadCommand(); });
  mru_ = new QToolButton(central);
  mru_->setObjectName("SpeedButton1");
  mru_->setArrowType(Qt::DownArrow);
  connect(mru_, &QToolButton::clicked, this, [this] { ShowMruMenu(); });
  grid->addWidget(mru_, 0, 1);
  place("testtarget", "Test Target", 0, 2, [this] { controller_.TestTargetCommand(); });
  place("runprogram", "Run Program", 0, 3, [this] { controller_.RunCommand(); });
  place("downloadnewfirmware", "Update ICD Firmware", 1, 0, [this] { controller_.UpdateFirmwareCommand(); });
  place("testicd", "Test ICD", 1, 2, [this] { controller_.TestIcdCommand(); });
  place("configureserialport", "Configure Port", 1, 3, [this] { controller_.ConfigurePortCommand(); });
  place("checkcomm", "Check COMM", 2, 0, [this] { controller_.CheckCommCommand(); });
  place("BitBtn1", "Help", 2, 2, [this] { controller_.HelpCommand(); });
  place("Button1", "Advanced...", 2, 3, [this] { controller_.AdvancedCommand(); });
  setCentralWidget(central);

  for (int i = 0; i < 5; ++i) {
    panels_[i] = new QLabel(this);
    panels_[i]->setAlignment(Qt::AlignCenter);
    panels_[i]->setMinimumWidth(kPanelWidths[i]);
    panels_[i]->setFrameShape(QFrame::StyledPanel);
    // The fourth panel alone has a stretch factor and takes the spare width.
    statusBar()->addWidget(panels_[i], i == 3 ? 1 : 0);
  }
  statusBar()->setSizeGripEnabled(false);

  auto shortcut = [this](const QKeySequence& keys, std::function<void()> action) {
    auto* s = new QShortcut(keys, this);
    // ShortcutsActive() is asked at each key press, so a shortcut follows the controller's state
    // at that moment.
    connect(s, &QShortcut::activated, this, [this, action] {
      if (controller_.ShortcutsActive()) action();
    });
  };
  shortcut(QKeySequence(Qt::Key_F7), [this] { controller_.DownloadCommand(); });
  shortcut(QKeySequence(Qt::Key_F2), [this] { controller_.RunCommand(); });
  shortcut(QKeySequence(Qt::Key_F1), [this] { controller_.HelpCommand(); });
  shortcut(QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_Backspace), [this] { controller_.ProductionTestCommand(); });

  // Set once the widgets exist, since Refresh touches nearly all of them.
  controller_.changed = [this] { Refresh(); };
  // A fixed border with the system menu and a minimise button: no maximise button or function
  // (the window keeps its designed size), whatever the window manager draws by default.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(kDesignedWidth, kDesignedHeight);
  Refresh();
}

void MainWindow::FitPanels() {
  // Each panel is as wide as its text asks (an empty one keeps its designed width; the fourth takes
  // what is left); the window widens only when the texts need more room than its designed width.
  int needed = 0;
  for (int i = 0; i < 5; ++i) {
    QLabel* panel = panels_[i];
    // The text's width plus both frame edges and 8 pixels of air: a 120 pixel text in a frame 1
    // pixel wide asks for 120 + 2 + 8 = 130.
    const int text = panel->fontMetrics().horizontalAdvance(panel->text()) + 2 * panel->frameWidth() + 8;
    panel->setMinimumWidth(panel->text().isEmpty() ? kPanelWidths[i] : text);
    needed += panel->minimumWidth();
  }
  const QMargins margins = statusBar()->contentsMargins();
  // Adds the status bar's own margins, the gaps between the panels and some slack to the sum of
  // the panels.
  needed += margins.left() + margins.right() + 5 * statusBar()->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) + 16;
  // Worked out afresh from the current texts, so a window widened for a long text narrows again
  // when the text gets shorter.
  const int width = std::max(kDesignedWidth, needed);
  if (width != this->width()) setFixedSize(width, kDesignedHeight);
}

void MainWindow::AddButton(const char* name, const char* caption, std::function<void()> action) {
  auto* button = new QPushButton(caption, this);
  button->setObjectName(name);
  connect(button, &QPushButton::clicked, this, [action] { action(); });
  buttons_[name] = button;
}

// Copies the whole state each time rather than what changed, so the controller can call it after
// any change. Steps with a cost or a visible effect, such as reading the picture or moving the
// window, have their own conditions.
void MainWindow::Refresh() {
  setWindowTitle(Latin1(controller_.caption));
  for (auto& [name, button] : buttons_) button->setEnabled(controller_.enabled[name]);
  mru_->setEnabled(controller_.enabled["SpeedButton1"]);
  picture_panel_->setEnabled(controller_.enabled[MainController::kPicturePanel]);
  buttons_["runprogram"]->setText(Latin1(controller_.run_caption));
  for (int i = 0; i < 5; ++i) panels_[i]->setText(Latin1(controller_.status[i]));
  FitPanels();
  // The file is read when its name changes, not at each refresh. The name is noted before the
  // read, so a picture that failed to load is not tried again until another name is set.
  if (controller_.picture != shown_picture_) {
    shown_picture_ = controller_.picture;
    // Read as every file a user names is read (a FIFO set up as the picture never holds the
    // window); a picture that cannot be read shows none.
    QPixmap picture;
    if (!shown_picture_.empty()) {
      if (std::optional<std::string> bytes = ReadNamedFile(shown_picture_, bounds::kPicture))
        picture.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<uint>(bytes->size()));
    }
    // An empty pixmap, from no name or a failed read, clears the old picture.
    image_->setPixmap(picture);
  }
  fwlabel_->setText(Latin1(controller_.label_text));
  fwlabel_->setVisible(controller_.label_visible);
  fwlabel_->adjustSize();
  fwlabel_->setMaximumWidth(540);
  // Keeps the label's corner inside the 583 by 230 picture area at large settings: a label_x of
  // 700 becomes 540 and a label_y of 300 becomes 200.
  fwlabel_->move(std::min(controller_.label_x, 540), std::min(controller_.label_y, 200));
  fwlabel_->raise();
  // The saved position is applied while the window is still hidden; later refreshes would
  // otherwise pull back a window the user has moved. A negative coordinate leaves the placing to
  // the window system.
  if (controller_.window_left >= 0 && controller_.window_top >= 0 && !isVisible())
    move(controller_.window_left, controller_.window_top);
  // Refresh can be running inside a controller operation, so the attempt waits for the event loop
  // instead of closing the window under its caller.
  if (end_requested_) QTimer::singleShot(0, this, [this] { TryToEnd(); });
}

void MainWindow::ShowMruMenu() {
  if (controller_.mru.Count() == 0) return;
  QMenu menu(this);
  for (const std::string& file : controller_.mru.Items()) {
    // The caption shows the name as it stands ("&" is no shortcut mark here).
    QString caption = Latin1(file);
    caption.replace("&", "&&");
    // The action holds its own copy of the name, not a reference into the controller's list.
    menu.addAction(caption, this, [this, file] { controller_.DownloadFile(file); });
  }
  menu.exec(mru_->mapToGlobal(QPoint(0, mru_->height())));
}

void MainWindow::EndOnRequest() {
  end_requested_ = true;
  TryToEnd();
}

void MainWindow::TryToEnd() {
  // While an operation runs the window may not close; the operation's end refreshes the window,
  // which tries again.
  if (!end_requested_ || ending_ || !controller_.CanClose()) return;
  // Set before close(), so an attempt queued by a refresh on the way out returns at once.
  ending_ = true;
  if (isVisible()) close();
  // Ends nested event loops as well, such as that of an open modal window.
  QCoreApplication::exit(0);
}

void MainWindow::BringToFront() {
  // Takes away the minimised flag and leaves the rest of the window state as it was.
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
}

// The controller has the last word on closing. The position is stored before Close(), so that call
// already finds the window's final place.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (!controller_.CanClose()) {
    event->ignore();
    return;
  }
  controller_.window_left = x();
  controller_.window_top = y();
  controller_.Close();
  event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The resize is not consumed: it goes on to the base class below, while the double click ends
  // here.
  if (watched == picture_panel_ && event->type() == QEvent::Resize) image_->setGeometry(picture_panel_->rect());
  if (watched == image_ && event->type() == QEvent::MouseButtonDblClick) {
    configure_picture_();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace jx::vilmo
