#include "devsmith/ds_numeric_edit_widget.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTimer>

namespace jx::devsmith {

NumericEdit::NumericEdit(QWidget* parent) : QLineEdit(parent) {
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setFixedWidth(73);
  Show();
}

void NumericEdit::SetValue(double value) {
  model_.SetValue(value);
  Show();
}

void NumericEdit::SetDecimals(int decimals) {
  model_.SetDecimals(decimals);
  Show();
}

void NumericEdit::Show() {
  setText(QString::fromLatin1(model_.Text().c_str()));
  if (model_.SelectionLength() > 0)
    setSelection(model_.SelectionStart(), model_.SelectionLength());
  else
    setCursorPosition(model_.Caret());
}

void NumericEdit::TakeCaret() {
  if (hasSelectedText())
    model_.Select(selectionStart(), static_cast<int>(selectedText().size()));
  else
    model_.SetCaret(cursorPosition());
}

void NumericEdit::keyPressEvent(QKeyEvent* event) {
  TakeCaret();
  const std::string before = model_.Text();
  if (event->matches(QKeySequence::Copy)) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  if (event->matches(QKeySequence::Cut)) {
    const std::string cut = model_.Cut();
    if (!cut.empty()) QApplication::clipboard()->setText(QString::fromLatin1(cut.c_str()));
  } else if (event->matches(QKeySequence::Paste)) {
    model_.Paste(QApplication::clipboard()->text().toLatin1().toStdString());
  } else if (event->key() == Qt::Key_Backspace) {
    model_.KeyChar(NumericEditModel::kBackspace);
  } else if (event->key() == Qt::Key_Delete) {
    model_.KeyDelete();
  } else if (event->text().size() == 1 && event->text()[0].unicode() >= 0x20 && event->text()[0].unicode() < 0x7F) {
    model_.KeyChar(static_cast<char>(event->text()[0].unicode()));
  } else {
    // Caret movement, Tab and the like keep their usual meaning.
    QLineEdit::keyPressEvent(event);
    return;
  }
  Show();
  if (model_.Text() != before) emit ValueEdited(model_.Value());
}

void NumericEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (auto_select_) QTimer::singleShot(0, this, [this] { selectAll(); });
}

void NumericEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (!model_.InRange()) emit InvalidEntry();
}

}  // namespace jx::devsmith
