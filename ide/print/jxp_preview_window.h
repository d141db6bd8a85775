// The print preview: one or two pages fitted to the window or zoomed, an inch grid, the zoom
// and hand tools, page navigation, and printing of a chosen range.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "ide/print/jxp_preview_model.h"
#include "ide/print/jxp_print_context.h"

class QComboBox;
class QLabel;
class QScrollArea;
class QToolButton;

namespace jx::ide {

class PreviewPagePanel;

class PreviewWindow final : public QDialog {
 public:
  PreviewWindow(PrintContext& context, const std::vector<PrintedPage>& pages, const PageGeometry& geometry,
                const std::string& caption, const std::string& title, QWidget* parent = nullptr);
  ~PreviewWindow() override;

  PreviewModel& Model() { return model_; }
  // Runs the layout for the scroll area's size now.
  void Relayout();
  void GoTo(int index);
  // The zoom tool's click at POS of the first page panel.
  void ZoomAt(QPoint pos, bool zoom_in);
  // "&Print...".
  void PrintRange();
  // The file printed: a job that goes to a file offers a name made from it.
  void SetPrintedFile(const std::string& file) { printed_file_ = file; }
  // The page-number button.
  void AskPage();

  QComboBox* ZoomList() const { return zoom_; }
  QToolButton* Button(const char* name) const;
  QLabel* PageLabel() const { return page_label_; }
  QLabel* ZoomLabel() const { return zoom_label_; }
  QLabel* HintLabel() const { return hint_label_; }
  QScrollArea* Scroll() const { return scroll_; }
  QWidget* Panel(int i) const;

  // The first panel's mouse, for the tools.
  void PanelPressed(QMouseEvent* event);
  void PanelMoved(QMouseEvent* event);
  void PanelReleased(QMouseEvent* event);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QToolButton* AddButton(const char* name, const QString& caption, const QString& hint, bool checkable);
  void UpdateButtons();
  void UpdateCursor();

  PrintContext& context_;
  const std::vector<PrintedPage>& pages_;
  PageGeometry geometry_;
  std::string title_;
  std::string printed_file_;
  PreviewModel model_;
  QComboBox* zoom_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* container_ = nullptr;
  PreviewPagePanel* panels_[2] = {};
  QLabel* page_label_ = nullptr;
  QLabel* zoom_label_ = nullptr;
  QLabel* hint_label_ = nullptr;
  QPoint pan_start_;
  bool panning_ = false;
  bool in_layout_ = false;
};

}  // namespace jx::ide
