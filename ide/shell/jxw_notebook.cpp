/*
 * Keeps a list of pages in step with the tabs of a NotebookView: an index means the same page in
 * both, so each insert, move and removal is made on both sides. The list holds the caption, form,
 * file age and missing flag, while the control behind the view pointer holds the file name. With
 * ordering on, InsertPosition picks the place of a new or renamed page; with it off, new pages go
 * to the end.
 */
#include "ide/shell/jxw_notebook.h"

#include <filesystem>

#include "common/paths/jx_paths.h"

namespace jx::ide {

namespace fs = std::filesystem;

std::string FileCaption(const std::string& file) {
  size_t slash = file.find_last_of('/');
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

std::string CanonicalName(const std::string& file) {
  if (file.empty()) return {};
  std::error_code ec;
  // This form is also the result when the path can not be resolved, so a lookup still has a name
  // to compare.
  const std::string named = NameAsGiven(file);
  fs::path p = fs::weakly_canonical(fs::absolute(named, ec), ec);
  return ec ? named : p.string();
}

void Notebook::SetOrderFiles(bool order) {
  order_files_ = order;
  if (!order || pages_.size() < 2) return;
  int active = ActiveIndex();
  // The active page is remembered by its control, because its index may change with every move
  // below.
  PageView* active_view = active >= 0 ? View(active) : nullptr;
  view_.SetRepaintSuspended(true);
  // Re-insert every page at its sorted place: a stable insertion sort done with moves.
  for (size_t i = 1; i < pages_.size(); ++i) {
    // For main.c, b.h, a.h the pass for i = 1 moves b.h to 0 and the pass for i = 2 moves a.h to
    // 0, giving a.h, b.h, main.c.
    size_t j = 0;
    while (j < i && pages_[j].caption < pages_[i].caption) ++j;
    if (j == i) continue;
    Page moving = pages_[i];
    pages_.erase(pages_.begin() + static_cast<long>(i));
    pages_.insert(pages_.begin() + static_cast<long>(j), moving);
    view_.MovePage(static_cast<int>(i), static_cast<int>(j));
  }
  for (int k = 0; k < Count(); ++k)
    if (active_view && pages_[static_cast<size_t>(k)].view == active_view) view_.SetActivePage(k);
  view_.SetRepaintSuspended(false);
}

int Notebook::InsertPosition(const std::string& caption) const {
  if (!order_files_) return Count();
  for (int i = 0; i < Count(); ++i)
    if (pages_[static_cast<size_t>(i)].caption >= caption) return i;
  return Count();
}

int Notebook::AddEditorPage(const std::string& file, EditorForm form) {
  Page page;
  page.caption = FileCaption(file);
  page.form = form;
  int index = InsertPosition(page.caption);
  // The control has to exist before the page is stored, since the page keeps its pointer, and it
  // needs its file name before UpdatePageFileAge asks for it.
  page.view = view_.InsertEditorPage(index, page.caption, form);
  page.view->SetFileName(file);
  pages_.insert(pages_.begin() + index, page);
  UpdatePageFileAge(index);
  return index;
}

int Notebook::AddViewerPage(const std::string& file) {
  Page page;
  page.caption = FileCaption(file);
  page.form = EditorForm::kReadOnly;
  int index = InsertPosition(page.caption);
  page.view = view_.InsertViewerPage(index, page.caption);
  page.view->SetFileName(file);
  pages_.insert(pages_.begin() + index, page);
  UpdatePageFileAge(index);
  return index;
}

void Notebook::DeletePage(int index) {
  if (index < 0 || index >= Count()) return;
  pages_.erase(pages_.begin() + index);
  view_.RemovePage(index);
}

uint8_t Notebook::PageFlags(int index) const {
  PageView* v = View(index);
  if (!v) return 0;
  // A hex viewer has fixed flags (2 + 4 + 8 = 14); for an editor the read-only bit is asked from
  // the control each time.
  if (!v->IsEditor()) return kPageViewer | kPageReadOnly | kPageHex;
  uint8_t flags = kPageEditor;
  if (v->ReadOnly()) flags |= kPageReadOnly;
  if (pages_[static_cast<size_t>(index)].form == EditorForm::kCompare) flags |= kPageCompare;
  return flags;
}

PageView* Notebook::View(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return pages_[static_cast<size_t>(index)].view;
}

std::string Notebook::GetPageFileName(int index) const {
  PageView* v = View(index);
  return v ? v->FileName() : std::string();
}

void Notebook::SetPageCaption(int index, const std::string& caption) {
  if (index < 0 || index >= Count()) return;
  Page& page = pages_[static_cast<size_t>(index)];
  if (order_files_ && page.caption != caption) {
    bool was_active = ActiveIndex() == index;
    // A copy is needed because the erase below ends the life of what the reference names. Taking
    // the page out first also keeps its old caption out of the search, so the new place counts
    // only the other pages.
    Page moving = page;
    moving.caption = caption;
    pages_.erase(pages_.begin() + index);
    int to = InsertPosition(caption);
    pages_.insert(pages_.begin() + to, moving);
    view_.MovePage(index, to);
    view_.SetPageCaption(to, caption);
    if (was_active) view_.SetActivePage(to);
    return;
  }
  page.caption = caption;
  view_.SetPageCaption(index, caption);
}

std::optional<int64_t> Notebook::GetPageFileAge(int index) const {
  if (index < 0 || index >= Count()) return std::nullopt;
  return pages_[static_cast<size_t>(index)].age;
}

void Notebook::UpdatePageFileAge(int index) {
  if (index < 0 || index >= Count()) return;
  Page& page = pages_[static_cast<size_t>(index)];
  // When no age can be read, both the old age and the missing flag stay; a successful read is what
  // clears the flag.
  if (std::optional<int64_t> age = FileAgeNs(page.view->FileName())) {
    page.age = age;
    page.missing = false;
  }
}

bool Notebook::PageFileMissing(int index) const {
  return index >= 0 && index < Count() && pages_[static_cast<size_t>(index)].missing;
}

void Notebook::MarkPageFileMissing(int index) {
  if (index >= 0 && index < Count()) pages_[static_cast<size_t>(index)].missing = true;
}

int Notebook::FindFilePage(const std::string& file) const {
  std::string wanted = CanonicalName(file);
  int found = -1;
  for (int i = 0; i < Count(); ++i)
    if (CanonicalName(GetPageFileName(i)) == wanted) found = i;
  return found;
}

}  // namespace jx::ide
