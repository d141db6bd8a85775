/*
 * Builds a question box whose button choice comes back as the dialog result, while its tick box is
 * read separately. The constructor lays out and wires the widgets; SetMessage then sets caption,
 * text and tick for one question.
 */
#include "common/verification_qt/jx_warning_dialog.h"

#include <utility>

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace jx {

WarningDialog::WarningDialog(QWidget* parent, std::function<bool()> confirm_uncheck)
    : QDialog(parent), confirm_uncheck_(std::move(confirm_uncheck)) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  memo_ = new QPlainTextEdit(this);
  memo_->setReadOnly(true);
  memo_->setFrameShape(QFrame::NoFrame);
  memo_->setBackgroundRole(QPalette::Button);
  layout->addWidget(memo_);
  show_ = new QCheckBox("Show Warnings", this);
  show_->setChecked(true);
  layout->addWidget(show_);
  auto* buttons = new QHBoxLayout;
  auto* go_on = new QPushButton("Continue", this);
  go_on->setDefault(true);
  auto* stop = new QPushButton("Stop", this);
  buttons->addStretch();
  buttons->addWidget(go_on);
  buttons->addWidget(stop);
  layout->addLayout(buttons);
  connect(go_on, &QPushButton::clicked, this, &QDialog::accept);
  connect(stop, &QPushButton::clicked, this, &QDialog::reject);
  // The handler runs after the box has changed, so a refused clearing is undone by ticking it
  // again; without a callback the clearing stands.
  connect(show_, &QCheckBox::toggled, this, [this](bool on) {
    if (!on && confirm_uncheck_ && !confirm_uncheck_()) {
      const QSignalBlocker block(show_);
      show_->setChecked(true);
    }
  });
  resize(420, 220);
}

void WarningDialog::SetMessage(const std::string& caption, const std::string& text, bool show_warnings) {
  setWindowTitle(QString::fromLatin1(caption.data(), static_cast<qsizetype>(caption.size())));
  QString body = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  // CRLF pairs go first, or each would become two line breaks.
  body.replace("\r\n", "\n").replace('\r', '\n');
  memo_->setPlainText(body);
  // Blocked so that clearing the box from here does not ask the callback.
  const QSignalBlocker block(show_);
  show_->setChecked(show_warnings);
}

}  // namespace jx
