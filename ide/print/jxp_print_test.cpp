// The layout of printed pages without a toolkit, with a fixed-pitch fake font: every character
// is half the pixel size wide and one pixel size high.
#include <gtest/gtest.h>

#include <fstream>

#include "common/testsupport/jx_golden.h"
#include "ide/print/jxp_page_text.h"
#include "ide/print/jxp_paginate.h"
#include "ide/print/jxp_preview_model.h"

namespace jx::ide {
namespace {

// Both methods ignore the FontSpec, so a bold or differently named font measures the same and the
// expected positions can be worked out by hand. At 10 pixels a character is 5 wide. The product is
// divided last, so an odd result loses half a pixel: three characters at 9 pixels give 13, not
// 13.5.
class FixedPitch final : public TextMeasure {
 public:
  int Width(const FontSpec&, int px, std::string_view text) const override {
    return static_cast<int>(text.size()) * px / 2;
  }
  int Height(const FontSpec&, int px, std::string_view) const override { return px; }
};

// A 72-dpi Letter page: 612 x 792 pixels, so 10 points are 10 pixels.
const PageGeometry kPage = LetterPage(72);

// tm_year counts from 1900 and tm_mon from 0, so these fields are 5 December 2026, 13:07. The
// one-digit day and the hour past 12 make the macros show their zero padding and the twelve-hour
// clock: "05-Dec-26 01:07 pm".
std::tm Noon() {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 5;
  t.tm_hour = 13;
  t.tm_min = 7;
  return t;
}

PrintSource Src(std::vector<std::string> lines, SourceKind kind = SourceKind::kPlain) {
  PrintSource s;
  s.lines = std::move(lines);
  s.kind = kind;
  return s;
}

// Counting starts at 1, so the text of a line agrees with its number in the source and a test can
// tell from the text which lines were printed.
std::vector<std::string> Numbered(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

// The texts of a page at body x (the source lines) in page order.
std::vector<std::string> BodyTexts(const PrintedPage& page, int body_left) {
  std::vector<std::string> out;
  // The match is on x alone, so a header or footer starting at the same x would be taken too. A
  // syntax-coloured line is split into several items, of which just the piece at the left edge
  // would be found.
  for (const PageText& t : page.texts)
    if (t.x == body_left) out.push_back(t.text);
  return out;
}

// Compares whole items, not parts of them: "Page 1 of 1" is not found in "Page 1 of 10", nor a
// word inside a longer line.
bool HasText(const PrintedPage& page, const std::string& text) {
  for (const PageText& t : page.texts)
    if (t.text == text) return true;
  return false;
}

TEST(PrintPagination, TableOfTexts) {
  struct Case {
    const char* what;
    std::string bytes;
    int lines_override;
    int pages;
    int lines_per_page;
    int last_page_lines;
  };
  std::string tabbed = "\tint a;\r\n";
  std::string feed;
  // The 31st of 70 lines holds the form feed. Were it a page break, the first page would end
  // there; the case expects 60 lines and then 10.
  for (int i = 0; i < 70; ++i) feed += i == 30 ? "\f\n" : "x;\n";
  std::string long_lines;
  // 400 characters at 5 pixels are 2000 pixels against a body of 468. Wrapping would turn the five
  // lines into many more, so a count of 5 shows that they are clipped.
  for (int i = 0; i < 5; ++i) long_lines += std::string(400, 'w') + "\n";
  auto lines = [](int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "l" + std::to_string(i) + "\n";
    return s;
  };
  // An override of N gives N - 1 lines a page: 61 gives 60, so 120 lines fill two pages and the
  // 121st starts a third. An override of 1 would leave 0 lines and is raised to one, which keeps
  // the page count finite. An empty file yields no page at all, while a single blank line yields a
  // page without any body item, hence its 0 in the last column.
  const Case cases[] = {
      {"120 lines at 60 a page", lines(120), 61, 2, 60, 60},
      {"121 lines at 60 a page", lines(121), 61, 3, 60, 1},
      {"PRINTLINES=60 prints 59", lines(118), 60, 2, 59, 59},
      {"empty file", "", 0, 0, 0, 0},
      {"one blank line", "\n", 61, 1, 60, 0},
      {"a form feed is a blank, not a page break", feed, 61, 2, 60, 10},
      {"CR LF and a tab", tabbed, 61, 1, 60, 1},
      {"lines wider than the page", long_lines, 61, 1, 60, 5},
      {"override 1 still prints a line a page", lines(3), 1, 3, 1, 1},
  };
  FixedPitch fm;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrintSource src;
    src.lines = SplitPrintLines(c.bytes);
    PrintRequest req;
    req.options.page_num_text = "Page %d of %d";
    req.lines_override = c.lines_override;
    Paginator p(fm, kPage);
    p.BeginDoc();
    p.PrintText(src, req, "/w/a.c");
    p.EndDoc();
    ASSERT_EQ(static_cast<int>(p.Pages().size()), c.pages);
    // With no pages there is no back() to take, so the empty file has to leave the loop before the
    // checks below.
    if (c.pages == 0) continue;
    const TextLayout& l = p.LastLayout();
    EXPECT_EQ(l.lines_per_page, c.lines_per_page);
    EXPECT_EQ(l.page_count, c.pages);
    // The first page already carries the total, so the number of pages must be known by the time
    // its number text is made.
    for (int i = 0; i < c.pages; ++i)
      EXPECT_TRUE(HasText(p.Pages()[i], "Page " + std::to_string(i + 1) + " of " + std::to_string(c.pages)));
    size_t body = BodyTexts(p.Pages().back(), l.body_left).size();
    EXPECT_EQ(static_cast<int>(body), c.last_page_lines);
    for (const PageText& t : p.Pages()[0].texts) {
      // Tabs, form feeds and line ends have to be turned into blanks or removed before a text item
      // is made, as the item is measured and drawn as it stands.
      EXPECT_EQ(t.text.find_first_of("\t\f\r\n"), std::string::npos);
      if (t.x == l.body_left) { EXPECT_EQ(t.clip_right, l.right); }
    }
  }
}

// A tab fills up to the next multiple of the tab size rather than adding a fixed number of blanks.
// With size 4, "ab" is followed by two blanks to column 4, and "c" by three to column 8.
TEST(PrintPagination, TabsFollowTheTabSize) {
  EXPECT_EQ(MakePrintable("\tint a;", {}, 3).text, "   int a;");
  EXPECT_EQ(MakePrintable("ab\tc\td", {}, 4).text, "ab  c   d");
  EXPECT_EQ(MakePrintable("a\fb", {}, 4).text, "a b");
  // There is one class for each character of the printable text, so a tab's class is repeated for
  // the blanks that replace it: class 3 with tab size 2 becomes 3, 3. Without that, the colours
  // after a tab would shift to the left.
  PrintableLine p = MakePrintable("\tx", {3, 0}, 2);
  EXPECT_EQ(p.classes, (std::vector<uint8_t>{3, 3, 0}));
}

// At 72 dpi the half-inch margins are 36 pixels and the one-inch margins 72. The body runs from 84
// to 756, which is 672 pixels; at 11 a line that makes 61 lines, and the pixel left over is
// dropped so that no line crosses the bottom margin.
TEST(PrintPagination, BodyFrameAndLineHeight) {
  FixedPitch fm;
  Paginator p(fm, kPage);
  PrintSource src = Src(Numbered(10));
  PrintRequest req;  // margins 1.0, 0.5, 1.0, 0.5 inch
  p.BeginDoc();
  p.PrintText(src, req, "a.c");
  p.EndDoc();
  const TextLayout& l = p.LastLayout();
  EXPECT_EQ(l.top, 36);
  EXPECT_EQ(l.bottom, 792 - 36);
  EXPECT_EQ(l.left, 72);
  EXPECT_EQ(l.right, 612 - 72);
  EXPECT_EQ(l.line_height, 11);  // round(10 x 1.1)
  EXPECT_EQ(l.body_top, 36 + 11 + 37);
  EXPECT_EQ(l.lines_per_page, (756 - 84) / 11);
}

TEST(PrintPagination, LineNumbersAreLeftAlignedInTheWidestNumbersColumn) {
  EXPECT_EQ(LineNumberText(7, 1000), "7   :");
  EXPECT_EQ(LineNumberText(1000, 1000), "1000:");
  EXPECT_EQ(LineNumberText(3, 9), "3:");
  FixedPitch fm;
  Paginator p(fm, kPage);
  // A thousand lines make the widest number four digits although the first page shows only small
  // ones. The column is sized for the whole source, so the text starts at the same x on each page.
  // The blank after the colon belongs to the column, not to the text of LineNumberText.
  PrintSource src = Src(Numbered(1000));
  PrintRequest req;
  req.line_numbers = true;
  p.BeginDoc();
  p.PrintText(src, req, "a.c");
  p.EndDoc();
  const TextLayout& l = p.LastLayout();
  EXPECT_EQ(l.body_left, 72 + 6 * 5);  // "1000: " at 5 pixels a character
  EXPECT_TRUE(HasText(p.Pages()[0], "7   :"));
}

TEST(PrintPagination, SelectedLinesEndingInColumnOneStopOnTheLineBefore) {
  FixedPitch fm;
  Paginator p(fm, kPage);
  PrintSource src = Src(Numbered(40));
  src.selection_from = {{10, 4}};
  src.selection_to = {{21, 1}};
  PrintRequest req;
  req.selected_lines = true;
  req.line_numbers = true;
  p.BeginDoc();
  p.PrintText(src, req, "a.c");
  p.EndDoc();
  const TextLayout& l = p.LastLayout();
  EXPECT_EQ(l.first_line, 10);
  EXPECT_EQ(l.last_line, 20);
  std::vector<std::string> body = BodyTexts(p.Pages()[0], l.body_left);
  ASSERT_EQ(body.size(), 11u);
  EXPECT_EQ(body.front(), "line 10");
  EXPECT_EQ(body.back(), "line 20");
  EXPECT_TRUE(HasText(p.Pages()[0], "10:"));
  EXPECT_TRUE(HasText(p.Pages()[0], "20:"));
  EXPECT_FALSE(HasText(p.Pages()[0], "line 21"));
}

TEST(PrintPagination, FitToPageShrinksTheFontAndStopsAtFourPoints) {
  FixedPitch fm;
  PrintRequest req;
  req.fit_to_page = true;
  // 468 pixels of body: 100 characters are 500 pixels at 10 points and 450 at 9.
  PrintSource wide = Src({std::string(100, 'x'), "short"});
  Paginator p(fm, kPage);
  p.BeginDoc();
  p.PrintText(wide, req, "a.c");
  EXPECT_EQ(p.LastLayout().font_points, 9);
  EXPECT_EQ(p.LastLayout().body_left, 72);  // no line numbers: the left margin
  // Even at 4 points this line is 5000 x 4 / 2 = 10000 pixels wide, so no size would fit and the
  // search has to end at its lower limit, leaving the line to be clipped.
  PrintSource huge = Src({std::string(5000, 'x')});
  // BeginDoc starts over on the same Paginator: the page of the first text is gone, which is why a
  // single page is counted at the end.
  p.BeginDoc();
  p.PrintText(huge, req, "a.c");
  EXPECT_EQ(p.LastLayout().font_points, kSmallestFitPoints);
  p.EndDoc();
  ASSERT_EQ(p.Pages().size(), 1u);
}

TEST(PrintPagination, HeaderFooterAndRules) {
  FixedPitch fm;
  PrintRequest req;
  req.now = Noon();
  req.options.header = "%p%f    %d %t";
  req.options.footer = "footer %f";
  req.options.page_num_text = "Page %d of %d";
  req.options.page_number = PageNumberPlace::kTop;
  req.options.header_align = TextAlign::kLeft;
  req.options.footer_align = TextAlign::kCenter;
  req.options.page_num_align = TextAlign::kRight;
  req.options.header_margin = 0.5;
  req.options.footer_margin = 0.5;
  req.options.line_header = true;
  Paginator p(fm, kPage);
  p.BeginDoc();
  p.PrintText(Src(Numbered(3)), req, "/work/main.c");
  p.EndDoc();
  ASSERT_EQ(p.Pages().size(), 1u);
  const PrintedPage& page = p.Pages()[0];
  // The pointer leads into the page held by the Paginator, so it is good only until the next
  // BeginDoc. It is null when no item has exactly this text, hence the ASSERT before each use.
  auto find = [&](const std::string& text) -> const PageText* {
    for (const PageText& t : page.texts)
      if (t.text == text) return &t;
    return nullptr;
  };
  const PageText* header = find("/work/main.c    05-Dec-26 01:07 pm");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->x, 72);  // the options' left margin, 1 inch
  EXPECT_EQ(header->y, 36);
  const PageText* number = find("Page 1 of 1");
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->y, 36);
  // Right-aligned: the right margin is at 612 - 72 = 540 and the eleven characters take 55 pixels,
  // so the number starts at 485. The header's 34 characters end at 242, well before it, so nothing
  // had to be shortened.
  EXPECT_EQ(number->x, 612 - 72 - 11 * 5);
  const PageText* footer = find("footer main.c");
  ASSERT_NE(footer, nullptr);
  EXPECT_EQ(footer->y, 792 - 36);
  // Centred on the page's middle, 306, with half the text's width taken in whole pixels: 65 / 2 is
  // 32, which gives 274.
  EXPECT_EQ(footer->x, 306 - 13 * 5 / 2);
  ASSERT_EQ(page.rules.size(), 1u);
  EXPECT_EQ(page.rules[0].y1, p.LastLayout().body_top - 12);
  EXPECT_EQ(page.rules[0].width, 8);
}

// In the first case the number starts at 485 and four blanks are kept before it, so the title may
// reach from 72 to 465, room for 78 characters. The whole title has 94: 72 of path and 22 of
// blanks, date and time. It is printed as "...", the last 53 characters of the path and those 22.
TEST(PrintPagination, ALongPathNeverRunsIntoThePageNumber) {
  FixedPitch fm;  // 5 pixels a character at 10 points
  PrintRequest req;
  req.now = Noon();
  req.options.header = "%p%f    %d %t";
  req.options.footer = "%p%f";
  req.options.page_num_text = "Page %d of %d";
  req.options.header_align = TextAlign::kLeft;
  req.options.page_num_align = TextAlign::kRight;
  const std::string deep = "/home/user/projects/customer/firmware/version-two/sources/drivers/";
  struct Case {
    PageNumberPlace place;
    std::string file;
    TextAlign title_align;
  } cases[] = {
      {PageNumberPlace::kTop, deep + "main.c", TextAlign::kLeft},
      {PageNumberPlace::kTop, deep + deep + deep + "motor_controller.c", TextAlign::kLeft},
      {PageNumberPlace::kTop, deep + "main.c", TextAlign::kCenter},
      {PageNumberPlace::kBottom, deep + deep + "main.c", TextAlign::kLeft},
      {PageNumberPlace::kTop, "/w/main.c", TextAlign::kLeft},  // short: printed whole
  };
  for (const Case& k : cases) {
    req.options.page_number = k.place;
    // The title shares its line with the page number, in the header or in the footer according to
    // the place, so both get the alignment of the case.
    req.options.header_align = req.options.footer_align = k.title_align;
    Paginator p(fm, kPage);
    p.BeginDoc();
    p.PrintText(Src(Numbered(3)), req, k.file);
    p.EndDoc();
    ASSERT_EQ(p.Pages().size(), 1u);
    const PrintedPage& page = p.Pages()[0];
    const PageText* number = nullptr;
    for (const PageText& t : page.texts)
      if (t.text == "Page 1 of 1") number = &t;
    ASSERT_NE(number, nullptr);
    const std::string title_format = k.place == PageNumberPlace::kTop ? req.options.header : req.options.footer;
    const std::string whole = ExpandMacros(title_format, k.file, req.now);
    const PageText* title = nullptr;
    // The title is recognised by its position: it is the other item at the height of the page
    // number. Comparing addresses leaves out the number itself.
    for (const PageText& t : page.texts)
      if (&t != number && t.y == number->y) title = &t;
    ASSERT_NE(title, nullptr) << k.file;
    // Beside the number with blanks between, never under it, and cut at nothing it needs.
    const int title_right = title->x + fm.Width({}, 10, title->text);
    EXPECT_LE(title_right, number->x - 4 * 5) << k.file;
    EXPECT_LE(title_right, title->clip_right) << k.file;
    EXPECT_GE(title->x, 72) << k.file;
    // Only the last case has so short a path; its 31 characters take 155 pixels and need no cut.
    // The remaining checks apply to shortened titles.
    if (k.file.size() < 20) {
      EXPECT_EQ(title->text, whole);
      continue;
    }
    // The folders gave way from the left; the file name and (in the header) the date stay.
    EXPECT_EQ(title->text.rfind("...", 0), 0u) << title->text;
    EXPECT_NE(title->text.find(k.file.substr(k.file.rfind('/'))), std::string::npos) << title->text;
    if (k.place == PageNumberPlace::kTop) { EXPECT_NE(title->text.find("05-Dec-26 01:07 pm"), std::string::npos); }
    // As much of the path as fits: one more character would not.
    const std::string kept = title->text.substr(3);
    // The index in the path where the kept part begins. In the first case 75 characters follow the
    // dots, 22 of them blanks, date and time, so 53 of the path's 72 are kept and the cut is at
    // 19.
    const size_t cut = k.file.size() - (k.place == PageNumberPlace::kTop ? kept.size() - std::string("    05-Dec-26 01:07 pm").size() : kept.size());
    // A cut of 0 would mean that nothing was dropped, and cut - 1 below would wrap round, size_t
    // being unsigned.
    ASSERT_GT(cut, 0u);
    EXPECT_GT(title->x + fm.Width({}, 10, ExpandMacros(title_format, "..." + k.file.substr(cut - 1), req.now)),
              number->x - 4 * 5)
        << title->text;
  }
}

// An override of 11 gives ten lines a page: 15 lines take two pages, the empty file none and 4
// lines one. Both the number and the total start afresh with each file.
TEST(PrintPagination, PrintAllStartsEachFileOnAPageOfItsOwn) {
  FixedPitch fm;
  PrintRequest req;
  req.options.page_num_text = "Page %d of %d";
  req.lines_override = 11;
  std::vector<TitledSource> files = {
      {Src(Numbered(15)), "a.c"}, {Src({}), "empty.h"}, {Src(Numbered(4)), "b.c"}};
  std::vector<PrintedPage> pages = PaginateAll(fm, kPage, files, req);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_TRUE(HasText(pages[0], "Page 1 of 2"));
  EXPECT_TRUE(HasText(pages[1], "Page 2 of 2"));
  EXPECT_TRUE(HasText(pages[2], "Page 1 of 1"));
  EXPECT_TRUE(HasText(pages[2], "line 4"));
}

TEST(PrintColours, SyntaxPrintUsesTheFirstPresetOnADarkBackground) {
  FixedPitch fm;
  PrintRequest req;
  req.syntax_print = true;
  req.scheme = Preset(2).scheme;  // white on black
  PrintSource src = Src({"int a; // note"}, SourceKind::kSyntax);
  Paginator p(fm, kPage);
  p.BeginDoc();
  p.PrintText(src, req, "a.c");
  p.EndDoc();
  // The request asks for white on black, which would be lost on paper, so the expected colours
  // come from preset 0 instead. They are compared in resolved form.
  ColourScheme first = Preset(0).scheme.Resolved();
  bool keyword = false, comment = false;
  // The colour checks run only when their piece of text turns up. The two flags make the test fail
  // if the line was not split into coloured pieces at all.
  for (const PageText& t : p.Pages()[0].texts) {
    if (t.text == "int") {
      keyword = true;
      EXPECT_EQ(t.fg, first.Fg(kElementKeywords));
      EXPECT_EQ(t.x, 72);
    }
    if (t.text == "// note") {
      comment = true;
      EXPECT_EQ(t.fg, first.Fg(kElementComments));
      EXPECT_EQ(t.x, 72 + 7 * 5);
    }
  }
  EXPECT_TRUE(keyword);
  EXPECT_TRUE(comment);
  // A plain editor's text ignores Syntax print.
  src.kind = SourceKind::kPlain;
  // As a plain source the same line is a single item again, so HasText finds it whole.
  p.BeginDoc();
  p.PrintText(src, req, "a.c");
  EXPECT_TRUE(HasText(p.Pages()[0], "int a; // note"));
}

TEST(PrintColours, DifferenceColoursOnlyWithPrintColours) {
  FixedPitch fm;
  PrintSource src = Src({"D gone", "I new", "  same"}, SourceKind::kDiff);
  PrintRequest req;
  req.print_colours = true;
  Paginator p(fm, kPage);
  p.BeginDoc();
  p.PrintText(src, req, "cmp");
  const auto& texts = p.Pages()[0].texts;
  auto of = [&](const std::string& s) {
    for (const PageText& t : texts)
      if (t.text == s) return t;
    return PageText{};
  };
  // The low byte of a colour is red, so 0x0000FF is a red background, here under white text.
  EXPECT_EQ(of("D gone").bg, 0x0000FFu);
  EXPECT_EQ(of("D gone").fg, 0xFFFFFFu);
  EXPECT_TRUE(of("D gone").eol_fill);
  EXPECT_EQ(of("I new").bg, 0x008000u);
  EXPECT_EQ(of("  same").bg, 0xFFFFFFu);
  req.print_colours = false;
  p.BeginDoc();
  p.PrintText(src, req, "cmp");
  EXPECT_EQ(of("D gone").bg, kNoColour);
}

TEST(PrintTexts, MacrosReplaceTheirFirstOccurrenceOnly) {
  std::tm t = Noon();
  EXPECT_EQ(ExpandMacros("%p%f    %d %t", "/work/main.c", t), "/work/main.c    05-Dec-26 01:07 pm");
  // The file name is split off at a backslash as well as at a slash, and the second %f stays as
  // typed.
  EXPECT_EQ(ExpandMacros("%f and %f", "C:\\work\\main.c", t), "main.c and %f");
  EXPECT_EQ(ExpandMacros("%p|", "main.c", t), "|");
  // What a macro puts in is not searched for the others: a folder or file whose name holds "%d"
  // or "%t" is printed as it is, and the typed macros are replaced.
  EXPECT_EQ(ExpandMacros("%p%f    %d %t", "/home/u/100%done/main%t.c", t),
            "/home/u/100%done/main%t.c    05-Dec-26 01:07 pm");
  // Replacing one macro after the other in the growing text would find the %p inside the inserted
  // "b%p.c". The expected result keeps it and fills in the typed %p.
  EXPECT_EQ(ExpandMacros("%f %p", "/a%f/b%p.c", t), "b%p.c /a%f/");
  // Hours 0 and 12 both print as 12; only am and pm tell them apart. A plain remainder by 12 would
  // print 00.
  t.tm_hour = 0;
  EXPECT_EQ(MacroTime(t), "12:07 am");
  t.tm_hour = 12;
  EXPECT_EQ(MacroTime(t), "12:07 pm");
}

TEST(PrintTexts, PageNumberTextReplacesTwoNumbersAndNothingElse) {
  EXPECT_EQ(PageNumberText("Page %d of %d", 2, 5), "Page 2 of 5");
  EXPECT_EQ(PageNumberText("Page %d", 3, 9), "Page 3");
  // The text is typed by the user, so it must not be used as a printf format: %s and %n would look
  // for arguments that are not there. The first two %d take the page and the count, and everything
  // else is copied, a percent sign at the end included.
  EXPECT_EQ(PageNumberText("%s %n %x %d %d %d", 1, 2), "%s %n %x 1 2 %d");
  EXPECT_EQ(PageNumberText("100%", 1, 1), "100%");
}

TEST(PrintTexts, AlignedX) {
  EXPECT_EQ(AlignedX(TextAlign::kLeft, 50, 600, 72, 36), 72);
  EXPECT_EQ(AlignedX(TextAlign::kRight, 50, 600, 72, 36), 600 - 36 - 50);
  // Centring ignores both margins, and the odd width 51 is halved to 25, so the text starts at
  // 275.
  EXPECT_EQ(AlignedX(TextAlign::kCenter, 51, 600, 72, 36), 300 - 25);
}

TEST(PrintSettingsFile, DefaultsAndRoundTrip) {
  std::string dir = test::MakeTempDir("print");
  IniFile ini(dir + "/jxw.ini");
  // The folder is new and holds no jxw.ini yet, so each value read here is a default.
  PrintSettings s = LoadPrintSettings(ini);
  EXPECT_EQ(s.margins, (BodyMargins{1.0, 0.5, 1.0, 0.5}));
  EXPECT_EQ(s.options.page_number, PageNumberPlace::kTop);
  EXPECT_EQ(s.options.page_num_align, TextAlign::kRight);
  EXPECT_EQ(s.options.page_num_text, "Page %d of %d");
  EXPECT_EQ(s.options.header, "%p%f    %d %t");
  EXPECT_EQ(s.options.header_align, TextAlign::kLeft);
  EXPECT_EQ(s.options.footer_margin, 0.5);
  EXPECT_TRUE(s.options.line_header);
  EXPECT_FALSE(s.options.line_footer);
  PrintChoices c = LoadPrintChoices(ini);
  EXPECT_FALSE(c.syntax_print);
  EXPECT_FALSE(c.line_numbers);

  s.margins.left = 0.75;
  s.options.footer = "%f";
  s.options.footer_align = TextAlign::kCenter;
  s.options.page_number = PageNumberPlace::kNone;
  s.options.line_footer = true;
  ASSERT_TRUE(SavePrintSettings(s, ini));
  ASSERT_TRUE(SavePrintChoices({true, true}, ini));
  // A second IniFile on the same path shows that the values reached the disk and were not merely
  // kept in the first object.
  IniFile again(dir + "/jxw.ini");
  PrintSettings r = LoadPrintSettings(again);
  EXPECT_EQ(r.margins, s.margins);
  EXPECT_EQ(r.options, s.options);
  EXPECT_TRUE(LoadPrintChoices(again).syntax_print);
  EXPECT_EQ(again.ReadString("printer", "margin_left", ""), "0.75");
  EXPECT_EQ(again.ReadString("printer", "footer_line", ""), "1");
}

// Each value is judged by itself: a word, a negative margin and choices out of range fall back to
// their own defaults without spoiling the others. The comma in 1,250.5 is taken as a thousands
// separator. A margin that wide is accepted here, since loading does not compare it with the page.
TEST(PrintSettingsFile, BadValuesKeepTheirDefaults) {
  std::string dir = test::MakeTempDir("print");
  std::ofstream(dir + "/jxw.ini") << "[printer]\nmargin_left=wide\nmargin_top=-2\npagenum_style=7\n"
                                     "header_align=-1\nmargin_right=1,250.5\n";
  IniFile ini(dir + "/jxw.ini");
  PrintSettings s = LoadPrintSettings(ini);
  EXPECT_EQ(s.margins.left, 1.0);
  EXPECT_EQ(s.margins.top, 0.5);
  EXPECT_EQ(s.margins.right, 1250.5);
  EXPECT_EQ(s.options.page_number, PageNumberPlace::kTop);
  EXPECT_EQ(s.options.header_align, TextAlign::kLeft);
}

TEST(PrintSettingsFile, MeasuresAsThePageSetupWritesThem) {
  EXPECT_EQ(FormatMeasure(1.0), "1.000");
  EXPECT_EQ(FormatMeasure(1234.5), "1,234.500");
  double v = 0;
  EXPECT_TRUE(ParseMeasure(" 0.75 ", &v));
  EXPECT_EQ(v, 0.75);
  EXPECT_TRUE(ParseMeasure("1,000.5", &v));
  EXPECT_EQ(v, 1000.5);
  // The whole field must be a number: reading just the leading digits would take "1in" as 1. "nan"
  // is refused too, although strtod accepts it, because comparisons with it are false and range
  // checks would miss it.
  EXPECT_FALSE(ParseMeasure("1in", &v));
  EXPECT_FALSE(ParseMeasure("", &v));
  EXPECT_FALSE(ParseMeasure("nan", &v));
}

// 20 of the 740 pixels stay free around the page. The remaining 720 over the 1056 pixels of an
// 11-inch page at 96 dpi give 0.68.
TEST(PreviewModel, FitToPageOnA740PixelWindow) {
  PreviewModel m(3, LetterPage(96), 96);
  m.Layout(900, 740);
  EXPECT_DOUBLE_EQ(m.Factor(), 720.0 / 96 / 11);
  EXPECT_EQ(m.ZoomLabel(), "68%");
  EXPECT_TRUE(m.FitToPageDown());
}

TEST(PreviewModel, ZoomToolClicks) {
  PreviewModel m(1, LetterPage(96), 96);
  m.SelectZoom(6);  // 100%
  m.Layout(800, 600);
  m.ZoomClick(true);
  m.ZoomClick(true);
  EXPECT_EQ(m.ZoomIndex(), kZoomCustom);
  EXPECT_EQ(m.ZoomLabel(), "225%");
  m.ZoomClick(false);
  PreviewPlacement p = m.Layout(800, 600);
  EXPECT_EQ(m.ZoomLabel(), "150%");
  EXPECT_EQ(p.panel_width, static_cast<int>(96 * 1.5 * 816 / 96));
  // Each click multiplies by 1.5, so from 150% the fifth click would pass 1000%. The later ones
  // change nothing, as the zoom stops there.
  for (int i = 0; i < 20; ++i) m.ZoomClick(true);
  EXPECT_EQ(m.ZoomLabel(), "1,000%");
  // The clicked point 400 moves to 600 as the page grows from 816 to 1224. Scrolling to 600 less
  // half the 600-pixel window puts it in the middle.
  EXPECT_EQ(ZoomScrollPosition(1224, 816, 400, 600), 600 - 300);
}

// A height of 1076 less 20 is exactly 1056, so the factor is 1 and the panels are 816 wide. Two
// panels and the gap of 20 take 1652 pixels; half of that from the middle, 999, puts the first at
// 173 and the second at 1009.
TEST(PreviewModel, LayoutCentresPanelsAndTwoPagesSitSideBySide) {
  PreviewModel m(4, LetterPage(96), 96);
  m.SetTwoPages(true);
  PreviewPlacement p = m.Layout(2000, 1076);
  EXPECT_TRUE(p.second_visible);
  EXPECT_EQ(p.panel_height, 1056);
  EXPECT_EQ(p.container_height, 1076);
  EXPECT_EQ(p.first_y, 10);
  EXPECT_EQ(p.container_width, 1999);
  int total = 2 * (816 + 20);
  EXPECT_EQ(p.first_x, 1999 / 2 - (total - 20) / 2);
  EXPECT_EQ(p.second_x, p.first_x + 816 + 20);
  EXPECT_EQ(m.SecondPage(), 1);
  m.SelectZoom(4);  // any other item puts "&1" down
  p = m.Layout(2000, 1076);
  EXPECT_FALSE(m.TwoPages());
  EXPECT_FALSE(p.second_visible);
  // A tiny window still gives a page.
  m.SelectZoom(kZoomFitToPage);
  // Five pixels less the 20 kept free would be negative, so the factor needs a lower bound above
  // zero.
  p = m.Layout(5, 5);
  EXPECT_GT(m.Factor(), 0);
}

TEST(PreviewModel, NavigationEnablesItsButtons) {
  PreviewModel m(5, LetterPage(96), 96);
  EXPECT_FALSE(m.PrevEnabled());
  EXPECT_TRUE(m.NextEnabled());
  EXPECT_TRUE(m.GoPageEnabled());
  m.Last();
  EXPECT_EQ(m.PageLabel(), "Page 5 of 5");
  EXPECT_FALSE(m.NextEnabled());
  EXPECT_TRUE(m.PrevEnabled());
  // Current counts from 0 and the label from 1. A page past the end is brought back to the last,
  // index 4 of five pages.
  m.GoTo(99);
  EXPECT_EQ(m.Current(), 4);
  m.Prev();
  EXPECT_EQ(m.Current(), 3);
  // Without pages the index stays at 0, so the label reads page 1 of 0, and the buttons must be
  // off because there is nothing to move to.
  PreviewModel empty(0, LetterPage(96), 96);
  EXPECT_EQ(empty.PageLabel(), "Page 1 of 0");
  EXPECT_FALSE(empty.NextEnabled());
  EXPECT_FALSE(empty.PrevEnabled());
  EXPECT_FALSE(empty.GoPageEnabled());
  // One line an inch, within the page: 816 pixels are 8.5 inches, so the eighth line at 768 is the
  // last, and there is none at the edge 0.
  EXPECT_EQ(GridLines(816, 96), (std::vector<int>{96, 192, 288, 384, 480, 576, 672, 768}));
}

}  // namespace
}  // namespace jx::ide
