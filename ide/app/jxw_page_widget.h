// The widget on a notebook page: a QWidget that is also the page's control for the main
// window's logic. The editor and the hex viewer derive from it.
#pragma once

#include <QWidget>
#include <functional>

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

// Makes the editor of an editor page. The source editor with syntax colouring replaces the
// plain text editor here, and nowhere else.
PageWidget* CreateEditorPage(EditorForm form, QWidget* parent);
// Makes the hex viewer of a viewer page.
PageWidget* CreateViewerPage(QWidget* parent);

// File text is 8-bit bytes: each byte is one character (Latin-1), so columns are byte offsets.
QString BytesToText(const std::string& bytes);
std::string TextToBytes(const QString& text);

}  // namespace jx::ide
