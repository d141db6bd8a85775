/*
 * Places tabs in wrapped rows, and paints and hit-tests them from those rectangles instead of the
 * one-row geometry of QTabBar. RowLayout is the common source: painting, clicks and the row count
 * behind the size hint all go through it, and nothing is cached between calls. Size hints lay out
 * for the parent's width, painting and clicks for the bar's own. A change of tabs or a resize of
 * the tab widget asks for a new height.
 */
#include "ide/docking/jxw_row_tabs.h"

#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <algorithm>

namespace jx::ide {

RowTabBar::RowTabBar(QWidget* parent) : QTabBar(parent) {
  setDrawBase(false);
  setUsesScrollButtons(false);
  setElideMode(Qt::ElideNone);
  setExpanding(false);
  // A new current tab can move whole rows, so the full bar is repainted, not just the two tabs
  // concerned.
  connect(this, &QTabBar::currentChanged, this, [this] { update(); });
}

int RowTabBar::RowHeight() const {
  int height = 0;
  for (int i = 0; i < count(); ++i) height = std::max(height, tabSizeHint(i).height());
  // The font's height is a floor, so an empty bar still has a row and RowCount never divides by
  // zero.
  return std::max(height, fontMetrics().height() + 8);
}

int RowTabBar::LayoutWidth() const {
  // The tab widget gives its tab bar its whole width.
  const QWidget* tabs = parentWidget();
  return std::max(1, tabs ? tabs->width() : width());
}

std::vector<QRect> RowTabBar::RowLayout(int width) const {
  std::vector<QRect> rects(static_cast<size_t>(count()));
  // -1 marks a hidden tab; the second pass skips it and its rectangle stays empty.
  std::vector<int> row_of(static_cast<size_t>(count()), -1);
  const int height = RowHeight();
  int x = 0, row = 0;
  for (int i = 0; i < count(); ++i) {
    if (!isTabVisible(i)) continue;
    // A tab wider than the bar is cut to the bar's width and fills a row alone.
    const int w = std::min(tabSizeHint(i).width(), std::max(1, width));
    // Testing x > 0 keeps a row's first tab from wrapping and leaving an empty row. With width 100
    // and tabs of 40, 50 and 30, the third would end at 120, so it starts row 1.
    if (x > 0 && x + w > width) {
      x = 0;
      ++row;
    }
    rects[static_cast<size_t>(i)] = QRect(x, 0, w, height);
    row_of[static_cast<size_t>(i)] = row;
    x += w;
  }
  // The row of the active tab stands next to the pages, as a card index would: the other rows
  // keep their order above it.
  const int rows = row + 1;
  const int active = currentIndex() >= 0 && currentIndex() < count() ? row_of[static_cast<size_t>(currentIndex())] : -1;
  for (size_t i = 0; i < rects.size(); ++i) {
    const int r = row_of[i];
    if (r < 0) continue;
    // Rows below the active one move up by one to fill its place. With three rows and row 0
    // active, 0 goes to 2, 1 to 0 and 2 to 1.
    const int shown = active < 0 ? r : r == active ? rows - 1 : r > active ? r - 1 : r;
    rects[i].moveTop(shown * height);
  }
  return rects;
}

int RowTabBar::RowCount(int width) const {
  int rows = 1;
  const int height = RowHeight();
  for (const QRect& r : RowLayout(width))
    if (!r.isEmpty()) rows = std::max(rows, r.top() / height + 1);
  return rows;
}

int RowTabBar::TabAtPoint(QPoint pos) const {
  const std::vector<QRect> rects = RowLayout(width());
  for (size_t i = 0; i < rects.size(); ++i)
    if (rects[i].contains(pos)) return static_cast<int>(i);
  return -1;
}

QSize RowTabBar::sizeHint() const {
  const int width = LayoutWidth();
  return QSize(width, RowCount(width) * RowHeight());
}

QSize RowTabBar::minimumSizeHint() const {
  int widest = 0;
  for (int i = 0; i < count(); ++i)
    if (isTabVisible(i)) widest = std::max(widest, tabSizeHint(i).width());
  // The width may shrink to the widest visible tab, but the height stays that of all rows at the
  // present width.
  return QSize(std::min(widest, LayoutWidth()), sizeHint().height());
}

void RowTabBar::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  const std::vector<QRect> rects = RowLayout(width());
  const int selected = currentIndex();
  // The selected tab is drawn last, over its neighbours' edges.
  for (bool selected_pass : {false, true}) {
    for (int i = 0; i < count(); ++i) {
      const QRect& r = rects[static_cast<size_t>(i)];
      if (r.isEmpty() || (i == selected) != selected_pass) continue;
      QStyleOptionTab option;
      initStyleOption(&option, i);
      // initStyleOption fills in the base class's rectangle, which knows nothing of the rows.
      option.rect = r;
      auto same_row = [&](int j) { return j >= 0 && j < count() && !rects[static_cast<size_t>(j)].isEmpty() &&
                                          rects[static_cast<size_t>(j)].top() == r.top(); };
      // Hidden neighbours are stepped over, so a tab beside one is not taken for the end of its
      // row.
      int before = i - 1, after = i + 1;
      while (before >= 0 && rects[static_cast<size_t>(before)].isEmpty()) --before;
      while (after < count() && rects[static_cast<size_t>(after)].isEmpty()) ++after;
      const bool first = !same_row(before), last = !same_row(after);
      option.position = first && last ? QStyleOptionTab::OnlyOneTab
                        : first       ? QStyleOptionTab::Beginning
                        : last        ? QStyleOptionTab::End
                                      : QStyleOptionTab::Middle;
      painter.drawControl(QStyle::CE_TabBarTab, option);
    }
  }
}

// The base handler is not called, since it would look the tab up in its own geometry. A press
// beside the tabs selects nothing.
void RowTabBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const int index = TabAtPoint(event->position().toPoint());
    if (index >= 0) setCurrentIndex(index);
  }
  event->accept();
}

// The tabs do not move: a tab pulled off the bar takes its window out (the form's business).
void RowTabBar::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void RowTabBar::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void RowTabBar::tabLayoutChange() {
  updateGeometry();
  update();
}

RowTabWidget::RowTabWidget(QWidget* parent) : QTabWidget(parent), bar_(new RowTabBar(this)) { setTabBar(bar_); }

// The widget already has its new width here, so the base handler lays out with a fresh size hint.
void RowTabWidget::resizeEvent(QResizeEvent* event) {
  // The rows follow the width: the bar's height is asked for again.
  bar_->updateGeometry();
  QTabWidget::resizeEvent(event);
}

int TabIndexAt(const QTabBar* bar, QPoint pos) {
  // QTabBar::tabAt is not virtual, so the bar's type is tested here. A null bar fails the cast and
  // gives -1.
  if (auto* rows = dynamic_cast<const RowTabBar*>(bar)) return rows->TabAtPoint(pos);
  return bar ? bar->tabAt(pos) : -1;
}

}  // namespace jx::ide
