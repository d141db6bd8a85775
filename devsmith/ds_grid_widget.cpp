/*
 * Shows the inspector grid as a two-column tree, captions on the left and an editor widget for
 * each item on the right. Rebuild makes the rows and editors from the grid's items, and has to run
 * again after those are replaced, because editors_ and the signal handlers go by item index. Boxes
 * and choices write to the grid at once; a line edit does so when its editing is finished, or when
 * CommitEdits collects what is still pending. Accepted changes are announced through ValueChanged.
 */
#include "devsmith/ds_grid_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>

#include <algorithm>

namespace jx::devsmith {

InspectorGridWidget::InspectorGridWidget(InspectorGrid& grid, DevsmithUi& ui, QWidget* parent)
    : QTreeWidget(parent), grid_(grid), ui_(ui) {
  setColumnCount(2);
  setHeaderHidden(true);
  setRootIsDecorated(true);
  setIndentation(12);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  setUniformRowHeights(true);
}

void InspectorGridWidget::SetColumnWidths(int caption, int value) {
  setColumnWidth(0, caption);
  setColumnWidth(1, value);
}

void InspectorGridWidget::Rebuild() {
  clear();
  // clear() has dropped the old rows and their editors, so the old pointers must go too. Category
  // rows keep a null entry.
  editors_.assign(grid_.Items().size(), nullptr);
  std::vector<QTreeWidgetItem*> rows(grid_.Items().size(), nullptr);
  for (size_t i = 0; i < grid_.Items().size(); ++i) {
    const GridItem& item = grid_.Items()[i];
    // A category comes before its items in the grid, so its row already exists when an item asks
    // for it.
    QTreeWidgetItem* row = item.category >= 0 && rows[item.category] ? new QTreeWidgetItem(rows[item.category])
                                                                      : new QTreeWidgetItem(this);
    rows[i] = row;
    row->setText(0, QString::fromLatin1(item.caption.c_str()));
    const int index = static_cast<int>(i);
    switch (item.kind) {
      case GridItemKind::kCategory: {
        QFont bold = font();
        bold.setBold(true);
        row->setFont(0, bold);
        row->setFirstColumnSpanned(true);
        row->setExpanded(true);
        break;
      }
      case GridItemKind::kInteger:
      case GridItemKind::kText: {
        auto* edit = new QLineEdit(QString::fromLatin1(grid_.ValueText(index).c_str()));
        edit->setFrame(false);
        // No length limit of the edit's own, which would cut a pasted text without a word: the
        // grid refuses a text longer than the item takes, with a message.
        connect(edit, &QLineEdit::editingFinished, this, [this, index, edit] { Commit(index, edit); });
        editors_[i] = edit;
        break;
      }
      case GridItemKind::kChoice: {
        auto* box = new QComboBox;
        for (const std::string& c : item.choices) box->addItem(QString::fromLatin1(c.c_str()));
        // Set before the signal is connected, so that filling the box does not announce a change;
        // the check box below follows the same order.
        box->setCurrentIndex(static_cast<int>(item.value));
        box->setMaxVisibleItems(20);
        connect(box, &QComboBox::currentIndexChanged, this, [this, index](int choice) {
          if (grid_.SetChoice(index, choice)) emit ValueChanged(index);
        });
        editors_[i] = box;
        break;
      }
      case GridItemKind::kBoolean: {
        auto* check = new QCheckBox;
        check->setChecked(item.value != 0);
        connect(check, &QCheckBox::toggled, this, [this, index](bool on) {
          if (grid_.SetBoolean(index, on)) emit ValueChanged(index);
        });
        editors_[i] = check;
        break;
      }
    }
  }
  // Item widgets need their rows in the tree first.
  for (size_t i = 0; i < rows.size(); ++i)
    if (editors_[i]) setItemWidget(rows[i], 1, editors_[i]);
  // Done once more at the end, when the categories have their children.
  expandAll();
  FitCaptions();
}

int InspectorGridWidget::CaptionWidth() const {
  // Category rows span both columns. Each level of the tree is indented, the top level too
  // when its rows have branch marks; the item draws its text inside a margin on both sides.
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  int widest = 0;
  for (const GridItem& item : grid_.Items()) {
    if (item.kind == GridItemKind::kCategory) continue;
    // With branch marks shown, an item in a category sits at level 2: at an indentation of 12 its
    // caption starts 24 pixels in.
    const int level = (item.category >= 0 ? 1 : 0) + (rootIsDecorated() ? 1 : 0);
    widest = std::max(widest, level * indentation() +
                                  fontMetrics().horizontalAdvance(QString::fromLatin1(item.caption.c_str())));
  }
  return widest + 2 * margin + 2;
}

void InspectorGridWidget::FitCaptions() {
  const int needed = CaptionWidth();
  const int grow = needed - columnWidth(0);
  // The column never shrinks, so a wider setting made earlier is kept.
  if (grow <= 0) return;
  setColumnWidth(0, needed);
  // A grid of fixed width grows with its caption column, so the values keep their room.
  if (minimumWidth() == maximumWidth()) setFixedWidth(width() + grow);
}

bool InspectorGridWidget::Commit(int item, QLineEdit* edit) {
  const std::string typed = edit->text().toLatin1().toStdString();
  // Unchanged text is passed over without a signal or message. committing_ stops a second round: a
  // message box takes the focus from the edit, which makes it emit editingFinished again while the
  // first call is still running.
  if (committing_ || typed == grid_.ValueText(item)) return true;
  committing_ = true;
  std::string error, clamped;
  const bool ok = grid_.SetValueText(item, typed, &error, &clamped);
  // Shows what the grid now holds: the number as stored, the end of the range after clamping, or
  // the old value after a refusal.
  edit->setText(QString::fromLatin1(grid_.ValueText(item).c_str()));
  if (ok) emit ValueChanged(item);
  if (!ok) ui_.Show(error, BoxIcon::kWarning);
  else if (!clamped.empty()) ui_.Show(clamped, BoxIcon::kWarning);
  committing_ = false;
  return ok;
}

bool InspectorGridWidget::CommitEdits() {
  bool ok = true;
  for (size_t i = 0; i < editors_.size(); ++i)
    if (auto* edit = qobject_cast<QLineEdit*>(editors_[i])) ok = Commit(static_cast<int>(i), edit) && ok;
  return ok;
}

QWidget* InspectorGridWidget::Editor(const std::string& caption) const {
  const int i = grid_.Find(caption);
  // Null for an unknown caption, and the index check covers items added since the last Rebuild.
  return i >= 0 && i < static_cast<int>(editors_.size()) ? editors_[i] : nullptr;
}

InspectorGridWidget::~InspectorGridWidget() {
  // The edits are children and are destroyed by the base class, after this class's own members are
  // gone. One that loses the focus then could still emit editingFinished and run Commit on them,
  // so the connections are cut first.
  for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->disconnect(this);
}

}  // namespace jx::devsmith
