/*
 * Measures text with Qt's fonts, paints laid-out pages and sends a range of them to a printer or a
 * file. PageFont serves both QtTextMeasure and PaintPage, so text is drawn in the same font it is
 * measured in. LayoutGeometry gives the page size and resolution the coordinates are meant for;
 * PrintPages scales them to the device and calls PaintPage for one page after another.
 * PrintPagesShowingProgress wraps that run and turns its per-page callback into a window with a
 * Cancel button. A job with an output file name is built in memory and saved only after painting
 * has ended well.
 */
#include "ide/print/jxp_qt_pages.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QScreen>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "common/paths/jx_replacing_file.h"
#include "common/ui_qt/jx_qt_text.h"
#include "ide/editor/jxe_lexer.h"

namespace jx::ide {

QFont PageFont(const FontSpec& spec, int pixel_size) {
  QFont f(QString::fromStdString(spec.name));
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  // Qt refuses a pixel size of zero or less, so a size of 0 becomes 1.
  f.setPixelSize(std::max(1, pixel_size));
  f.setBold(spec.bold);
  f.setItalic(spec.italic);
  return f;
}

// Defined here because the header only forward-declares QFontMetrics, and the unique_ptr member
// needs the complete type to delete it.
QtTextMeasure::QtTextMeasure() = default;
QtTextMeasure::~QtTextMeasure() = default;

const QFontMetrics& QtTextMeasure::Metrics(const FontSpec& font, int pixel_size) const {
  // One font is held at a time, so a caller that alternates between two fonts rebuilds the table
  // at each switch. The const methods write this cache, so one object must not be used from two
  // threads at once.
  if (!metrics_ || pixel_size != pixel_size_ || !(font == font_)) {
    metrics_ = std::make_unique<QFontMetrics>(PageFont(font, pixel_size));
    font_ = font;
    pixel_size_ = pixel_size;
    for (int c = 0; c < 256; ++c) advances_[static_cast<size_t>(c)] = metrics_->horizontalAdvance(QChar(c));
  }
  return *metrics_;
}

int QtTextMeasure::Width(const FontSpec& font, int pixel_size, std::string_view text) const {
  Metrics(font, pixel_size);
  long width = 0;
  // The cast matters where char is signed: byte 0xE9 would index at -23 instead of 233.
  for (char c : text) width += advances_[static_cast<unsigned char>(c)];
  // The cap keeps a very long text from overflowing the int result.
  return static_cast<int>(std::min<long>(width, 1L << 30));
}

int QtTextMeasure::Height(const FontSpec& font, int pixel_size, std::string_view) const {
  return Metrics(font, pixel_size).height();
}

void PaintPage(QPainter& painter, const PrintedPage& page) {
  painter.save();
  for (const PageText& t : page.texts) {
    QFont font = PageFont(t.font, t.pixel_size);
    painter.setFont(font);
    QFontMetrics fm(font);
    QString text = Latin1(t.text);
    int width = fm.horizontalAdvance(text);
    // With x 100, a text 50 wide and clip_right 120, the box ends at 120 and is 20 wide; with
    // clip_right 400 it ends at 150, or at 400 when eol_fill is set.
    int right = t.eol_fill ? t.clip_right : std::min(t.clip_right, t.x + width);
    QRect box(t.x, t.y, std::max(0, right - t.x), t.height > 0 ? t.height : fm.height());
    if (box.width() <= 0) continue;
    if (t.bg != kNoColour) painter.fillRect(box, ToQColor(t.bg));
    painter.setPen(ToQColor(t.fg));
    // Set per text and switched off after it, or the next text's background would be cut to this
    // rectangle.
    painter.setClipRect(QRect(t.x, t.y, std::max(0, t.clip_right - t.x), box.height()));
    // drawText takes the baseline, while t.y is the top of the line, hence the ascent.
    painter.drawText(QPoint(t.x, t.y + fm.ascent()), text);
    painter.setClipping(false);
  }
  for (const PageRule& r : page.rules) {
    painter.setPen(QPen(Qt::black, r.width));
    painter.drawLine(r.x1, r.y1, r.x2, r.y2);
  }
  painter.restore();
}

bool PrinterInstalled() { return !QPrinterInfo::availablePrinters().isEmpty(); }

bool PrintsToFile(const QPrinter& printer) {
  return !PrinterInstalled() || printer.outputFormat() == QPrinter::PdfFormat || !printer.outputFileName().isEmpty();
}

PageGeometry LayoutGeometry(const QPrinter& printer, bool printer_installed) {
  // PDF output needs no installed printer, so it keeps the printer object's own page even then.
  if (!printer_installed && printer.outputFormat() != QPrinter::PdfFormat) {
    QScreen* screen = QGuiApplication::primaryScreen();
    return LetterPage(screen ? static_cast<int>(std::lround(screen->logicalDotsPerInchY())) : 96);
  }
  PageGeometry g;
  g.res_x = g.res_y = printer.resolution();
  // The whole sheet, margins included: Letter at 600 dpi gives 5100 by 6600. PrintPages relies on
  // this when it selects full-page mode.
  QRect paper = printer.pageLayout().fullRectPixels(printer.resolution());
  g.width = paper.width();
  g.height = paper.height();
  if (g.width <= 0 || g.height <= 0) {
    QScreen* screen = QGuiApplication::primaryScreen();
    return LetterPage(screen ? static_cast<int>(std::lround(screen->logicalDotsPerInchY())) : 96);
  }
  return g;
}

PrintOutcome PrintPages(QPrinter& printer, const std::vector<PrintedPage>& pages, const PageGeometry& geometry,
                        int from, int to, const std::function<bool(int)>& progress, std::string* error) {
  from = std::max(from, 0);
  // For 3 pages, a range of 0 to 9 becomes 0 to 2. An empty list makes this -1, which ends in the
  // failure below.
  to = std::min(to, static_cast<int>(pages.size()) - 1);
  if (from > to) {
    *error = "There is nothing to print.";
    return PrintOutcome::kFailed;
  }
  // A job to a file is made in memory by a PDF writer of the printer's page layout and
  // resolution, then saved through the suite's save routine: every write of the file is
  // checked (a full disk names its cause), the old file is replaced only once the whole job is
  // written, and links, devices and FIFOs are handled as every save handles them.
  const std::string target = printer.outputFileName().toStdString();
  // Puts the origin at the paper's corner, as LayoutGeometry assumes; the PDF writer gets the same
  // through FullPageMode.
  printer.setFullPage(true);
  const int resolution = printer.resolution();
  QBuffer buffer;
  std::unique_ptr<QPdfWriter> pdf;
  if (!target.empty()) {
    buffer.open(QIODevice::WriteOnly);
    pdf = std::make_unique<QPdfWriter>(&buffer);
    QPageLayout layout = printer.pageLayout();
    layout.setMode(QPageLayout::FullPageMode);
    pdf->setPageLayout(layout);
    pdf->setResolution(resolution);
    pdf->setTitle(printer.docName());
    pdf->setCreator(printer.creator());
  }
  QPagedPaintDevice& device = pdf ? static_cast<QPagedPaintDevice&>(*pdf) : printer;
  auto finish = [&](PrintOutcome outcome) {
    // A cancelled or failed job returns here, so its buffer is dropped and the target file is
    // never opened.
    if (outcome != PrintOutcome::kDone || target.empty()) return outcome;
    pdf.reset();  // the PDF writer ends its file
    ReplacingFile file;
    std::string why;
    // A failed write is reported by Commit.
    const bool opened = file.Open(target, &why);
    if (opened) file.Write(std::string_view(buffer.data().constData(), static_cast<size_t>(buffer.data().size())));
    if (!opened || !file.Commit(&why)) {
      // The routine's own message when it names the file; else the file and the reason.
      if (why.rfind("cannot write " + target, 0) == 0 || why.rfind("cannot replace " + target, 0) == 0) {
        why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
        *error = why;
      } else {
        *error = "Cannot write " + target + ": " + (why.empty() ? file.FailureReason() : why);
      }
      return PrintOutcome::kFailed;
    }
    return outcome;
  };

  QPainter painter;
  if (!painter.begin(&device)) {
    *error = target.empty() ? std::string("The printer could not start the job.") : "Cannot write " + target + ".";
    return finish(PrintOutcome::kFailed);
  }
  // Layout pixels to device pixels: a page laid out at 96 dpi and printed at 600 is scaled by
  // 6.25. The geometry's resolutions must not be zero.
  double scale_x = static_cast<double>(resolution) / geometry.res_x;
  double scale_y = static_cast<double>(resolution) / geometry.res_y;
  for (int i = from; i <= to; ++i) {
    // An empty function means no progress reports. Page index 0 is reported as 1.
    if (progress && !progress(i + 1)) {
      if (target.empty()) printer.abort();
      painter.end();
      return finish(PrintOutcome::kCancelled);
    }
    // begin() has already started the first page, so a new one is asked for only from the second
    // on.
    if (i > from && !device.newPage()) {
      painter.end();
      *error = "The printer could not start a new page.";
      return finish(PrintOutcome::kFailed);
    }
    painter.save();
    painter.scale(scale_x, scale_y);
    PaintPage(painter, pages[static_cast<size_t>(i)]);
    painter.restore();
  }
  if (!painter.end()) {
    *error = target.empty() ? std::string("The printer could not finish the job.") : "Cannot write " + target + ".";
    return finish(PrintOutcome::kFailed);
  }
  return finish(PrintOutcome::kDone);
}

PrintOutcome PrintPagesShowingProgress(QWidget* parent, QPrinter& printer, const std::vector<PrintedPage>& pages,
                                       const PageGeometry& geometry, int from, int to, std::string* error) {
  // The maximum is one past the last page, so the dialog does not reach it and reset itself while
  // that page is still being painted.
  QProgressDialog progress("", "Cancel", from, to + 1, parent);
  progress.setWindowTitle("Print");
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(1500);
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  PrintOutcome outcome = PrintPages(
      printer, pages, geometry, from, to,
      [&](int page) {
        progress.setLabelText(QString("Printing page %1").arg(page));
        // For a window-modal dialog setValue also processes events, which is how a click on Cancel
        // gets seen by the test that follows.
        progress.setValue(page - 1);
        return !progress.wasCanceled();
      },
      error);
  QGuiApplication::restoreOverrideCursor();
  return outcome;
}

}  // namespace jx::ide
