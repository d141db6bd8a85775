#include "ide/search/jxs_editor_page.h"

namespace jx::ide {

namespace {
using Sci = QsciScintillaBase;
}

EditorSearchPage::EditorSearchPage(SourceEditor* editor) : QObject(editor), editor_(editor) {
  setObjectName("jxs_search_page");
}

EditorSearchPage* EditorSearchPage::Of(SourceEditor* editor) {
  if (!editor) return nullptr;
  if (auto* page = editor->findChild<EditorSearchPage*>("jxs_search_page", Qt::FindDirectChildrenOnly)) return page;
  return new EditorSearchPage(editor);
}

std::string_view EditorSearchPage::Text() const {
  // The editor's own buffer, made contiguous: no copy of a large text for each search.
  long length = editor_->SendScintilla(Sci::SCI_GETLENGTH);
  auto* bytes = reinterpret_cast<const char*>(editor_->SendScintilla(Sci::SCI_GETCHARACTERPOINTER));
  return bytes ? std::string_view(bytes, static_cast<size_t>(length)) : std::string_view();
}

size_t EditorSearchPage::AnchorOffset() const { return static_cast<size_t>(editor_->SendScintilla(Sci::SCI_GETANCHOR)); }

size_t EditorSearchPage::CaretOffset() const { return static_cast<size_t>(editor_->SendScintilla(Sci::SCI_GETCURRENTPOS)); }

void EditorSearchPage::SelectOffsets(size_t anchor, size_t caret) {
  editor_->SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(anchor), static_cast<long>(caret));
}

void EditorSearchPage::ReplaceOffsets(size_t from, size_t to, std::string_view text) {
  editor_->SendScintilla(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(from), static_cast<long>(to));
  editor_->SendScintilla(Sci::SCI_REPLACETARGET, static_cast<uintptr_t>(text.size()), text.empty() ? "" : text.data());
}

void EditorSearchPage::SetCaret(int line, int column) {
  editor_->SetCaret({line, column});
  editor_->ensureCursorVisible();
}

BookmarkMark EditorSearchPage::Bookmark(int n) const {
  auto [line, column] = editor_->Bookmark(n);
  return BookmarkMark{line, column};
}

}  // namespace jx::ide
