#include "ide/app/jxw_notebook_widget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTabBar>
#include <QUrl>

namespace jx::ide {

NotebookWidget::NotebookWidget(QWidget* parent) : QTabWidget(parent) {
  setAcceptDrops(true);
  setDocumentMode(true);
  setMovable(false);
  connect(this, &QTabWidget::currentChanged, this, [this](int) {
    // Pages being inserted or moved are not a change the user made.
    if (!inserting_ && on_page_changed) on_page_changed();
  });
}

PageView* NotebookWidget::Insert(int index, const std::string& caption, PageWidget* page) {
  inserting_ = true;
  pages_.insert(pages_.begin() + index, page);
  insertTab(index, page->Widget(), QString::fromLatin1(caption.c_str()));
  page->SetCaretCallback([this](PageView* p) {
    if (on_caret_moved) on_caret_moved(p);
  });
  inserting_ = false;
  return page;
}

PageView* NotebookWidget::InsertEditorPage(int index, const std::string& caption, EditorForm form) {
  return Insert(index, caption, make_editor(form, this));
}

PageView* NotebookWidget::InsertViewerPage(int index, const std::string& caption) {
  return Insert(index, caption, make_viewer(this));
}

void NotebookWidget::RemovePage(int index) {
  if (index < 0 || index >= count()) return;
  PageWidget* page = pages_[static_cast<size_t>(index)];
  pages_.erase(pages_.begin() + index);
  inserting_ = true;
  removeTab(index);
  inserting_ = false;
  delete page->Widget();
}

void NotebookWidget::MovePage(int from, int to) {
  inserting_ = true;
  PageWidget* page = pages_[static_cast<size_t>(from)];
  pages_.erase(pages_.begin() + from);
  pages_.insert(pages_.begin() + to, page);
  tabBar()->moveTab(from, to);
  inserting_ = false;
}

void NotebookWidget::SetPageCaption(int index, const std::string& caption) {
  setTabText(index, QString::fromLatin1(caption.c_str()));
}

void NotebookWidget::SetActivePage(int index) {
  inserting_ = true;
  setCurrentIndex(index);
  inserting_ = false;
}

void NotebookWidget::SetRepaintSuspended(bool suspended) {
  suspended_ += suspended ? 1 : -1;
  setUpdatesEnabled(suspended_ <= 0);
}

PageWidget* NotebookWidget::Page(int index) const {
  return index >= 0 && index < count() ? pages_[static_cast<size_t>(index)] : nullptr;
}

void NotebookWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void NotebookWidget::dropEvent(QDropEvent* event) {
  std::vector<std::string> files;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  event->acceptProposedAction();
  if (on_files_dropped && !files.empty()) on_files_dropped(files);
}

}  // namespace jx::ide
