/*
 * Shows laid-out pages in a dialog where the user can zoom, pan, turn pages and print a range.
 * PreviewModel holds the state: handlers change it, then Relayout or GoTo copies the result to the
 * panels, labels and buttons. The zoom list is the exception, since Relayout reads the chosen item
 * from it and passes it to the model. The first panel sends its mouse events back to the window,
 * which zooms or scrolls with them. Printing uses the same pages and geometry as the panels.
 */
#include "ide/print/jxp_preview_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusTipEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "common/ui_qt/jx_qt_windows.h"
#include "ide/print/jxp_page_setup.h"
#include "ide/print/jxp_pdf_file.h"
#include "ide/print/jxp_qt_pages.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::ide {

// One page box: the page scaled to the panel, with the inch grid when it is on.
class PreviewPagePanel final : public QWidget {
 public:
  // The window and the page list are held by reference and must outlive the panel. WHICH is 0 for
  // the current page's panel and 1 for the one beside it.
  PreviewPagePanel(PreviewWindow& window, const std::vector<PrintedPage>& pages, const PageGeometry& geometry,
                   int which)
      : window_(window), pages_(pages), geometry_(geometry), which_(which) {
    setAutoFillBackground(false);
  }

  // Gives -1 when there is nothing to show: a document without pages, or a second panel with no
  // following page. The panel then paints as a blank sheet.
  int PageIndex() const {
    const PreviewModel& m = window_.Model();
    return which_ == 0 ? (m.Current() < m.PageCount() ? m.Current() : -1) : m.SecondPage();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    // An outline drawn with a one pixel pen reaches one pixel past its rectangle to the right and
    // below, so the rectangle is made smaller to keep those edges inside the panel.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    int index = PageIndex();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // From here on, coordinates are page pixels, which is why the sheet and its outline are
    // painted before this. In a panel 544 wide, an 816 pixel page is scaled by about 0.67, and the
    // first inch line at 96 lands at 64.
    p.scale(static_cast<double>(width()) / geometry_.width, static_cast<double>(height()) / geometry_.height);
    if (index >= 0 && index < static_cast<int>(pages_.size())) PaintPage(p, pages_[static_cast<size_t>(index)]);
    if (window_.Model().Grid()) {
      // A pen of width 0 is cosmetic: its lines stay one pixel wide whatever the scale.
      p.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 0));
      for (int x : GridLines(geometry_.width, geometry_.res_x)) p.drawLine(x, 0, x, geometry_.height);
      for (int y : GridLines(geometry_.height, geometry_.res_y)) p.drawLine(0, y, geometry_.width, y);
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    // Zooming and panning work from positions in the first panel, so the second one doesn't react
    // to the mouse.
    if (which_ == 0) window_.PanelPressed(e);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (which_ == 0) window_.PanelMoved(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (which_ == 0) window_.PanelReleased(e);
  }

 private:
  PreviewWindow& window_;
  const std::vector<PrintedPage>& pages_;
  PageGeometry geometry_;
  int which_;
};

// The button comes back without a parent; the layout it is put in hands it to the dialog. NAME is
// the key that Button looks it up by, and the status tip is what event shows in the hint label
// while the mouse is over the button.
QToolButton* PreviewWindow::AddButton(const char* name, const QString& caption, const QString& hint,
                                      bool checkable) {
  auto* b = new QToolButton;
  b->setObjectName(name);
  b->setText(caption);
  b->setToolTip(hint);
  b->setStatusTip(hint);
  b->setCheckable(checkable);
  b->setAutoRaise(true);
  return b;
}

// Finds only buttons that are already children of the dialog, and gives null for an unknown name.
// Callers use the result unchecked, so a button renamed in the constructor must be renamed in
// Relayout and UpdateButtons too.
QToolButton* PreviewWindow::Button(const char* name) const { return findChild<QToolButton*>(name); }

// The model takes the page count once, here, so the number of pages must not change while the
// window is open.
PreviewWindow::PreviewWindow(PrintContext& context, const std::vector<PrintedPage>& pages,
                             const PageGeometry& geometry, const std::string& caption, const std::string& title,
                             QWidget* parent)
    : QDialog(parent),
      context_(context),
      pages_(pages),
      geometry_(geometry),
      title_(title),
      model_(static_cast<int>(pages.size()), geometry, logicalDpiY()) {
  setWindowTitle(QString::fromStdString(caption));
  // A window of its own that starts maximised: the window manager keeps its buttons to maximise
  // and restore it, also while it shows modally over the print dialog. (No minimise button: a
  // minimised modal window would leave the IDE blocked with nothing to click.)
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);
  jx::KeepTitleButtons(*this);
  auto* bar = new QHBoxLayout;
  QToolButton* grid = AddButton("Grid", "Grid", "Turns Grid On/Off", true);
  QToolButton* zoom_tool = AddButton("ZoomTool", "Zoom", "Selects the Zoom Tool to zoom in or out", true);
  QToolButton* hand_tool = AddButton("HandTool", "Hand", "Selects the Hand Tool to pan across the Page", true);
  QToolButton* one = AddButton("OnePage", "&1", "Display One page at a time", true);
  QToolButton* two = AddButton("TwoPages", "&2", "Display Two pages side by side", true);
  QToolButton* fit_page = AddButton("FitPage", "Fit to Page", "Fit to Page", true);
  QToolButton* fit_width = AddButton("FitWidth", "Fit to Width", "Fit to Width", true);
  QToolButton* print = AddButton("Print", "&Print...", "Print the Current Document", false);
  QToolButton* next = AddButton("Next", "&Next", "Advance to Next Page in Document", false);
  QToolButton* prev = AddButton("Prev", "Pre&v", "Move to Previous Page in Document", false);
  QToolButton* close = AddButton("Close", "&Close", "Close", false);
  zoom_ = new QComboBox;
  zoom_->setObjectName("ZoomList");
  for (const std::string& item : ZoomItems()) zoom_->addItem(QString::fromStdString(item));
  zoom_tool->setChecked(true);
  one->setChecked(true);
  for (QToolButton* b : {grid, zoom_tool, hand_tool, one, two, fit_page, fit_width, print, next, prev, close})
    bar->addWidget(b);
  bar->addWidget(zoom_);
  bar->addStretch();

  scroll_ = new QScrollArea;
  scroll_->setObjectName("PageArea");
  scroll_->setBackgroundRole(QPalette::Dark);
  // Relayout sizes the container itself; a resizable widget would be stretched by the scroll area
  // instead.
  scroll_->setWidgetResizable(false);
  container_ = new QWidget;
  container_->setBackgroundRole(QPalette::Dark);
  // The panels are children of the container, so their positions are relative to it and they move
  // with it when the area scrolls.
  for (int i = 0; i < 2; ++i) {
    panels_[i] = new PreviewPagePanel(*this, pages_, geometry_, i);
    panels_[i]->setParent(container_);
  }
  scroll_->setWidget(container_);
  // The filter lets the window see the viewport's resizes, so that the fit items follow the
  // window's size.
  scroll_->viewport()->installEventFilter(this);

  auto* status = new QHBoxLayout;
  page_label_ = new QLabel;
  page_label_->setObjectName("PageLabel");
  zoom_label_ = new QLabel;
  zoom_label_->setObjectName("ZoomLabel");
  hint_label_ = new QLabel;
  hint_label_->setObjectName("HintLabel");
  QToolButton* first = AddButton("FirstPage", "|<", "Go to First Page in Document", false);
  QToolButton* prev2 = AddButton("PrevPage", "<", "Move to Previous Page in Document", false);
  QToolButton* next2 = AddButton("NextPage", ">", "Advance to Next Page in Document", false);
  QToolButton* last = AddButton("LastPage", ">|", "Go to Last Page in Document", false);
  QToolButton* go = AddButton("GoPage", "#", "Go to Page by Page Number", false);
  status->addWidget(page_label_);
  status->addWidget(zoom_label_);
  for (QToolButton* b : {first, prev2, next2, last, go}) status->addWidget(b);
  status->addWidget(hint_label_, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  // Adding the bars to the dialog's own layout makes their buttons children of the dialog, which
  // Button needs. This has to come before the first GoTo and Relayout.
  layout->addLayout(bar);
  layout->addWidget(scroll_, 1);
  layout->addLayout(status);

  connect(grid, &QToolButton::toggled, this, [this](bool on) {
    model_.SetGrid(on);
    panels_[0]->update();
    panels_[1]->update();
  });
  connect(zoom_tool, &QToolButton::clicked, this, [this, zoom_tool, hand_tool] {
    // A click on a checkable button has already flipped it, so clicking the active tool would
    // switch it off; setting both states keeps exactly one tool checked.
    zoom_tool->setChecked(true);
    hand_tool->setChecked(false);
    model_.SetHandTool(false);
    UpdateCursor();
  });
  connect(hand_tool, &QToolButton::clicked, this, [this, zoom_tool, hand_tool] {
    hand_tool->setChecked(true);
    zoom_tool->setChecked(false);
    model_.SetHandTool(true);
    UpdateCursor();
  });
  connect(one, &QToolButton::clicked, this, [this] {
    model_.SetTwoPages(false);
    zoom_->setCurrentIndex(kZoomFitToPage);
    Relayout();
  });
  // Layout drops the second page under any zoom but Fit To Page, so the list is moved there too.
  // Relayout is called directly because the list sends no signal when it already stands on that
  // item.
  connect(two, &QToolButton::clicked, this, [this] {
    zoom_->setCurrentIndex(kZoomFitToPage);
    model_.SetTwoPages(true);
    Relayout();
  });
  connect(fit_page, &QToolButton::clicked, this, [this] { zoom_->setCurrentIndex(kZoomFitToPage); Relayout(); });
  connect(fit_width, &QToolButton::clicked, this, [this] { zoom_->setCurrentIndex(kZoomFitToWidth); Relayout(); });
  connect(zoom_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Relayout and ZoomAt also move the list from code; with the flag set, those changes don't
    // start another layout.
    if (in_layout_) return;
    model_.SelectZoom(index);
    // Twice: the first pass can add or drop scroll bars, which changes the client size.
    Relayout();
    Relayout();
  });
  connect(print, &QToolButton::clicked, this, [this] { PrintRange(); });
  connect(close, &QToolButton::clicked, this, [this] { reject(); });
  // The step may lead past either end, since the model clamps the index.
  for (QToolButton* b : {next, next2}) connect(b, &QToolButton::clicked, this, [this] { GoTo(model_.Current() + 1); });
  for (QToolButton* b : {prev, prev2}) connect(b, &QToolButton::clicked, this, [this] { GoTo(model_.Current() - 1); });
  connect(first, &QToolButton::clicked, this, [this] { GoTo(0); });
  connect(last, &QToolButton::clicked, this, [this] { GoTo(model_.PageCount() - 1); });
  connect(go, &QToolButton::clicked, this, [this] { AskPage(); });

  model_.SetGrid(false);
  resize(900, 700);
  setWindowState(Qt::WindowMaximized);
  UpdateCursor();
  // GoTo fills the page label and sets which buttons are enabled, also when there are no pages;
  // Relayout then gives the panels their first sizes.
  GoTo(0);
  Relayout();
}

PreviewWindow::~PreviewWindow() = default;

QWidget* PreviewWindow::Panel(int i) const { return panels_[i]; }

void PreviewWindow::UpdateCursor() {
  Qt::CursorShape shape = model_.HandTool() ? Qt::PointingHandCursor : Qt::CrossCursor;
  for (PreviewPagePanel* p : panels_) p->setCursor(shape);
}

// Carries the model's layout over to the widgets. Setting the list or resizing the container in
// here can lead back to this method, through the list's signal or the viewport's resize event;
// in_layout_ makes such a nested call return at once.
void PreviewWindow::Relayout() {
  if (in_layout_) return;
  in_layout_ = true;
  if (zoom_->currentIndex() < 0) zoom_->setCurrentIndex(kZoomFitToPage);
  model_.SelectZoom(zoom_->currentIndex());
  QSize client = scroll_->viewport()->size();
  PreviewPlacement p = model_.Layout(client.width(), client.height());
  if (zoom_->currentIndex() != model_.ZoomIndex()) zoom_->setCurrentIndex(model_.ZoomIndex());
  // The checks are set from the model each time, which also undoes the flip a click makes on a
  // button whose mode is already on.
  Button("FitPage")->setChecked(model_.FitToPageDown());
  Button("FitWidth")->setChecked(model_.FitToWidthDown());
  Button("OnePage")->setChecked(!model_.TwoPages());
  Button("TwoPages")->setChecked(model_.TwoPages());
  container_->resize(p.container_width, p.container_height);
  panels_[0]->setGeometry(p.first_x, p.first_y, p.panel_width, p.panel_height);
  panels_[1]->setGeometry(p.second_x, p.first_y, p.panel_width, p.panel_height);
  panels_[1]->setVisible(p.second_visible);
  zoom_label_->setText(QString::fromStdString(model_.ZoomLabel()));
  in_layout_ = false;
}

// INDEX counts from 0. The label and buttons are refreshed from the model's clamped page, not from
// INDEX.
void PreviewWindow::GoTo(int index) {
  model_.GoTo(index);
  page_label_->setText(QString::fromStdString(model_.PageLabel()));
  panels_[0]->update();
  panels_[1]->update();
  UpdateButtons();
}

void PreviewWindow::UpdateButtons() {
  bool next = model_.NextEnabled(), prev = model_.PrevEnabled();
  for (const char* n : {"Next", "NextPage", "LastPage"}) Button(n)->setEnabled(next);
  for (const char* n : {"Prev", "PrevPage", "FirstPage"}) Button(n)->setEnabled(prev);
  Button("GoPage")->setEnabled(model_.GoPageEnabled());
  Button("Print")->setEnabled(model_.PageCount() > 0);
}

// Zooms one step around POS, a point in the first panel at its old size. The old size has to be
// read before Relayout changes it, because the scroll positions come from the ratio of new to old.
void PreviewWindow::ZoomAt(QPoint pos, bool zoom_in) {
  int old_w = panels_[0]->width(), old_h = panels_[0]->height();
  model_.ZoomClick(zoom_in);
  // The list must stand on Custom before Relayout, which reads the item from it; otherwise the old
  // item would replace the clicked factor. The flag keeps this change from running the list's
  // handler.
  in_layout_ = true;
  zoom_->setCurrentIndex(kZoomCustom);
  in_layout_ = false;
  Relayout();
  int new_w = panels_[0]->width(), new_h = panels_[0]->height();
  // The computed position can be negative or too large near the page's edges; the scroll bar
  // limits it to its range.
  scroll_->horizontalScrollBar()->setValue(ZoomScrollPosition(new_w, old_w, pos.x(), scroll_->width()));
  scroll_->verticalScrollBar()->setValue(ZoomScrollPosition(new_h, old_h, pos.y(), scroll_->height()));
}

// With the zoom tool, the left button zooms in, the right one out, and others do nothing. With the
// hand tool, any button starts a pan.
void PreviewWindow::PanelPressed(QMouseEvent* e) {
  if (!model_.HandTool()) {
    if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)
      ZoomAt(e->position().toPoint(), e->button() == Qt::LeftButton);
    return;
  }
  pan_start_ = e->position().toPoint();
  panning_ = true;
}

void PreviewWindow::PanelMoved(QMouseEvent* e) {
  if (!panning_) return;
  QPoint at = e->position().toPoint();
  QScrollBar* h = scroll_->horizontalScrollBar();
  QScrollBar* v = scroll_->verticalScrollBar();
  // Positions are relative to the panel, which moves as the area scrolls, so pan_start_ stays
  // fixed during the drag. Grabbed at 100 and dragged to 130, the page scrolls back by 30, and the
  // pointer is over point 100 again.
  h->setValue(h->value() + pan_start_.x() - at.x());
  v->setValue(v->value() + pan_start_.y() - at.y());
}

void PreviewWindow::PanelReleased(QMouseEvent*) { panning_ = false; }

void PreviewWindow::AskPage() {
  // The dialog counts pages from 1 and GoTo from 0, hence the 1 added here and taken off below.
  GoPageDialog ask(model_.PageCount(), model_.Current() + 1, this);
  if (context_.print_ui->Run(ask) == QDialog::Accepted) GoTo(ask.PageNum()->value() - 1);
}

// Asks for a page range and prints it, going round again until the target is settled or the user
// cancels. A real printer leaves the loop at once; a file needs a name and, if something stands
// there, a Yes to the replace question.
void PreviewWindow::PrintRange() {
  if (pages_.empty() || !context_.printer) return;
  QPrinter& printer = *context_.printer;
  // A job to a file offers the printed file's name, never the file an earlier job wrote.
  if (PrintsToFile(printer)) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(PdfNameFor(printed_file_)));
  }
  std::optional<std::pair<int, int>> range;
  for (;;) {
    range = context_.print_ui->PrintRange(printer, static_cast<int>(pages_.size()));
    if (!range) return;
    if (!PrintsToFile(printer)) break;
    // The file the job goes to is asked about as File > Print asks: one question, before it is
    // replaced; No shows the print dialog again.
    const std::string file = printer.outputFileName().toStdString();
    // Without a UI service the replace question can't be put, so a job to a file is given up.
    if (!context_.ui) return;
    if (file.empty()) {
      ShowError(*context_.ui, "No file is named for the print to a PDF file.");
      continue;
    }
    if (MayWritePdfFile(*context_.ui, file)) break;
  }
  printer.setDocName(QString::fromStdString(title_));
  std::string error;
  // The range counts from 1 and the print call from 0. Only a failed outcome brings up an error
  // box.
  if (PrintPagesShowingProgress(this, printer, pages_, geometry_, range->first - 1, range->second - 1, &error) ==
          PrintOutcome::kFailed &&
      context_.ui)
    ShowError(*context_.ui, error);
}

// Qt passes a status tip up from the widget under the mouse to its parents. It is shown here and
// goes no further; the empty tip sent when the mouse leaves clears the label.
bool PreviewWindow::event(QEvent* e) {
  if (e->type() == QEvent::StatusTip) {
    hint_label_->setText(static_cast<QStatusTipEvent*>(e)->tip());
    return true;
  }
  return QDialog::event(e);
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* e) {
  if (watched == scroll_->viewport() && e->type() == QEvent::Resize) Relayout();
  // The event is passed on after the layout, so the scroll area still handles its own resize.
  return QDialog::eventFilter(watched, e);
}

}  // namespace jx::ide
