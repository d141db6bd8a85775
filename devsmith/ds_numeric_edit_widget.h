// The numeric edit field on screen: a line edit whose keys, cut and paste go through the
// NumericEditModel, so the text keeps its fixed format.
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

 private:
  void Show();
  void TakeCaret();

  NumericEditModel model_;
  bool auto_select_ = true;
};

}  // namespace jx::devsmith
