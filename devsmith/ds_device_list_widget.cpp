/*
 * Draws device names one character at a time, because a single name mixes two fonts and two
 * colours. The delegate gets the group and the style of each character from the name-colour rules,
 * and the colours from DeviceListBox. The painting and the size hint must agree on margins and
 * fonts, or names are cut off.
 */
#include "devsmith/ds_device_list_widget.h"

#include <string>

#include <QPainter>
#include <QStyledItemDelegate>

#include "devsmith/ds_name_colours.h"

namespace jx::devsmith {

namespace {

// Draws a name character by character, as the name-colour rules say.
class NameDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, selected ? DeviceListBox::HighlightColour() : option.palette.base().color());
    if (option.state & QStyle::State_HasFocus) {
      painter->setPen(QPen(option.palette.highlight().color(), 1, Qt::DotLine));
      painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    // Latin-1 gives one byte per character, so each style entry stands for one drawn character.
    const std::string name = index.data().toString().toLatin1().toStdString();
    const QColor colour = DeviceListBox::GroupColour(NameGroup(name));
    QFont plain = option.font;
    QFont bold = option.font;
    bold.setBold(true);
    int x = option.rect.left() + 3;
    // Centres the text: in a row 20 high with ascent 12 and descent 4 the baseline is 14 below the
    // top.
    const int baseline = option.rect.top() + (option.rect.height() + QFontMetrics(plain).ascent() -
                                              QFontMetrics(plain).descent()) / 2;
    for (const NameCharStyle& s : NameCharStyles(name)) {
      painter->setFont(s.bold_black ? bold : plain);
      painter->setPen(s.bold_black ? QColor(Qt::black) : colour);
      const QString ch = QString(QLatin1Char(s.ch));
      painter->drawText(x, baseline, ch);
      // Each step uses the width in the font just drawn, since bold and plain widths can differ.
      x += QFontMetrics(s.bold_black ? bold : plain).horizontalAdvance(ch);
    }
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QFont bold = option.font;
    bold.setBold(true);
    const QFontMetrics m(bold);
    // Measured as if the whole name were bold, which leaves room for any mix; the 6 covers the 3
    // pixels paint leaves at the left and as many at the right.
    return QSize(m.horizontalAdvance(index.data().toString()) + 6, m.height() + 2);
  }
};

}  // namespace

DeviceListBox::DeviceListBox(QWidget* parent) : QListWidget(parent) {
  // The view does not take ownership of a delegate, so the list box is made its parent.
  setItemDelegate(new NameDelegate(this));
  setUniformItemSizes(false);
}

QColor DeviceListBox::GroupColour(int group) {
  switch (group) {
    case 0: return QColor(0, 128, 0);    // PIC12: green
    case 1: return QColor(128, 0, 128);  // PIC14: purple
    case 2: return QColor(0, 0, 192);    // PIC16: blue
    case 3: return QColor(160, 0, 0);    // PIC18: dark red
    default: return QColor(96, 96, 96);  // others: grey
  }
}

}  // namespace jx::devsmith
