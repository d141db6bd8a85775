#include "common/ui_qt/jx_qt_windows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace jx {

namespace {

// The X11 window types the toolkit's X11 side takes from this window property, in its own
// numbering; the types it adds for the window's flags (here: the dialog type) follow them.
constexpr const char* kWindowTypesProperty = "_q_xcb_wm_window_type";
constexpr int kToolbarWindowType = 0x08;

class ModalKeeper final : public QObject {
 public:
  explicit ModalKeeper(QWidget& main) : QObject(&main), main_(&main) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A window's show event comes before the window manager is asked to map it.
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!w->isWindow() || w == main_ || w->parentWidget() || w->windowModality() == Qt::NonModal) return false;
    QWindow* window = w->windowHandle();
    if (!window || window->transientParent()) return false;
    QWidget* over = main_ && main_->isVisible() ? main_.data() : QApplication::activeWindow();
    if (!over || over == w || !over->isVisible()) return false;
    if (QWindow* parent = over->window()->windowHandle()) window->setTransientParent(parent);
    return false;
  }

 private:
  QPointer<QWidget> main_;
};

}  // namespace

void MakeFixedDialog(QDialog& dialog, TitleButtons buttons) {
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

void KeepModalDialogsWith(QWidget& main) { qApp->installEventFilter(new ModalKeeper(main)); }

}  // namespace jx
