/*
 * Adapts a source editor to the page interface the search commands work on, handing calls through
 * to the editor and casting offsets to long where it selects or replaces text.
 */
#include "ide/search/jxs_editor_page.h"

namespace jx::ide {

EditorSearchPage::EditorSearchPage(SourceEditor* editor) : QObject(editor), editor_(editor) {
  setObjectName("jxs_search_page");
}

// The lookup key is the object name set in the constructor; if the two differed, repeated calls
// would pile up pages. The editor is the Qt parent, so it deletes the page.
EditorSearchPage* EditorSearchPage::Of(SourceEditor* editor) {
  if (!editor) return nullptr;
  if (auto* page = editor->findChild<EditorSearchPage*>("jxs_search_page", Qt::FindDirectChildrenOnly)) return page;
  return new EditorSearchPage(editor);
}

// The editor's whole text (a long line's hidden stretches too), without a copy for each search.
std::string_view EditorSearchPage::Text() const { return editor_->TextView(); }

size_t EditorSearchPage::AnchorOffset() const { return static_cast<size_t>(editor_->TextAnchor()); }

size_t EditorSearchPage::CaretOffset() const { return static_cast<size_t>(editor_->TextCaret()); }

void EditorSearchPage::SelectOffsets(size_t anchor, size_t caret) {
  editor_->SelectText(static_cast<long>(anchor), static_cast<long>(caret));
}

void EditorSearchPage::ReplaceOffsets(size_t from, size_t to, std::string_view text) {
  editor_->ReplaceText(static_cast<long>(from), static_cast<long>(to), text);
}

// Scrolls after the move, since a target line may lie outside the view.
void EditorSearchPage::SetCaret(int line, int column) {
  editor_->SetCaret({line, column});
  editor_->ensureCursorVisible();
}

BookmarkMark EditorSearchPage::Bookmark(int n) const {
  auto [line, column] = editor_->Bookmark(n);
  return BookmarkMark{line, column};
}

}  // namespace jx::ide
