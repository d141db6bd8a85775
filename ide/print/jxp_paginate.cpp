/*
 * Lays out source text as a list of pages holding positioned text pieces and rules in printer
 * pixels. PaginateAll opens a document, prints each source followed by a page break, and closes
 * the document. PrintText first works out the layout in layout_, which the frame and line drawing
 * then read, so neither can run before it. On each page the frame comes before the body lines, and
 * within the frame the page number comes before the header and footer that must keep clear of it.
 * Current() marks a page as used, and page breaks and the end of the document go by that mark.
 */
#include "ide/print/jxp_paginate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include "ide/editor/jxe_colouring.h"
#include "ide/print/jxp_page_text.h"

namespace jx::ide {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
// A difference viewer's deleted and inserted lines: white on red and on green (0x00BBGGRR).
constexpr uint32_t kDeletedPaper = 0x0000FF;
constexpr uint32_t kInsertedPaper = 0x008000;
// The gap between the header and the first line, and the rules' distance above the body and
// above the bottom margin, in printer pixels.
constexpr int kHeaderGap = 37;
constexpr int kRuleOffset = 12;
constexpr int kRuleWidth = 8;

// A point is 1/72 inch: 10 points at 300 dots per inch is 41.67, so 42 pixels. The minimum of 1
// keeps tiny resolutions from giving a zero size.
int PixelSize(int points, int res_y) { return std::max(1, static_cast<int>(std::lround(points * res_y / 72.0))); }

}  // namespace

PageGeometry LetterPage(int screen_dpi) {
  if (screen_dpi <= 0) screen_dpi = 96;
  PageGeometry g;
  g.res_x = g.res_y = screen_dpi;
  // At 96 dots per inch the page is 816 by 1056 pixels.
  g.width = static_cast<int>(std::lround(8.5 * screen_dpi));
  g.height = 11 * screen_dpi;
  return g;
}

std::vector<std::string> SplitPrintLines(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(bytes.substr(start));
      break;
    }
    lines.emplace_back(bytes.substr(start, end - start));
    // CR LF counts as one line end, while a lone CR or LF also ends a line. A line end at the very
    // end of the bytes opens no further line: "a\r\nb\n" gives "a" and "b", while "\n\n" gives two
    // empty lines.
    start = end + (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

Paginator::Paginator(const TextMeasure& measure, PageGeometry geometry) : measure_(measure), geometry_(geometry) {}

void Paginator::BeginDoc() {
  pages_.clear();
  pages_.emplace_back();
  // The first page exists from the start but counts as unused, so a NewPage before anything is
  // drawn adds nothing.
  used_ = false;
}

void Paginator::NewPage() {
  // A page that holds nothing yet serves as the new one, so a text without lines in a list
  // leaves no blank page behind.
  if (!pages_.empty() && !used_) return;
  pages_.emplace_back();
  used_ = false;
}

void Paginator::EndDoc() {
  // Removes the page opened by the last break when nothing was drawn on it. If no source had
  // lines, the list ends up empty.
  if (!pages_.empty() && !used_) pages_.pop_back();
}

PrintedPage& Paginator::Current() {
  if (pages_.empty()) pages_.emplace_back();
  // Asking for the page is enough to mark it used, whether or not anything is then added. Call
  // this only when about to draw.
  used_ = true;
  return pages_.back();
}

namespace {

// The blanks kept between a header or footer and the page number beside it.
constexpr std::string_view kNumberGap = "    ";
constexpr std::string_view kShortened = "...";

}  // namespace

std::pair<int, int> Paginator::DrawAligned(const std::string& text, int y, TextAlign align, const TextOptions& o,
                                           const FontSpec& font, int pixel_size,
                                           std::optional<std::pair<int, int>> avoid) {
  // The empty span tells DrawFrame that there is nothing to keep clear of, and an empty text is
  // not added to the page.
  if (text.empty()) return {0, 0};
  const PageGeometry& g = geometry_;
  const int width = measure_.Width(font, pixel_size, text);
  const int left = ToPixels(o.margin_left, g.res_x, g.unit_factor);
  const int right = g.width - ToPixels(o.margin_right, g.res_x, g.unit_factor);
  PageText t;
  t.x = AlignedX(align, width, g.width, left, g.width - right);
  t.clip_right = g.width;
  // The move applies only when the two really overlap; otherwise the text keeps its aligned place
  // and may run to the page edge.
  if (avoid && t.x < avoid->second && t.x + width > avoid->first) {
    // The room on the text's side of the page number: left-aligned text keeps left of it, the
    // rest right of it when there is room there.
    const bool before = align == TextAlign::kLeft || avoid->first - left >= right - avoid->second;
    const int room_left = before ? left : avoid->second;
    const int room_right = before ? avoid->first : right;
    // Text placed before the number starts at the left margin whatever its alignment. After the
    // number, right-aligned text ends at the right margin and centred text is centred in the
    // remaining room. With margins at 100 and 700 and the number taking 300 to 400, a centred text
    // 100 wide goes to (400 + 700 - 100) / 2 = 500.
    t.x = align == TextAlign::kRight && !before ? room_right - width
          : align == TextAlign::kLeft || before ? room_left
                                                : std::max(room_left, (room_left + room_right - width) / 2);
    // A text wider than its room would otherwise begin over the page number; it starts at the
    // room's left edge and is cut on the right instead.
    t.x = std::max(t.x, room_left);
    t.clip_right = std::max(t.x, room_right);
  }
  t.y = y;
  t.height = measure_.Height(font, pixel_size, text);
  t.font = font;
  t.pixel_size = pixel_size;
  t.fg = kBlack;
  t.text = text;
  Current().texts.push_back(std::move(t));
  const PageText& shown = Current().texts.back();
  // Returns the visible span, after any move and clipping, so that the caller can reserve exactly
  // that part of the line.
  return {shown.x, std::min(shown.x + width, shown.clip_right)};
}

void Paginator::DrawTitleLine(const std::string& format, const std::string& title, const std::tm& now, int y,
                              TextAlign align, const TextOptions& o, const FontSpec& font, int pixel_size,
                              std::optional<std::pair<int, int>> avoid) {
  std::string text = ExpandMacros(format, title, now);
  if (avoid && !text.empty()) {
    const PageGeometry& g = geometry_;
    const int left = ToPixels(o.margin_left, g.res_x, g.unit_factor);
    const int right = g.width - ToPixels(o.margin_right, g.res_x, g.unit_factor);
    // The side of the number the line keeps to, as DrawAligned chooses it.
    const bool before = align == TextAlign::kLeft || avoid->first - left >= right - avoid->second;
    const int room = before ? avoid->first - left : right - avoid->second;
    // The fewest characters taken from the start of the file's name that make the line fit:
    // the folders go first, the date and the file name stay as long as there is room for them.
    auto shortened = [&](size_t cut) {
      // The shortened title goes through the macros again, so the dots land in the path while part
      // of it is left: "...rc/a.cpp" still has a path and a name. Once the cut passes the last
      // separator, the path is empty and the dots open the name.
      return cut == 0 ? text : ExpandMacros(format, std::string(kShortened) + title.substr(cut), now);
    };
    auto fits = [&](size_t cut) { return measure_.Width(font, pixel_size, shortened(cut)) <= room; };
    if (!fits(0) && !title.empty()) {
      // Binary search for the smallest cut that fits, relying on a larger cut never making the
      // line wider. With 16 characters and cuts from 6 up fitting, it tries 8, 4, 6 and 5 and ends
      // at 6. If even a cut of the whole title is too wide, that cut is used and DrawAligned clips
      // the rest.
      size_t low = 1, high = title.size();
      if (fits(high)) {
        while (low < high) {
          const size_t mid = low + (high - low) / 2;
          if (fits(mid)) high = mid;
          else low = mid + 1;
        }
      }
      text = shortened(high);
    }
  }
  DrawAligned(text, y, align, o, font, pixel_size, avoid);
}

void Paginator::DrawFrame(const PrintRequest& request, const FontSpec& font, int pixel_size, int page,
                          int page_count, const std::string& title) {
  // Two sets of margins meet here: the header, footer and page number go by the side margins in
  // the options, the rules by the body frame in layout_, which comes from the request.
  const TextOptions& o = request.options;
  const PageGeometry& g = geometry_;
  // The header, footer and page number take the body's font, as the page frame sets them.
  int header_y = ToPixels(o.header_margin, g.res_y, g.unit_factor);
  int footer_y = g.height - ToPixels(o.footer_margin, g.res_y, g.unit_factor);
  // The page number goes first: a header or footer on its line keeps clear of it.
  std::optional<std::pair<int, int>> number;
  if (o.page_number != PageNumberPlace::kNone) {
    auto span = DrawAligned(PageNumberText(o.page_num_text, page, page_count),
                            o.page_number == PageNumberPlace::kBottom ? footer_y : header_y, o.page_num_align, o, font,
                            pixel_size);
    // The reserved span is widened by the gap on both sides, because the header or footer may end
    // up on either. An empty number text gives an empty span and reserves nothing.
    if (span.second > span.first) {
      const int gap = measure_.Width(font, pixel_size, kNumberGap);
      number = std::make_pair(span.first - gap, span.second + gap);
    }
  }
  const bool number_on_top = o.page_number == PageNumberPlace::kTop;
  const bool number_below = o.page_number == PageNumberPlace::kBottom;
  // Only the line that shares the number's y has to avoid it; the other is laid out freely.
  DrawTitleLine(o.header, title, request.now, header_y, o.header_align, o, font, pixel_size,
                number_on_top ? number : std::nullopt);
  DrawTitleLine(o.footer, title, request.now, footer_y, o.footer_align, o, font, pixel_size,
                number_below ? number : std::nullopt);
  // Reached even when header, footer and number are all empty, so a page with a frame counts as
  // used and the next break opens a new one.
  PrintedPage& p = Current();
  const TextLayout& l = layout_;
  if (o.line_header)
    p.rules.push_back({l.left, l.body_top - kRuleOffset, l.right, l.body_top - kRuleOffset, kRuleWidth});
  if (o.line_footer) p.rules.push_back({l.left, l.bottom - kRuleOffset, l.right, l.bottom - kRuleOffset, kRuleWidth});
}

void Paginator::DrawLine(const PrintSource& source, const PrintRequest& request, const FontSpec& font,
                         int pixel_size, int line, int y, const std::vector<std::vector<uint8_t>>& classes) {
  // The reference stays good for the whole method because no page is added while a line is drawn.
  PrintedPage& p = Current();
  const TextLayout& l = layout_;
  PageText base;
  base.y = y;
  base.clip_right = l.right;
  base.height = l.line_height;
  base.font = font;
  base.pixel_size = pixel_size;
  base.fg = kBlack;
  if (request.line_numbers) {
    PageText n = base;
    n.x = l.left;
    n.text = LineNumberText(line, l.last_line);
    p.texts.push_back(std::move(n));
  }
  // LINE counts from 1, the vectors from 0; the same shift applies to the colour classes below.
  const std::string& raw = source.lines[static_cast<size_t>(line - 1)];
  bool syntax = request.syntax_print && source.kind == SourceKind::kSyntax;
  // Syntax colours and difference colours exclude each other, since a source has one kind. A
  // source whose matching colour option is off falls through to plain black text.
  bool diff = !syntax && request.print_colours && source.kind == SourceKind::kDiff;
  static const std::vector<uint8_t> kNone;
  PrintableLine text = MakePrintable(raw, syntax ? classes[static_cast<size_t>(line - 1)] : kNone, request.tab_size);
  if (diff) {
    PageText t = base;
    t.x = l.body_left;
    t.text = text.text;
    t.eol_fill = true;
    // The kind of change is read from the first letter of the raw line, "D" or "I"; the letter is
    // printed along with the rest. Other lines take the scheme's ordinary text colours.
    bool deleted = raw.starts_with("D"), inserted = raw.starts_with("I");
    ColourScheme r = request.scheme.Resolved();
    t.fg = deleted || inserted ? kWhite : r.Fg(kElementFont);
    t.bg = deleted ? kDeletedPaper : inserted ? kInsertedPaper : r.Bg(kElementFont);
    p.texts.push_back(std::move(t));
    return;
  }
  if (!syntax) {
    // An empty plain line adds no text piece, though its line number, if asked for, has already
    // been added.
    if (text.text.empty()) return;
    PageText t = base;
    t.x = l.body_left;
    t.text = text.text;
    p.texts.push_back(std::move(t));
    return;
  }
  // Runs of one colour class, each drawn after the width of the text before it.
  ColourScheme scheme = request.scheme.Resolved();
  // A scheme whose ordinary text is not on white is replaced as a whole by preset 0, so
  // foregrounds chosen for a dark background do not end up on white paper.
  if (scheme.Bg(kElementFont) != kWhite) scheme = Preset(0).scheme.Resolved();
  size_t i = 0;
  while (i < text.text.size()) {
    size_t j = i;
    // MakePrintable widens the classes together with the text, so both have the same length and
    // share the index.
    uint8_t cls = text.classes[i];
    while (j < text.text.size() && text.classes[j] == cls) ++j;
    // A class number beyond the known elements is drawn as ordinary text instead of indexing past
    // the scheme.
    int element = cls < kElementCount ? static_cast<int>(cls) : static_cast<int>(kElementFont);
    PageText t = base;
    // Each start is measured from the beginning of the line rather than by adding up run widths,
    // so rounding in the single runs does not accumulate.
    t.x = l.body_left + measure_.Width(font, pixel_size, std::string_view(text.text).substr(0, i));
    t.text = text.text.substr(i, j - i);
    t.fg = scheme.Fg(element);
    uint32_t bg = scheme.Bg(element);
    t.bg = bg == kWhite ? kNoColour : bg;
    // A run that starts at or beyond the right edge is dropped; one that crosses the edge is kept
    // and cut by clip_right.
    if (t.x < l.right) p.texts.push_back(std::move(t));
    i = j;
  }
}

namespace {

// The body frame of MARGINS on G's page, in printer pixels.
void BodyFrame(const PageGeometry& g, const BodyMargins& m, TextLayout& l) {
  // These margins are multiplied by the resolution with no unit factor, so they count as inches,
  // unlike the header and footer margins that go through ToPixels.
  l.top = static_cast<int>(std::lround(m.top * g.res_y));
  l.bottom = static_cast<int>(std::lround(g.height - m.bottom * g.res_y));
  l.left = static_cast<int>(std::lround(m.left * g.res_x));
  l.right = static_cast<int>(std::lround(g.width - m.right * g.res_x));
}

int LineHeight(const TextMeasure& measure, const FontSpec& font, int pixels) {
  return std::max(1, static_cast<int>(std::lround(measure.Height(font, pixels, "MMgg") * 1.1)));
}

std::string Inches(int pixels, int resolution) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", resolution > 0 ? static_cast<double>(pixels) / resolution : 0.0);
  return buf;
}

}  // namespace

// Returns nothing when at least one line fits, otherwise the message to show. It repeats
// PrintText's layout at 10 points, so a change to the body frame, the header gap or the line
// height there has to reach this check too. When both directions fail, the message names "down".
std::optional<std::string> MarginsLeaveNoRoom(const TextMeasure& measure, const PageGeometry& g,
                                              const BodyMargins& margins, const std::string& font_name) {
  TextLayout l;
  BodyFrame(g, margins, l);
  const FontSpec font{font_name, 10, false, false};
  const int pixels = PixelSize(font.points, g.res_y);
  const int line_height = LineHeight(measure, font, pixels);
  const int body_top = l.top + line_height + kHeaderGap;
  const bool down = l.bottom - body_top >= line_height;
  const bool across = l.right - l.left >= std::max(1, measure.Width(font, pixels, "M"));
  if (down && across) return std::nullopt;
  return std::string("The margins leave no room for a line of text ") + (down ? "across" : "down") + " the page (" +
         Inches(g.width, g.res_x) + " x " + Inches(g.height, g.res_y) + " inches): make them smaller.";
}

void Paginator::PrintText(const PrintSource& source, const PrintRequest& request, const std::string& title) {
  int count = static_cast<int>(source.lines.size());
  // A source without lines draws nothing, not even a frame, so its page stays unused and can serve
  // the next source.
  if (count == 0) return;
  const PageGeometry& g = geometry_;
  TextLayout& l = layout_;
  l = TextLayout{};
  BodyFrame(g, request.margins, l);

  l.first_line = 1;
  l.last_line = count;
  if (request.selected_lines && source.selection_from && source.selection_to) {
    // Ordering the two ends by line and then column makes a selection dragged backwards print like
    // one dragged forwards.
    std::pair<int, int> from = std::min(*source.selection_from, *source.selection_to);
    std::pair<int, int> to = std::max(*source.selection_from, *source.selection_to);
    if (to.second <= 1 && to.first > from.first) --to.first;
    l.first_line = std::clamp(from.first, 1, count);
    l.last_line = std::clamp(to.first, l.first_line, count);
  }

  FontSpec font{request.font_name, 10, false, false};
  int pixels = PixelSize(font.points, g.res_y);
  std::string last_number = std::to_string(l.last_line) + ": ";
  l.body_left = l.left;
  if (request.line_numbers) l.body_left = l.left + measure_.Width(font, pixels, last_number);
  if (request.fit_to_page) {
    std::string longest;
    // Only the line with the most characters after tab expansion is measured, and only lines in
    // the printed range are considered.
    for (int n = l.first_line; n <= l.last_line; ++n) {
      PrintableLine p = MakePrintable(source.lines[static_cast<size_t>(n - 1)], {}, request.tab_size);
      if (p.text.size() > longest.size()) longest = std::move(p.text);
    }
    // The size drops a point at a time until that line fits or the smallest size is reached;
    // longer text is then clipped. The number column keeps its 10-point width during the search
    // and is measured again afterwards, at the size chosen.
    while (font.points > kSmallestFitPoints && measure_.Width(font, pixels, longest) > l.right - l.body_left) {
      --font.points;
      pixels = PixelSize(font.points, g.res_y);
    }
    l.body_left = request.line_numbers ? l.left + measure_.Width(font, pixels, last_number) : l.left;
  }
  l.font_points = font.points;
  l.line_height = LineHeight(measure_, font, pixels);
  l.body_top = l.top + l.line_height + kHeaderGap;
  l.lines_per_page = (l.bottom - l.body_top) / l.line_height;
  // An override of 61 gives 60 body lines; 0 means the count comes from the page height.
  if (request.lines_override != 0) l.lines_per_page = request.lines_override - 1;
  // Margins or an override that leave no room still print one line a page.
  l.lines_per_page = std::max(1, l.lines_per_page);
  int lines = l.last_line - l.first_line + 1;
  // Rounds up: 121 lines at 60 a page give (121 + 59) / 60 = 3 pages.
  l.page_count = (lines + l.lines_per_page - 1) / l.lines_per_page;

  std::vector<std::vector<uint8_t>> classes;
  if (request.syntax_print && source.kind == SourceKind::kSyntax) {
    static const Keywords kBuiltinOnly;
    // The whole source is coloured even when only a selection is printed, which lets DrawLine look
    // up classes by the source's line number.
    std::vector<LineColours> colours = ColourLines(source.lines, request.keywords ? *request.keywords : kBuiltinOnly);
    classes.reserve(colours.size());
    for (auto& c : colours) classes.push_back(std::move(c.classes));
  }

  int page = 1;
  int line = l.first_line;
  // The first frame goes onto the page that BeginDoc or the previous NewPage left open. Page
  // numbers start again at 1 for each source, and the count covers that source only.
  DrawFrame(request, font, pixels, page, l.page_count, title);
  while (page <= l.page_count) {
    for (int k = 0; k < l.lines_per_page && line <= l.last_line; ++k, ++line)
      DrawLine(source, request, font, pixels, line, l.body_top + k * l.line_height, classes);
    ++page;
    // The break is made only between pages of this source; the one after the last page is left to
    // the caller.
    if (page <= l.page_count) {
      NewPage();
      DrawFrame(request, font, pixels, page, l.page_count, title);
    }
  }
}

std::vector<PrintedPage> PaginateAll(const TextMeasure& measure, const PageGeometry& geometry,
                                     const std::vector<TitledSource>& sources, const PrintRequest& request) {
  Paginator p(measure, geometry);
  p.BeginDoc();
  for (const TitledSource& s : sources) {
    p.PrintText(s.source, request, s.title);
    // Each source starts on a fresh page. After an empty source this break does nothing, and the
    // one after the last source is undone by EndDoc.
    p.NewPage();
  }
  p.EndDoc();
  return p.TakePages();
}

}  // namespace jx::ide
