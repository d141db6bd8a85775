// A tab widget whose tabs wrap onto as many rows as its width needs, so that every page's tab
// shows however narrow the widget stands (the Debug form's pages in a side panel): no tab is
// hidden behind scroll buttons.
#pragma once

#include <QTabBar>
#include <QTabWidget>
#include <vector>

namespace jx::ide {

class RowTabBar final : public QTabBar {
 public:
  explicit RowTabBar(QWidget* parent = nullptr);

  // Where each tab stands when the bar is WIDTH wide: one rectangle per tab, an empty one for a
  // hidden tab. Rows fill from the left; a tab that does not fit starts the next row.
  std::vector<QRect> RowLayout(int width) const;
  int RowCount(int width) const;
  // The tab at POS (the bar's coordinates); -1 when there is none.
  int TabAtPoint(QPoint pos) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void tabLayoutChange() override;

 private:
  // The width the bar is laid out for: its tab widget's.
  int LayoutWidth() const;
  int RowHeight() const;
};

class RowTabWidget final : public QTabWidget {
 public:
  explicit RowTabWidget(QWidget* parent = nullptr);
  RowTabBar* RowBar() const { return bar_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  RowTabBar* bar_;
};

// The tab of BAR at POS, for a bar of rows or a plain one.
int TabIndexAt(const QTabBar* bar, QPoint pos);

}  // namespace jx::ide
