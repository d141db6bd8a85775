/*
 * Builds the small dialogs in code and wires their buttons. The comments dialog is made on first
 * use and then shown again with its text, centred anew each time by ShowCommentsDialog. The About
 * dialog is filled once from the contents it is given, and its accessors read the text back from
 * the labels. The support dialog leaves making and opening the mail URL to two callbacks and
 * deletes itself when it closes.
 */
#include "ide/app/jxw_dialogs.h"

#include <utility>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "common/ui_qt/jx_qt_windows.h"

namespace jx::ide {

CommentsDialog::CommentsDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Comments");
  // A fixed dialog: a title bar without buttons to minimise or maximise it, a size the window
  // manager does not change.
  jx::MakeFixedDialog(*this);
  auto* layout = new QVBoxLayout(this);
  // Ties the dialog's size to the layout's size hint, so the minimum size of the text field
  // decides how large it is.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  text_ = new QPlainTextEdit(this);
  text_->setMinimumSize(329, 177);
  layout->addWidget(text_);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton("OK", this);
  auto* cancel = new QPushButton("Cancel", this);
  auto* clear = new QPushButton("Clear", this);
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(clear);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Clear leaves the dialog open. Cancel only sets the result and does not bring back the earlier
  // text.
  connect(clear, &QPushButton::clicked, text_, &QPlainTextEdit::clear);
}

// FORM must be null before the first call. The dialog belongs to the parent of that call and is
// destroyed with it; a later PARENT only serves for the centring.
int ShowCommentsDialog(CommentsDialog*& form, QWidget* parent) {
  if (!form) form = new CommentsDialog(parent);
  // Centred on the screen. Before its first showing the window manager's frame is not known
  // yet; the main window's frame stands in for it.
  form->adjustSize();
  if (const QScreen* screen = form->screen()) {
    QRect frame = form->frameGeometry();
    const QWidget* top = parent ? parent->window() : nullptr;
    // A frame equal to the geometry means that no border is known yet. A hidden main window could
    // not supply one either, so then the bare geometry is centred.
    if (frame == form->geometry() && top && top->isVisible()) {
      const QRect outer = top->frameGeometry(), inner = top->geometry();
      // Adds the main window's border widths to the edges. With an outer top of 70 and an inner
      // top of 100, the top moves by -30, which makes room for the title bar.
      frame.adjust(outer.left() - inner.left(), outer.top() - inner.top(), outer.right() - inner.right(),
                   outer.bottom() - inner.bottom());
    }
    frame.moveCenter(screen->availableGeometry().center());
    // QWidget::move places the frame's corner, not the client area's, so the corner of the
    // enlarged rectangle is the right one.
    form->move(frame.topLeft());
  }
  return form->exec();
}

AboutDialog::AboutDialog(const AboutContents& contents, QWidget* parent) : QDialog(parent) {
  setWindowTitle("About");
  auto* layout = new QVBoxLayout(this);
  // Two overlapping title labels, the purple one two pixels off, make a shadow.
  auto* title_box = new QWidget(this);
  // The box has no layout, so that the labels can overlap at fixed positions; it therefore needs
  // its height set by hand.
  title_box->setMinimumHeight(48);
  QFont big = font();
  big.setPointSize(20);
  big.setBold(true);
  // Made before the title, because later siblings are drawn on top.
  shadow_ = new QLabel(QString::fromLatin1(contents.title.c_str()), title_box);
  title_ = new QLabel(QString::fromLatin1(contents.title.c_str()), title_box);
  shadow_->setFont(big);
  title_->setFont(big);
  shadow_->setStyleSheet("color: purple;");
  shadow_->move(12, 10);
  title_->move(10, 8);
  layout->addWidget(title_box);
  layout->addWidget(new QLabel(QString::fromLatin1(contents.ide_version.c_str()), this));
  QFont line_font = font();
  line_font.setPointSize(10);
  line_font.setBold(true);
  for (const std::string& line : contents.compiler_lines) {
    auto* label = new QLabel(QString::fromLatin1(line.c_str()).replace('\t', "  "), this);
    label->setFont(line_font);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(289);
    compiler_labels_.push_back(label);
    layout->addWidget(label);
  }
  layout->addWidget(new QLabel("A C compiler tool suite for PIC microcontrollers.", this));
  auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(ok);
  // Grows with the contents: an extra height of 40 gives a minimum of 314.
  setMinimumHeight(274 + contents.extra_height);
}

QString AboutDialog::Title() const { return title_->text(); }

QStringList AboutDialog::CompilerLines() const {
  QStringList out;
  for (QLabel* l : compiler_labels_) out << l->text();
  return out;
}

SupportDialog::SupportDialog(std::function<std::string(bool)> mail_url, std::function<bool(const std::string&)> open_mail,
                             QWidget* parent)
    : QDialog(parent), mail_url_(std::move(mail_url)), open_mail_(std::move(open_mail)) {
  setWindowTitle("Technical Support Information");
  // The dialog must be created with new, since closing it deletes it.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  auto* hints = new QPlainTextEdit(QString::fromLatin1(SupportHints()), this);
  hints->setReadOnly(true);
  layout->addWidget(hints);
  tracking_ = new QCheckBox("An immediate response with tracking number is requested.", this);
  layout->addWidget(tracking_);
  auto* start = new QPushButton("Start e-mail software", this);
  layout->addWidget(start);
  connect(start, &QPushButton::clicked, this, &SupportDialog::StartMail);
}

void SupportDialog::StartMail() {
  // The check box is read at the click, so the URL follows the final choice. Both callbacks must
  // be set, as calling an empty std::function throws.
  open_mail_(mail_url_(tracking_->isChecked()));
  close();
}

}  // namespace jx::ide
