// Laid-out pages on Qt: text sizes from Qt's fonts, a page painted on any painter (the preview,
// a printer, a PDF file), the page the layout is made for, and the printing of a page range.
#pragma once

#include <QFont>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ide/print/jxp_paginate.h"

class QFontMetrics;
class QPainter;
class QPrinter;
class QWidget;

namespace jx::ide {

// The Qt font of a page text: the family (fixed pitch preferred) at an exact pixel size.
QFont PageFont(const FontSpec& spec, int pixel_size);

class QtTextMeasure final : public TextMeasure {
 public:
  QtTextMeasure();
  ~QtTextMeasure() override;
  int Width(const FontSpec& font, int pixel_size, std::string_view text) const override;
  int Height(const FontSpec& font, int pixel_size, std::string_view text) const override;

 private:
  // The metrics of the last font asked for, with the advance of each of the 256 characters: a
  // layout asks about one font thousands of times, and shaping each text anew is slow.
  const QFontMetrics& Metrics(const FontSpec& font, int pixel_size) const;
  mutable FontSpec font_;
  mutable int pixel_size_ = -1;
  mutable std::unique_ptr<QFontMetrics> metrics_;
  mutable std::array<int, 256> advances_{};
};

// Paints PAGE with the painter's coordinates in page pixels.
void PaintPage(QPainter& painter, const PrintedPage& page);

// The page to lay out on: the printer's own page when a printer is installed or the output is
// a PDF file; the screen's Letter page when there is nothing to print on.
PageGeometry LayoutGeometry(const QPrinter& printer, bool printer_installed);
bool PrinterInstalled();
// True when PRINTER's jobs go to a file: no printer is installed, or a file was chosen for it.
bool PrintsToFile(const QPrinter& printer);

enum class PrintOutcome { kDone, kCancelled, kFailed };

// Prints pages FROM to TO (0-based, inclusive) of PAGES, laid out for GEOMETRY, on PRINTER. A
// PDF file is written beside its final name and renamed over it only when every page is done,
// so a cancel or a failure leaves no half-written file. PROGRESS is called before each page
// with its number (from 1) and returns false to cancel. ERROR says what failed.
PrintOutcome PrintPages(QPrinter& printer, const std::vector<PrintedPage>& pages, const PageGeometry& geometry,
                        int from, int to, const std::function<bool(int)>& progress, std::string* error);

// PrintPages with the hourglass cursor and, when the job takes a while, a window that shows
// "Printing page %d" and whose Cancel stops the job between pages.
PrintOutcome PrintPagesShowingProgress(QWidget* parent, QPrinter& printer, const std::vector<PrintedPage>& pages,
                                       const PageGeometry& geometry, int from, int to, std::string* error);

}  // namespace jx::ide
