// The numeric edit field on screen: a line edit whose keys, cut and paste go through the
// NumericEditModel, so the text keeps its fixed format. Every way text enters the field takes
// that road: typed keys and Ctrl+V, the context menu's Cut, Paste and Delete, a middle-click
// paste of the selection, a text dropped on it and an input method's text; the menu's Undo and
// Redo (which would bring back a text the model never held) are not offered.
#pragma once

#include <QLineEdit>

#include "devsmith/ds_numeric_edit.h"

namespace jx::devsmith {

class NumericEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit NumericEdit(QWidget* parent = nullptr);

  NumericEditModel& Model() { return model_; }
  double Value() const { return model_.Value(); }
  void SetValue(double value);
  void SetDecimals(int decimals);
  // Select all text when the field gets the focus.
  void SetAutoSelect(bool on) { auto_select_ = on; }

 signals:
  // The field lost the focus with a value outside [MinValue, MaxValue].
  void InvalidEntry();
  // The value changed by a key, a cut or a paste.
  void ValueEdited(double value);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  void Show();
  void TakeCaret();
  // Feeds TEXT through the model as pasted at the caret (or over the selection).
  void PasteText(const QString& text);
  void CutSelection();
  void DeleteSelection();
  // Shows the model's text and tells a change.
  void Changed(const std::string& before);

  NumericEditModel model_;
  bool auto_select_ = true;
};

}  // namespace jx::devsmith
