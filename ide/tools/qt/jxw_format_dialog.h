// "Format Source Code" (Edit > Format File): the formatter's options and "Format", which
// formats the page active at that moment and closes the window. Shown without blocking and
// created for each use.
#pragma once

#include <QDialog>
#include <functional>

#include "ide/tools/formatter/jxw_formatsource.h"

class QCheckBox;

namespace jx::jxw {

class FormatDialog final : public QDialog {
 public:
  // FORMAT runs the formatter on the active page with the options; the window closes after it.
  FormatDialog(std::function<void(const FormatOptions&)> format, QWidget* parent);

  FormatOptions Options() const;
  // "Format" (`BitBtn1Click`).
  void FormatClicked();

  QCheckBox* Check(const char* name) const;

 private:
  std::function<void(const FormatOptions&)> format_;
};

}  // namespace jx::jxw
