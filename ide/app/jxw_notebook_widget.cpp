#include "ide/app/jxw_notebook_widget.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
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

namespace {

// Takes a drop of files only as a copy or a link: the files stay where they are, so the program
// they come from must not take an accepted move as leave to delete them. False (the drop
// refused) when the source offers neither, or offers no files.
bool TakeFilesAsCopy(QDropEvent* event) {
  if (!event->mimeData()->hasUrls()) return false;
  const Qt::DropActions offered = event->possibleActions();
  if (offered & Qt::CopyAction) event->setDropAction(Qt::CopyAction);
  else if (offered & Qt::LinkAction) event->setDropAction(Qt::LinkAction);
  else return false;
  event->accept();
  return true;
}

}  // namespace

void NotebookWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (!TakeFilesAsCopy(event)) event->ignore();
}

void NotebookWidget::dragMoveEvent(QDragMoveEvent* event) {
  if (!TakeFilesAsCopy(event)) event->ignore();
}

void NotebookWidget::dropEvent(QDropEvent* event) {
  if (!TakeFilesAsCopy(event)) {
    event->ignore();
    return;
  }
  std::vector<std::string> files;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  if (on_files_dropped && !files.empty()) on_files_dropped(files);
}

}  // namespace jx::ide
