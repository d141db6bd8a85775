/*
 * Gives dockable windows a caption bar that is painted and dragged here instead of by Qt. A left
 * press on the bar is remembered, a move past the drag distance starts a drag in the docking
 * library, later moves are passed on, and the release ends it. A press and release on the close
 * square closes the window instead. DockForm owns the bar, reports an accepted close to the
 * library and runs a callback when shown; several of its docking hooks just return false or 0 for
 * a subclass to override.
 */
#include "ide/docking/jxw_dock_form.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QTabWidget>

#include "ide/docking/jxw_dock_hosts.h"
#include "ide/docking/jxw_docking_lib.h"
#include "ide/shell/jxw_dock_layout.h"

namespace jx::ide {

namespace {

// The thickness of a caption bar: at least 12 pixels, and enough for the caption's font.
constexpr int kCaptionSize = 12;

// Packs a colour as 0xRRGGBB without its alpha, and FromRgb unpacks it: red 255, green 128, blue 0
// is 0xFF8000.
uint32_t Rgb(const QColor& c) { return static_cast<uint32_t>(c.rgb() & 0xFFFFFF); }
QColor FromRgb(uint32_t v) { return QColor(static_cast<int>(v >> 16) & 0xFF, static_cast<int>(v >> 8) & 0xFF, static_cast<int>(v & 0xFF)); }

}  // namespace

DockCaptionBar::DockCaptionBar(QDockWidget* dock, DockingLib* lib) : QWidget(dock), dock_(dock), lib_(lib) {
  setObjectName("caption");
  // Qt does not clear the background of an opaque widget, so paintEvent has to cover the whole
  // bar, which its strips do.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// A font 8 pixels high gives 12, as 8 + 2 is below the minimum; one of 16 gives 18.
int DockCaptionBar::Thickness() const { return std::max(kCaptionSize, fontMetrics().height() + 2); }

bool DockCaptionBar::Vertical() const { return dock_->features() & QDockWidget::DockWidgetVerticalTitleBar; }

QSize DockCaptionBar::sizeHint() const { return Vertical() ? QSize(Thickness(), 60) : QSize(60, Thickness()); }

QSize DockCaptionBar::minimumSizeHint() const { return sizeHint(); }

QRect DockCaptionBar::CloseRect() const {
  const int t = Thickness(), side = t - 2;
  if (Vertical()) return QRect(1, 1, side, side);
  // With a width of 200 and a thickness of 18 the square covers x 183 to 198, which leaves one
  // pixel free at the right edge.
  return QRect(width() - t + 1, 1, side, side);
}

void DockCaptionBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette pal = palette();
  // The active-caption colours: a gradient from the highlight to a lighter shade of it.
  const uint32_t start = Rgb(pal.color(QPalette::Active, QPalette::Highlight));
  const uint32_t finish = Rgb(pal.color(QPalette::Active, QPalette::Highlight).lighter(170));
  const QRect r = rect();
  const int t = Thickness();
  if (!Vertical()) {
    const int span = std::max(1, r.width());
    // The strips are two pixels wide and the last is cut at the edge: a width of 5 gives strips of
    // 2, 2 and 1 at positions 1, 3 and 5.
    for (int x = r.left(); x <= r.right(); x += 2)
      p.fillRect(QRect(x, 0, std::min(2, r.right() - x + 1), t), FromRgb(CaptionStripColour(start, finish, x - r.left() + 1, span)));
    p.setPen(pal.color(QPalette::Active, QPalette::HighlightedText));
    p.drawText(QRect(3, 0, r.width() - t - 4, t), Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(dock_->windowTitle(), Qt::ElideRight, r.width() - t - 4));
  } else {
    const int span = std::max(1, r.height());
    // Goes from the bottom up, so the gradient begins where the turned text begins. A height of 5
    // fills rows 3 and 4, then 1 and 2, then row 0 alone.
    for (int y = r.bottom() + 1; y > r.top(); y -= 2) {
      const int top = std::max(r.top(), y - 2);
      p.fillRect(QRect(0, top, t, y - top), FromRgb(CaptionStripColour(start, finish, r.bottom() + 1 - y + 1, span)));
    }
    p.save();
    // With the origin at the bottom left and a quarter turn anticlockwise, x runs up the bar and y
    // to the right, so the text can be laid out as on a horizontal bar.
    p.translate(0, r.bottom());
    p.rotate(-90);
    p.setPen(pal.color(QPalette::Active, QPalette::HighlightedText));
    p.drawText(QRect(2, 0, r.height() - t - 4, t), Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(dock_->windowTitle(), Qt::ElideRight, r.height() - t - 4));
    p.restore();
  }
  // The close button: the style's caption close glyph.
  QStyleOptionButton opt;
  opt.initFrom(this);
  opt.rect = CloseRect();
  QIcon close = style()->standardIcon(QStyle::SP_TitleBarCloseButton, &opt, this);
  p.fillRect(CloseRect(), pal.color(QPalette::Button));
  close.paint(&p, CloseRect());
}

void DockCaptionBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (CloseRect().contains(event->position().toPoint())) {
    // Leaves pressed_ unset, so a move that starts on the close square never becomes a drag.
    close_pressed_ = true;
    return;
  }
  pressed_ = true;
  dragging_ = false;
  press_ = event->globalPosition().toPoint();
}

void DockCaptionBar::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return;
  const QPoint g = event->globalPosition().toPoint();
  if (!dragging_ && (g - press_).manhattanLength() >= QApplication::startDragDistance()) {
    dragging_ = true;
    // The drag begins at the point of the press; the same event then goes on to DragTo, so the
    // distance already moved is not lost.
    lib_->BeginDrag(dock_, press_);
  }
  if (dragging_) lib_->DragTo(g);
}

void DockCaptionBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (close_pressed_) {
    close_pressed_ = false;
    // Released outside the square, the press is dropped and the window stays open.
    if (CloseRect().contains(event->position().toPoint())) dock_->close();
    return;
  }
  const bool was_dragging = dragging_;
  // The state is reset before EndDrag, so events that arrive while the library docks the form find
  // the bar at rest.
  pressed_ = dragging_ = false;
  if (was_dragging) lib_->EndDrag(event->globalPosition().toPoint());
}

// Passed on, a double-click would reach QDockWidget, which toggles floating on it; the default
// handler would also count it as a press.
void DockCaptionBar::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

DockForm::DockForm(const QString& caption, DockingLib* lib, QWidget* parent) : QDockWidget(caption, parent), docking_lib(lib) {
  // The caption bar does the dragging; Qt's own dragging into its dock areas would bypass the
  // drop rules.
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetFloatable);
  setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
  caption_ = new DockCaptionBar(this, lib);
  // An empty widget stands in for a hidden caption, because with no title bar widget set Qt would
  // show its own bar.
  no_caption_ = new QWidget(this);
  no_caption_->hide();
  setTitleBarWidget(caption_);
}

void DockForm::SetCaptionShown(bool shown) {
  QWidget* want = shown ? static_cast<QWidget*>(caption_) : no_caption_;
  if (titleBarWidget() == want) return;
  // Qt deletes nothing it is given back: each bar is taken out before the other goes in.
  QWidget* old = titleBarWidget();
  setTitleBarWidget(want);
  want->show();
  if (old) old->hide();
}

bool DockForm::RefuseDock(QDockWidget*) { return false; }

bool DockForm::ShowInPageControl() {
  if (TabDockHost* host = docking_lib ? docking_lib->TabHostOf(this) : nullptr) {
    show();
    host->ShowClient(this);
    return true;
  }
  // A tab widget keeps its pages in a stacked widget of its own.
  auto* stack = qobject_cast<QStackedWidget*>(parentWidget());
  auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
  if (!tabs) return false;
  show();
  tabs->setCurrentWidget(this);
  return true;
}

int DockForm::CustomSiteTag() const { return 0; }

bool DockForm::LoadCustomDock(int, int, int, int, int, bool) { return false; }

bool DockForm::DefaultDock(QDockWidget*) { return false; }

void DockForm::closeEvent(QCloseEvent* event) {
  QDockWidget::closeEvent(event);
  // A close that was refused leaves the form where it is, so the library must not hear of it.
  if (!event->isAccepted()) return;
  if (docking_lib) docking_lib->FormClosed(this);
}

void DockForm::showEvent(QShowEvent* event) {
  QDockWidget::showEvent(event);
  // Runs at each show event, which also comes when the form's tab becomes the active one again.
  if (on_dock_form_show) on_dock_form_show(this);
}

}  // namespace jx::ide
