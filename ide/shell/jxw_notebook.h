// The notebook of open files: one page per file, each holding an editor or a hex viewer, with
// the file age recorded per page and pages kept sorted by caption when asked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ide/shell/jxw_views.h"

namespace jx::ide {

// Page flags.
inline constexpr uint8_t kPageEditor = 1;
inline constexpr uint8_t kPageViewer = 2;
inline constexpr uint8_t kPageReadOnly = 4;
inline constexpr uint8_t kPageHex = 8;
inline constexpr uint8_t kPageCompare = 16;

class Notebook {
 public:
  explicit Notebook(NotebookView& view) : view_(view) {}

  int Count() const { return static_cast<int>(pages_.size()); }
  int ActiveIndex() const { return view_.ActivePage(); }
  void SetActive(int index) { view_.SetActivePage(index); }

  void SetEnabled(bool enabled) { view_.SetEnabled(enabled); }
  bool Shown() const { return view_.IsShown(); }
  void SetRepaintSuspended(bool suspended) { view_.SetRepaintSuspended(suspended); }

  // Stores the flag; turned on, it sorts the pages at once (keeping the active page).
  void SetOrderFiles(bool order);
  bool OrderFiles() const { return order_files_; }

  // Inserts a page captioned with FILE's name (sorted or at the end) holding a new editor of
  // FORM, records the file age and returns the page index.
  int AddEditorPage(const std::string& file, EditorForm form);
  int AddViewerPage(const std::string& file);
  void DeletePage(int index);

  uint8_t PageFlags(int index) const;
  uint8_t ActivePageFlags() const { return PageFlags(ActiveIndex()); }
  // The page's control; null for an index outside the pages.
  PageView* View(int index) const;
  PageView* ActiveView() const { return View(ActiveIndex()); }
  EditorForm Form(int index) const { return pages_.at(static_cast<size_t>(index)).form; }

  std::string GetPageFileName(int index) const;
  std::string GetActiveFileName() const { return GetPageFileName(ActiveIndex()); }
  const std::string& Caption(int index) const { return pages_.at(static_cast<size_t>(index)).caption; }
  // With ordering on and another caption, the page moves to its sorted place.
  void SetPageCaption(int index, const std::string& caption);

  // The recorded age (nanoseconds); nothing when none was recorded.
  std::optional<int64_t> GetPageFileAge(int index) const;
  // Records the file's current age; a missing file never overwrites a recorded age.
  void UpdatePageFileAge(int index);
  // Whether the page's file was found deleted (and the user told so), until its age is
  // recorded again.
  bool PageFileMissing(int index) const;
  void MarkPageFileMissing(int index);

  // The page showing FILE, by the canonical form of both names (the highest index when
  // several match); -1 when none does.
  int FindFilePage(const std::string& file) const;

  // Where a page with CAPTION goes: before the first caption that is greater or equal
  // (byte-wise) when ordering, else at the end.
  int InsertPosition(const std::string& caption) const;

 private:
  struct Page {
    PageView* view = nullptr;
    EditorForm form = EditorForm::kSource;
    std::string caption;
    std::optional<int64_t> age;
    bool missing = false;
  };
  NotebookView& view_;
  std::vector<Page> pages_;
  bool order_files_ = false;
};

// Suspends the notebook's repainting for a scope.
class RepaintSuspended {
 public:
  explicit RepaintSuspended(Notebook& notebook) : notebook_(notebook) { notebook_.SetRepaintSuspended(true); }
  ~RepaintSuspended() { notebook_.SetRepaintSuspended(false); }
  RepaintSuspended(const RepaintSuspended&) = delete;
  RepaintSuspended& operator=(const RepaintSuspended&) = delete;

 private:
  Notebook& notebook_;
};

// The name of FILE without its folder.
std::string FileCaption(const std::string& file);
// FILE's canonical form for comparisons (absolute, "." and ".." and links resolved as far as the
// file exists); letter case is kept, since it tells Linux files apart.
std::string CanonicalName(const std::string& file);

}  // namespace jx::ide
