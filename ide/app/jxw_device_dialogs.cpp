/*
 * Shows, for a chosen device, its fuse or interrupt keywords with their descriptions in a
 * read-only memo. The dialog's constructor fills a combo box with device names and then calls
 * TargetChange, which also runs on each later change of the combo's index. TargetChange looks up
 * the device record, loads the descriptions, builds the lines and aligns them before showing them.
 * The combo box paints its names one character at a time, so that each can have its own colour and
 * weight, and its popup list uses the same routine through a delegate.
 */
#include "ide/app/jxw_device_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "devicedb/jx_devdb.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::ide {

namespace {

// Red is in the low byte: 0xF0FBFF gives red 255, green 251, blue 240.
QColor FromBgr(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The list's items, drawn as the combo box draws its current item.
class DeviceItemDelegate final : public QStyledItemDelegate {
 public:
  // The combo is also the delegate's QObject parent, so it deletes the delegate and combo_ stays
  // valid for the delegate's life.
  explicit DeviceItemDelegate(DeviceComboBox* combo) : QStyledItemDelegate(combo), combo_(combo) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    combo_->DrawName(*painter, option.rect, index.data().toString(), option.state & QStyle::State_Selected);
  }

 private:
  DeviceComboBox* combo_;
};

// The lines give short keywords more TABs than long ones so that, in the font they were made
// for, the descriptions line up. In the memo's font a keyword can pass a stop and push its
// description one stop further, so each line's TABs become one and the single stop stands past
// the widest keyword.
qreal AlignLines(QStringList& lines, const QFontMetricsF& metrics) {
  // Rewrites the lines in place and returns the tab stop in pixels. Only the first run of TABs in
  // a line is collapsed, so "AB\t\t\ttext" becomes "AB\ttext"; a line with no TAB is left alone
  // and doesn't count towards the width.
  qreal widest = 0;
  for (QString& line : lines) {
    const qsizetype tab = line.indexOf('\t');
    if (tab < 0) continue;
    qsizetype end = tab;
    while (end < line.size() && line[end] == '\t') ++end;
    line.replace(tab, end - tab, QStringLiteral("\t"));
    widest = std::max(widest, metrics.horizontalAdvance(line.left(tab)));
  }
  // Two average characters of gap keep the widest keyword off its description.
  return std::ceil(widest + 2 * metrics.averageCharWidth());
}

}  // namespace

// Cream, under the part names' own colours.
DeviceComboBox::DeviceComboBox(QWidget* parent) : QComboBox(parent), highlight_(FromBgr(0xF0FBFF)) {
  setItemDelegate(new DeviceItemDelegate(this));
  setMinimumContentsLength(14);
}

void DeviceComboBox::DrawName(QPainter& painter, const QRect& rect, const QString& name, bool selected) const {
  painter.save();
  painter.fillRect(rect, selected ? highlight_ : QColor(Qt::white));
  // Latin-1 gives one byte per character, so the index i serves both the text and its attributes.
  const std::string text = name.toLatin1().toStdString();
  const std::vector<CharAttributes> attributes = DeviceLineAttributes(text);
  int x = rect.left() + 2;
  for (size_t i = 0; i < text.size(); ++i) {
    QFont f = font();
    f.setBold(attributes[i].bold);
    painter.setFont(f);
    painter.setPen(FromBgr(attributes[i].colour));
    const QString ch(QChar::fromLatin1(text[i]));
    painter.drawText(QRect(x, rect.top(), rect.right() - x, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, ch);
    // Measured with this character's own font, since bold and plain widths can differ.
    x += QFontMetrics(f).horizontalAdvance(ch);
  }
  painter.restore();
}

void DeviceComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  option.currentText.clear();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  // The style draws the frame and arrow, and the name goes only into the edit field.
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  DrawName(painter, field, currentText(), false);
}

DeviceReviewDialog::DeviceReviewDialog(ReviewKind kind, std::string db, std::string descriptions, uint8_t families,
                                       uint16_t processor_id, UiService& ui, QWidget* parent)
    : QDialog(parent), kind_(kind), db_(std::move(db)), descriptions_file_(std::move(descriptions)), ui_(ui) {
  const bool fuses = kind_ == ReviewKind::kFuses;
  setWindowTitle(fuses ? "Fuse Review" : "Interrupt Review");
  setObjectName(fuses ? "fjxwfuse" : "fjxwints");
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Device:", this));
  target_ = new DeviceComboBox(this);
  target_->setObjectName("target");
  row->addWidget(target_);
  row->addStretch();
  layout->addLayout(row);
  layout->addWidget(new QLabel(fuses ? "Valid  #FUSE keywords:" : "Valid  #INT_ keywords:", this));
  memo_ = new QPlainTextEdit(this);
  memo_->setReadOnly(true);
  memo_->setMinimumSize(460, 360);
  layout->addWidget(memo_);

  ReadDeviceNameTable(db_, name_table_);
  DeviceNameList list = FillDeviceNameList(db_, families, processor_id);
  for (const std::string& n : list.names) target_->addItem(QString::fromLatin1(n.c_str()));
  // Set before the connect below, so filling the combo doesn't run TargetChange; the explicit call
  // at the end does it once.
  target_->setCurrentIndex(list.names.empty() ? -1 : list.selected);
  connect(target_, &QComboBox::currentIndexChanged, this, [this](int) { TargetChange(); });
  TargetChange();
}

void DeviceReviewDialog::TargetChange() {
  if (target_->currentIndex() < 0 && target_->count() > 1) {
    target_->setCurrentIndex(1);  // runs this again
    return;
  }
  // Cleared before the lookups, so an early return leaves an empty memo and not the previous
  // device's lines.
  memo_->clear();
  if (target_->currentIndex() < 0) return;
  DeviceDb devices(db_);
  TDeviceRecord rec;
  try {
    // An unknown device leaves the memo empty without a message; only a database error is
    // reported.
    if (!devices.FindDevice(target_->currentText().toLatin1().toStdString(), rec)) return;
  } catch (const DeviceDbError& e) {
    ShowError(ui_, e.what());
    return;
  }
  DescriptionTable descriptions;
  if (!descriptions.Load(descriptions_file_)) {
    ShowError(ui_, "Can not read " + descriptions_file_);
    return;
  }
  const std::vector<std::string> lines = kind_ == ReviewKind::kFuses ? FuseReviewLines(rec, name_table_, descriptions)
                                                                     : InterruptReviewLines(rec, descriptions);
  QStringList text;
  for (const std::string& l : lines) text << QString::fromLatin1(l.c_str());
  // Must come before the join, because AlignLines also changes the text.
  memo_->setTabStopDistance(AlignLines(text, QFontMetricsF(memo_->font())));
  memo_->setPlainText(text.join('\n'));
}

}  // namespace jx::ide
