// The widget on a notebook page: a QWidget that is also the page's control for the main
// window's logic. The editor and the hex viewer derive from it.
#pragma once

#include <QWidget>
#include <QString>
#include <functional>
#include <string>
#include <utility>

#include "ide/shell/jxw_views.h"

namespace jx::ide {

class PageWidget : public PageView {
 public:
  virtual QWidget* Widget() = 0;
  // Called whenever the caret moves.
  void SetCaretCallback(std::function<void(PageView*)> callback) { caret_callback_ = std::move(callback); }

 protected:
  void CaretMoved() {
    if (caret_callback_) caret_callback_(this);
  }

 private:
  std::function<void(PageView*)> caret_callback_;
};

// File text is 8-bit bytes: each byte is one character (Latin-1), so columns are byte offsets.
inline QString BytesToText(const std::string& bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
inline std::string TextToBytes(const QString& text) {
  QByteArray b = text.toLatin1();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

}  // namespace jx::ide
