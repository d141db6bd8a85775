// The notebook of open files as a tab widget: one tab per page, each holding the page's editor
// or viewer. Files dropped on it are handed to the main window.
#pragma once

#include <QTabWidget>
#include <functional>
#include <string>
#include <vector>

#include "ide/editor/jxe_page_widget.h"

namespace jx::ide {

class NotebookWidget final : public QTabWidget, public NotebookView {
 public:
  explicit NotebookWidget(QWidget* parent);

  PageView* InsertEditorPage(int index, const std::string& caption, EditorForm form) override;
  PageView* InsertViewerPage(int index, const std::string& caption) override;
  void RemovePage(int index) override;
  void MovePage(int from, int to) override;
  void SetPageCaption(int index, const std::string& caption) override;
  int ActivePage() const override { return currentIndex(); }
  void SetActivePage(int index) override;
  void SetRepaintSuspended(bool suspended) override;
  void SetEnabled(bool enabled) override { setEnabled(enabled); }
  bool IsShown() const override { return isVisible(); }

  PageWidget* Page(int index) const;

  // The user chose another page.
  std::function<void()> on_page_changed;
  // Make the control of a new editor page and of a new viewer page.
  std::function<PageWidget*(EditorForm, QWidget*)> make_editor;
  std::function<PageWidget*(QWidget*)> make_viewer;
  // The caret of a page moved.
  std::function<void(PageView*)> on_caret_moved;
  // Files were dropped on the notebook, in the order the drop lists them.
  std::function<void(const std::vector<std::string>&)> on_files_dropped;

 protected:
  // Files are taken as a copy or a link, never as a move (see TakeFilesAsCopy).
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  PageView* Insert(int index, const std::string& caption, PageWidget* page);

  std::vector<PageWidget*> pages_;
  int suspended_ = 0;
  bool inserting_ = false;
};

}  // namespace jx::ide
