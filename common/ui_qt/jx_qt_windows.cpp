#include "common/ui_qt/jx_qt_windows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QToolButton>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <vector>

namespace jx {

namespace {

// The X11 window types the toolkit's X11 side takes from this window property, in its own
// numbering; the types it adds for the window's flags (here: the dialog type) follow them.
constexpr const char* kWindowTypesProperty = "_q_xcb_wm_window_type";
constexpr int kToolbarWindowType = 0x08;
// Set on a window that keeps the buttons its flags ask for.
constexpr const char* kKeepButtonsProperty = "_jx_keep_title_buttons";

// Types WINDOW as a tool window (see MakeFixedDialog) and drops the minimise and maximise hints
// from its flags. A window the window system has made already takes the type from its flags'
// next change, so the flags are given again; before it is mapped the window manager sees only
// the result.
void DropMinimiseAndMaximise(QWidget& w) {
  if (w.property(kKeepButtonsProperty).toBool() || w.windowFlags().testFlag(Qt::FramelessWindowHint)) return;
  QWindow* window = w.windowHandle();
  if (!window) return;
  const Qt::WindowFlags flags = window->flags();
  const Qt::WindowFlags wanted = flags & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
  if (window->property(kWindowTypesProperty).toInt() == kToolbarWindowType && wanted == flags) return;
  window->setProperty(kWindowTypesProperty, kToolbarWindowType);
  if (wanted == flags) window->setFlags(flags ^ Qt::WindowContextHelpButtonHint);
  window->setFlags(wanted);
}

// A dialog shown over another window of the program (it has a parent, so the window manager
// keeps it transient for that window). Window managers that keep transient windows together
// (openbox) minimise that window with it, modal or not: a minimised one took the program's window
// off the screen and left nothing to click.
bool StandsOverAnotherWindow(const QWidget& w) { return qobject_cast<const QDialog*>(&w) && w.parentWidget(); }

class ModalKeeper final : public QObject {
 public:
  // Without a main window the watch lasts as long as the application.
  explicit ModalKeeper(QWidget* main) : QObject(main ? static_cast<QObject*>(main) : qApp), main_(main) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A window's show event comes before the window manager is asked to map it.
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!w->isWindow() || w == main_) return false;
    const bool modal = w->windowModality() != Qt::NonModal;
    if (!modal && !StandsOverAnotherWindow(*w)) return false;
    DropMinimiseAndMaximise(*w);
    // Over a dialog that draws its own title bar the program places the window itself, centred
    // over it: the window manager's placement of it went by where it had no frame of its own.
    QWidget* stands_over = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    if (modal && stands_over && stands_over->windowFlags().testFlag(Qt::FramelessWindowHint) &&
        !w->testAttribute(Qt::WA_Moved))
      w->move(stands_over->frameGeometry().center() - QPoint(w->width() / 2, w->height() / 2));
    if (!modal || !main_ || w->parentWidget()) return false;
    QWindow* window = w->windowHandle();
    if (!window || window->transientParent()) return false;
    QWidget* over = main_->isVisible() ? main_.data() : QApplication::activeWindow();
    if (!over || over == w || !over->isVisible()) return false;
    if (QWindow* parent = over->window()->windowHandle()) window->setTransientParent(parent);
    return false;
  }

 private:
  QPointer<QWidget> main_;
};

// The title bar a caption-only dialog draws itself: the caption on the active title colour;
// dragging it moves the dialog.
class OwnTitleBar final : public QWidget {
 public:
  explicit OwnTitleBar(QDialog& dialog, bool buttons) : QWidget(&dialog) {
    setObjectName("jx_own_title_bar");
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    setCursor(Qt::ArrowCursor);
    if (!buttons) return;
    auto add = [&](const char* name, const char* text, auto action) {
      auto* b = new QToolButton(this);
      b->setObjectName(name);
      b->setText(text);
      b->setAutoRaise(true);
      b->setFocusPolicy(Qt::NoFocus);
      connect(b, &QToolButton::clicked, this, action);
      buttons_.push_back(b);
    };
    add("jx_own_minimise", "_", [this] { window()->showMinimized(); });
    add("jx_own_close", "X", [this] { window()->close(); });
  }
  int BarHeight() const { return QFontMetrics(font()).height() + 8; }
  // The buttons stand at the bar's right end, square.
  void PlaceButtons() {
    const int side = height() - 4;
    int x = width() - 2;
    for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
      x -= side;
      (*it)->setGeometry(x, 2, side, side);
      x -= 2;
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const bool active = window()->isActiveWindow();
    const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;
    p.fillRect(rect(), palette().color(group, active ? QPalette::Highlight : QPalette::Mid));
    p.setPen(palette().color(group, active ? QPalette::HighlightedText : QPalette::WindowText));
    const QRect text = rect().adjusted(8, 0, -8, 0);
    p.drawText(text, Qt::AlignCenter, QFontMetrics(font()).elidedText(window()->windowTitle(), Qt::ElideRight, text.width()));
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    // The window manager moves it where it can; otherwise the bar follows the mouse itself.
    if (QWindow* window = this->window()->windowHandle(); window && window->startSystemMove()) return;
    grab_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
    dragging_ = true;
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (dragging_) window()->move(event->globalPosition().toPoint() - grab_);
  }
  void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }

 private:
  QPoint grab_;
  bool dragging_ = false;
  std::vector<QToolButton*> buttons_;
};

// Keeps a caption-only dialog's title bar along its top, repainted with its caption and its
// activation, and draws the border round the dialog.
class OwnFrame final : public QObject {
 public:
  OwnFrame(QDialog& dialog, OwnTitleBar& bar) : QObject(&dialog), dialog_(dialog), bar_(bar) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &dialog_) return false;
    switch (event->type()) {
      case QEvent::Show:
        // Placed by the program, not left to the window manager: centred over the window it stands
        // over, or on the screen. A window the window manager places without a frame of its own
        // is where the toolkit does not know it, and a box shown over it went to the screen's
        // corner.
        if (!dialog_.testAttribute(Qt::WA_Moved)) {
          QWidget* over = dialog_.parentWidget() ? dialog_.parentWidget()->window() : nullptr;
          const QRect area = over && over->isVisible() ? over->frameGeometry()
                             : dialog_.screen()                   ? dialog_.screen()->availableGeometry()
                                                                  : QRect();
          if (area.isValid()) dialog_.move(area.center() - QPoint(dialog_.width() / 2, dialog_.height() / 2));
        }
        [[fallthrough]];
      case QEvent::Resize:
        bar_.setGeometry(1, 1, dialog_.width() - 2, bar_.BarHeight());
        bar_.PlaceButtons();
        bar_.raise();
        break;
      case QEvent::WindowTitleChange:
      case QEvent::ActivationChange:
        bar_.update();
        break;
      case QEvent::Paint: {
        QPainter p(&dialog_);
        p.setPen(dialog_.palette().color(QPalette::Shadow));
        p.drawRect(dialog_.rect().adjusted(0, 0, -1, -1));
        break;
      }
      default: break;
    }
    return false;
  }

 private:
  QDialog& dialog_;
  OwnTitleBar& bar_;
};

}  // namespace

void MakeFixedDialog(QDialog& dialog, TitleButtons buttons) {
  if (buttons == TitleButtons::kCaptionOnly || buttons == TitleButtons::kMinimiseAndClose) {
    dialog.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::MSWindowsFixedSizeDialogHint);
    auto* bar = new OwnTitleBar(dialog, buttons == TitleButtons::kMinimiseAndClose);
    dialog.setContentsMargins(1, bar->BarHeight() + 1, 1, 1);
    bar->setGeometry(1, 1, dialog.width() - 2, bar->BarHeight());
    dialog.installEventFilter(new OwnFrame(dialog, *bar));
    return;
  }
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
  if (buttons == TitleButtons::kClose) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  dialog.setWindowFlags(flags);
  // The dialog's window object (not yet the window manager's window) exists from here on, so its
  // type can be given before the window is made. Only the dialog becomes native: the widgets of
  // the window it belongs to stay as they are.
  const bool siblings = QCoreApplication::testAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, true);
  dialog.setAttribute(Qt::WA_NativeWindow);
  QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, siblings);
  if (QWindow* window = dialog.windowHandle()) window->setProperty(kWindowTypesProperty, kToolbarWindowType);
}

void KeepTitleButtons(QWidget& window) { window.setProperty(kKeepButtonsProperty, true); }

void KeepModalDialogsWith(QWidget& main) { qApp->installEventFilter(new ModalKeeper(&main)); }

void KeepModalDialogsFixed() { qApp->installEventFilter(new ModalKeeper(nullptr)); }

}  // namespace jx
