#include "devsmith/ds_numeric_edit_widget.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace jx::devsmith {

namespace {

// What an entry of a line edit's standard context menu does, as the toolkit names its icon
// ("edit-paste"), told by its name or its text ("&Paste\tCtrl+V").
QString EntryRole(const QAction& action) {
  if (action.objectName().startsWith("edit-")) return action.objectName();
  const QString text = action.text().section('\t', 0, 0).remove('&').toLower();
  if (text == "undo" || text == "redo" || text == "cut" || text == "copy" || text == "paste" || text == "delete")
    return "edit-" + text;
  return {};
}

}  // namespace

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

void NumericEdit::Changed(const std::string& before) {
  Show();
  if (model_.Text() != before) emit ValueEdited(model_.Value());
}

void NumericEdit::PasteText(const QString& text) {
  if (isReadOnly()) return;
  TakeCaret();
  const std::string before = model_.Text();
  model_.Paste(text.toLatin1().toStdString());
  Changed(before);
}

void NumericEdit::CutSelection() {
  if (isReadOnly()) return;
  TakeCaret();
  const std::string before = model_.Text();
  const std::string cut = model_.Cut();
  if (!cut.empty()) QApplication::clipboard()->setText(QString::fromLatin1(cut.c_str()));
  Changed(before);
}

void NumericEdit::DeleteSelection() {
  if (isReadOnly()) return;
  TakeCaret();
  const std::string before = model_.Text();
  // The selection goes as the Delete key takes it.
  if (model_.SelectionLength() > 0) model_.KeyDelete();
  Changed(before);
}

void NumericEdit::keyPressEvent(QKeyEvent* event) {
  TakeCaret();
  const std::string before = model_.Text();
  if (event->matches(QKeySequence::Copy)) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  // Undo and redo would bring back texts the model never held.
  if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) return;
  const bool edits = event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste) ||
                     event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete ||
                     (event->text().size() == 1 && event->text()[0].unicode() >= 0x20 && event->text()[0].unicode() < 0x7F);
  if (edits && isReadOnly()) return;
  if (event->matches(QKeySequence::Cut)) {
    CutSelection();
    return;
  }
  if (event->matches(QKeySequence::Paste)) {
    PasteText(QApplication::clipboard()->text());
    return;
  }
  if (event->key() == Qt::Key_Backspace) {
    model_.KeyChar(NumericEditModel::kBackspace);
  } else if (event->key() == Qt::Key_Delete) {
    model_.KeyDelete();
  } else if (edits) {
    model_.KeyChar(static_cast<char>(event->text()[0].unicode()));
  } else {
    // Caret movement, Tab and the like keep their usual meaning.
    QLineEdit::keyPressEvent(event);
    return;
  }
  Changed(before);
}

void NumericEdit::contextMenuEvent(QContextMenuEvent* event) {
  QPointer<QMenu> menu = createStandardContextMenu();
  // The entries that change the text take the model's road; Undo and Redo are not offered.
  for (QAction* action : menu->actions()) {
    const QString name = EntryRole(*action);
    if (name == "edit-undo" || name == "edit-redo") {
      menu->removeAction(action);
      continue;
    }
    void (NumericEdit::*road)() = nullptr;
    if (name == "edit-cut") road = &NumericEdit::CutSelection;
    else if (name == "edit-delete") road = &NumericEdit::DeleteSelection;
    if (name == "edit-paste") {
      action->disconnect();
      connect(action, &QAction::triggered, this, [this] { PasteText(QApplication::clipboard()->text()); });
    } else if (road) {
      action->disconnect();
      connect(action, &QAction::triggered, this, road);
    }
  }
  // The separator left over at the top once Undo and Redo are gone.
  if (!menu->actions().isEmpty() && menu->actions().first()->isSeparator()) menu->removeAction(menu->actions().first());
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void NumericEdit::mousePressEvent(QMouseEvent* event) {
  // The middle button pastes the selection where it is released; its press moves nothing.
  if (event->button() == Qt::MiddleButton) {
    event->accept();
    return;
  }
  QLineEdit::mousePressEvent(event);
}

void NumericEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::MiddleButton) {
    QLineEdit::mouseReleaseEvent(event);
    return;
  }
  event->accept();
  const QClipboard* clipboard = QApplication::clipboard();
  if (!clipboard->supportsSelection() || isReadOnly()) return;
  deselect();
  setCursorPosition(cursorPositionAt(event->position().toPoint()));
  PasteText(clipboard->text(QClipboard::Selection));
}

void NumericEdit::dragEnterEvent(QDragEnterEvent* event) {
  if (isReadOnly() || !event->mimeData()->hasText()) {
    event->ignore();
    return;
  }
  // A drop copies the text in: whoever dragged it keeps it.
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void NumericEdit::dragMoveEvent(QDragMoveEvent* event) {
  if (isReadOnly() || !event->mimeData()->hasText()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void NumericEdit::dropEvent(QDropEvent* event) {
  if (isReadOnly() || !event->mimeData()->hasText()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  deselect();
  setCursorPosition(cursorPositionAt(event->position().toPoint()));
  setFocus(Qt::MouseFocusReason);
  PasteText(event->mimeData()->text());
}

void NumericEdit::inputMethodEvent(QInputMethodEvent* event) {
  // The text an input method commits is typed, one character at a time; a text it is still
  // composing is not put into the field.
  event->accept();
  if (!event->commitString().isEmpty()) PasteText(event->commitString());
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
