// The layout of source text onto printed pages, without a toolkit: the body frame from the
// margins, the lines per page, the line numbers, fit to page, syntax and difference colours,
// and the header, footer and page number of every page. Pages come out as lists of texts and
// rules in printer pixels, which the Qt side paints on a printer, a PDF file or the preview.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ide/editor/jxe_keywords.h"
#include "ide/editor/jxe_options.h"
#include "ide/print/jxp_print_options.h"

namespace jx::ide {

// The page the layout is made for, in pixels from the paper's edge.
struct PageGeometry {
  int res_x = 96, res_y = 96;  // pixels per inch
  int width = 816, height = 1056;
  double unit_factor = 1.0;  // 1.0 inches, 2.54 centimetres
  bool operator==(const PageGeometry&) const = default;
};
// A Letter page at a screen's resolution, used when there is no printer to lay out for.
PageGeometry LetterPage(int screen_dpi);

// One text drawn on a page; its top edge at Y. BG kNoColour: no background. CLIP_RIGHT: the
// text is cut at this x (and a background runs up to it when EOL_FILL).
struct PageText {
  int x = 0, y = 0;
  int clip_right = 0;
  int height = 0;
  FontSpec font;
  int pixel_size = 0;
  uint32_t fg = 0;  // 0x00BBGGRR
  uint32_t bg = kNoColour;
  bool eol_fill = false;
  std::string text;  // 8-bit bytes
};

struct PageRule {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0, width = 1;
};

struct PrintedPage {
  std::vector<PageText> texts;
  std::vector<PageRule> rules;
};

// Text sizes in pixels, given by the toolkit's fonts (tests give a fixed-pitch fake).
class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  virtual int Width(const FontSpec& font, int pixel_size, std::string_view text) const = 0;
  virtual int Height(const FontSpec& font, int pixel_size, std::string_view text) const = 0;
};

// The lines of a file as printing counts them: LF, CR LF and CR end a line, and a line end at
// the very end starts no further line (an empty file has no line).
std::vector<std::string> SplitPrintLines(std::string_view bytes);

enum class SourceKind { kPlain, kSyntax, kDiff };

// One text to print.
struct PrintSource {
  std::vector<std::string> lines;
  SourceKind kind = SourceKind::kPlain;
  // The selection as 1-based (line, column) from and to; no value: none.
  std::optional<std::pair<int, int>> selection_from, selection_to;
};

// The print dialog's choices for one pagination.
struct PrintRequest {
  BodyMargins margins;
  TextOptions options;
  bool line_numbers = false;
  bool syntax_print = false;
  bool print_colours = false;  // a difference viewer's colours
  bool fit_to_page = false;
  bool selected_lines = false;
  int lines_override = 0;  // PRINTLINES=; 0: not set
  std::string font_name = "Courier New";  // the editor's font, printed at 10 points
  int tab_size = 3;
  ColourScheme scheme = Preset(0).scheme;
  const Keywords* keywords = nullptr;  // for syntax print; none: built-in words only
  std::tm now{};
};

// What the last text's layout came to (for the dialog's status and the tests).
struct TextLayout {
  int first_line = 0, last_line = 0;
  int body_top = 0, body_left = 0, top = 0, bottom = 0, left = 0, right = 0;
  int line_height = 0;
  int lines_per_page = 0;
  int page_count = 0;
  int font_points = 10;
};

// The smallest font size fit to page shrinks to; a longer line is cut at the right margin.
inline constexpr int kSmallestFitPoints = 4;

class Paginator {
 public:
  Paginator(const TextMeasure& measure, PageGeometry geometry);

  // Discards every page and starts page 1.
  void BeginDoc();
  // Lays out SOURCE from the current page on; TITLE is the file name of the headers. Nothing
  // happens for a text without lines.
  void PrintText(const PrintSource& source, const PrintRequest& request, const std::string& title);
  // Starts a page after the current one.
  void NewPage();
  // Ends the layout; a last page that holds nothing is dropped.
  void EndDoc();

  const std::vector<PrintedPage>& Pages() const { return pages_; }
  std::vector<PrintedPage> TakePages() { return std::move(pages_); }
  const PageGeometry& Geometry() const { return geometry_; }
  const TextLayout& LastLayout() const { return layout_; }

 private:
  PrintedPage& Current();
  void DrawFrame(const PrintRequest& request, const FontSpec& font, int pixel_size, int page, int page_count,
                 const std::string& title);
  // Draws TEXT at Y with ALIGN between the margins; with AVOID (the page number's span on the
  // same line), TEXT keeps to the part of the line on its side of it and is cut at its right.
  // Returns the span the text takes.
  std::pair<int, int> DrawAligned(const std::string& text, int y, TextAlign align, const TextOptions& options,
                                  const FontSpec& font, int pixel_size,
                                  std::optional<std::pair<int, int>> avoid = std::nullopt);
  // A header or footer line that names the file and shares its line with the page number: the
  // file's folders are shortened from the left ("...") until the line fits beside the number.
  void DrawTitleLine(const std::string& format, const std::string& title, const std::tm& now, int y, TextAlign align,
                     const TextOptions& options, const FontSpec& font, int pixel_size,
                     std::optional<std::pair<int, int>> avoid);
  void DrawLine(const PrintSource& source, const PrintRequest& request, const FontSpec& font, int pixel_size,
                int line, int y, const std::vector<std::vector<uint8_t>>& classes);

  const TextMeasure& measure_;
  PageGeometry geometry_;
  std::vector<PrintedPage> pages_;
  bool used_ = false;
  TextLayout layout_;
};

// Why MARGINS (inches) leave no room for a line of text in FONT_NAME at 10 points on GEOMETRY's
// page: the body must hold the header's line, the gap below it and one line from top to bottom,
// and one character from left to right. Nothing when there is room.
std::optional<std::string> MarginsLeaveNoRoom(const TextMeasure& measure, const PageGeometry& geometry,
                                              const BodyMargins& margins, const std::string& font_name);

// Pages for a list of texts (Print All files): each text from a fresh page, its own page count.
struct TitledSource {
  PrintSource source;
  std::string title;
};
std::vector<PrintedPage> PaginateAll(const TextMeasure& measure, const PageGeometry& geometry,
                                     const std::vector<TitledSource>& sources, const PrintRequest& request);

}  // namespace jx::ide
