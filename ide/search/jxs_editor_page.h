// The source editor as the search and navigation commands see it. One lives beside each
// editor (as its child object), made the first time a command asks for it.
#pragma once

#include <QObject>

#include "ide/editor/jxe_source_editor.h"
#include "ide/search/jxs_search_page.h"

namespace jx::ide {

class EditorSearchPage final : public QObject, public SearchPage {
 public:
  // The search view of EDITOR (made on the first call).
  static EditorSearchPage* Of(SourceEditor* editor);

  bool ReadOnly() const override { return editor_->isReadOnly(); }
  std::string_view Text() const override;
  size_t AnchorOffset() const override;
  size_t CaretOffset() const override;
  void SelectOffsets(size_t anchor, size_t caret) override;
  void ReplaceOffsets(size_t from, size_t to, std::string_view text) override;
  void BeginUndoGroup() override { editor_->BeginUndoGroup(); }
  void EndUndoGroup() override { editor_->EndUndoGroup(); }
  int LineCount() const override { return editor_->LineTotal(); }
  std::string Line(int line) const override { return editor_->LineBytes(line); }
  int CaretLine() const override { return editor_->Caret().line; }
  int CaretColumn() const override { return editor_->Caret().col; }
  void SetCaret(int line, int column) override;
  int TopLine() const override { return editor_->firstVisibleLine() + 1; }
  void SetTopLine(int line) override { editor_->SetTopLine(line); }
  void Focus() override { editor_->setFocus(); }
  void SelectAll() override { editor_->selectAll(); }
  BookmarkMark Bookmark(int n) const override;
  void SetBookmark(int n, BookmarkMark mark) override { editor_->SetBookmark(n, mark.line, mark.column); }

 private:
  explicit EditorSearchPage(SourceEditor* editor);
  SourceEditor* editor_;
};

}  // namespace jx::ide
