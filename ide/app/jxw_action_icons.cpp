/*
 * Turns an action's image name into a QIcon. One static table pairs each name with desktop theme
 * names and a drawing function; ActionIcon tries the theme names in order and falls back to
 * DrawnActionIcon, which paints the drawing at several pixel sizes. The drawings are built from
 * small shape helpers that share one QPainter and leave their pen and brush set on it, so later
 * shapes cover earlier ones and the order of calls matters. Pixmaps are created on the way, so a
 * QGuiApplication must exist before an icon is asked for.
 */
#include "ide/app/jxw_action_icons.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <QPainterPath>
#include <QPixmap>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace jx::ide {

namespace {

// The drawings work on a 16 x 16 grid, scaled to the size asked for.
using Draw = std::function<void(QPainter&)>;

// The palette is shared by all drawings, so a change here recolours many icons at once. Outline
// shades are mostly derived at the point of use with darker(), where 150 means a brightness
// divided by 1.5. kInk must stay ahead of Ink and Lines, which use it as a default argument.
const QColor kInk(0x3a, 0x3a, 0x3a);
const QColor kPaper(0xfc, 0xfc, 0xfa);
const QColor kFolder(0xe6, 0xb4, 0x4c);
const QColor kFolderDark(0xb8, 0x86, 0x2a);
const QColor kBlue(0x34, 0x65, 0xa4);
const QColor kGreen(0x3d, 0x8f, 0x35);
const QColor kRed(0xc6, 0x2b, 0x2b);
const QColor kChip(0x44, 0x46, 0x4c);
const QColor kMetal(0xb8, 0xbc, 0xc2);
const QColor kPurple(0x75, 0x50, 0x9b);
const QColor kOrange(0xd8, 0x72, 0x1e);

// Width is in grid units and scales with the painter: 1.0 is one pixel in a 16 pixel icon and
// three in a 48 pixel one. The round caps add half the width beyond each end of a line.
QPen Ink(const QColor& c = kInk, double width = 1.0) {
  QPen pen(c, width);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setCapStyle(Qt::RoundCap);
  return pen;
}

// --- pieces -------------------------------------------------------------------------------------

// A sheet of paper with a folded corner and, when LINES, lines of text.
void Page(QPainter& p, QRectF r, bool lines = true) {
  QPainterPath sheet;
  // The fold scales with the sheet: a page 10 wide loses a corner of 3.2.
  const double fold = r.width() * 0.32;
  sheet.moveTo(r.left(), r.top());
  sheet.lineTo(r.right() - fold, r.top());
  sheet.lineTo(r.right(), r.top() + fold);
  sheet.lineTo(r.right(), r.bottom());
  sheet.lineTo(r.left(), r.bottom());
  sheet.closeSubpath();
  p.setPen(Ink());
  p.setBrush(kPaper);
  p.drawPath(sheet);
  // The outline cuts the corner off diagonally; these two strokes add the inner edges that make it
  // read as a turned-down flap.
  p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
  p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
  // Small or mostly covered pages leave the text out; the painter then still holds the ink pen and
  // paper brush.
  if (!lines) return;
  p.setPen(Ink(QColor(0x8a, 0x8f, 0x99)));
  // Text begins below the fold and stops short of the lower edge. For the sheet at top 1.5 with
  // width 10 and height 13, y takes 6.7, 8.7, 10.7 and 12.7.
  for (double y = r.top() + fold + 2; y < r.bottom() - 1; y += 2)
    p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

// Paints a darker back with a tab and then a lighter front over it; OPEN only changes the shape of
// the front. The fixed offsets need a height of more than 5 units.
void Folder(QPainter& p, QRectF r, bool open) {
  p.setPen(Ink(kFolderDark));
  p.setBrush(kFolder.darker(110));
  QPainterPath back;
  back.moveTo(r.left(), r.bottom());
  back.lineTo(r.left(), r.top());
  back.lineTo(r.left() + r.width() * 0.4, r.top());
  // The tab ends in a slope, dropping 2 units between 40 and 50 percent of the width.
  back.lineTo(r.left() + r.width() * 0.5, r.top() + 2);
  back.lineTo(r.right(), r.top() + 2);
  back.lineTo(r.right(), r.bottom());
  back.closeSubpath();
  p.drawPath(back);
  p.setBrush(kFolder);
  if (open) {
    QPainterPath front;
    front.moveTo(r.left(), r.bottom());
    front.lineTo(r.left() + 2.5, r.top() + 5);
    // The leaning front reaches 1 unit past the right of r, so an open folder needs that room:
    // with r ending at 13.5 it goes to 14.5.
    front.lineTo(r.right() + 1, r.top() + 5);
    front.lineTo(r.right() - 1.5, r.bottom());
    front.closeSubpath();
    p.drawPath(front);
  } else {
    // Starting 4 units down leaves the tab and a strip of the back visible.
    p.drawRect(QRectF(r.left(), r.top() + 4, r.width(), r.height() - 4));
  }
}

void Floppy(QPainter& p, QRectF r) {
  p.setPen(Ink(kBlue.darker(150)));
  p.setBrush(kBlue);
  QPainterPath disk;
  disk.moveTo(r.left(), r.top());
  // The top right corner is cut by 2 units, which tells the disk from a plain square.
  disk.lineTo(r.right() - 2, r.top());
  disk.lineTo(r.right(), r.top() + 2);
  disk.lineTo(r.right(), r.bottom());
  disk.lineTo(r.left(), r.bottom());
  disk.closeSubpath();
  p.drawPath(disk);
  p.setBrush(kPaper);
  // The label ends 3 units from the right edge, clear of the cut corner; on a 12 unit disk it
  // covers 2 to 9.
  p.drawRect(QRectF(r.left() + 2, r.top(), r.width() - 5, r.height() * 0.38));
  p.setBrush(kMetal);
  // Centred, as 0.28 + 0.44 leaves another 0.28 on the right, and it rests on the bottom edge.
  p.drawRect(QRectF(r.left() + r.width() * 0.28, r.bottom() - r.height() * 0.38, r.width() * 0.44, r.height() * 0.38));
}

// Three overlapping layers in paint order: the feed sheet, the body over its lower end, and the
// printed sheet over the body.
void Printer(QPainter& p, QRectF r) {
  p.setPen(Ink());
  p.setBrush(kPaper);
  p.drawRect(QRectF(r.left() + 3, r.top(), r.width() - 6, r.height() * 0.45));
  p.setBrush(kMetal);
  // The body starts at 35 percent of the height while the sheet above runs to 45, so no gap shows
  // between them at any size.
  p.drawRoundedRect(QRectF(r.left(), r.top() + r.height() * 0.35, r.width(), r.height() * 0.42), 1.5, 1.5);
  p.setBrush(kPaper);
  p.drawRect(QRectF(r.left() + 3, r.top() + r.height() * 0.62, r.width() - 6, r.height() * 0.38));
  p.setPen(Ink(kGreen));
  // A point drawn with a round-capped pen gives a dot as wide as the pen, here the green lamp on
  // the body.
  p.drawPoint(QPointF(r.right() - 2, r.top() + r.height() * 0.48));
}

void Magnifier(QPainter& p, QPointF centre, double radius) {
  p.setPen(Ink(kInk, 1.6));
  // The handle starts at 0.7 of the radius on both axes, which is almost on the rim, and is
  // painted first so the lens covers its inner end. It reaches 1.9 radii: centre 6.5 with radius
  // 4.2 ends near 14.5.
  p.drawLine(centre + QPointF(radius * 0.7, radius * 0.7), centre + QPointF(radius * 1.9, radius * 1.9));
  p.setPen(Ink(kInk, 1.2));
  p.setBrush(QColor(0xd6, 0xe6, 0xf6));
  p.drawEllipse(centre, radius, radius);
}

// Only the pen is changed, so a brush set earlier stays in force afterwards.
void Cross(QPainter& p, QPointF centre, double half, const QColor& colour = kRed) {
  p.setPen(Ink(colour, 1.8));
  p.drawLine(centre + QPointF(-half, -half), centre + QPointF(half, half));
  p.drawLine(centre + QPointF(-half, half), centre + QPointF(half, -half));
}

// The tip is the lower left point and the body runs up and to the right. Tip (7.5, 15) with length
// 7.5 puts the far corner at (15, 5.5), so allow length + 2 units above the tip.
void Pencil(QPainter& p, QPointF tip, double length) {
  p.setPen(Ink(QColor(0x7a, 0x52, 0x12)));
  p.setBrush(QColor(0xf2, 0xc1, 0x3a));
  QPainterPath pen;
  pen.moveTo(tip);
  pen.lineTo(tip + QPointF(1.0, -3.0));
  pen.lineTo(tip + QPointF(length, -length - 2.0));
  pen.lineTo(tip + QPointF(length - 3.0, -length + 1.0));
  pen.lineTo(tip + QPointF(3.0, -1.0));
  pen.closeSubpath();
  p.drawPath(pen);
}

// An arrow along a straight line, its head at TO.
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour, double width = 1.8) {
  p.setPen(Ink(colour, width));
  p.drawLine(from, to);
  const QPointF d = to - from;
  // The floor keeps the division below from being by zero when FROM equals TO; the head then
  // shrinks to a point.
  const double length = std::max(0.01, std::hypot(d.x(), d.y()));
  // u points along the shaft and n is u turned by a right angle, so the head can be built for any
  // direction.
  const QPointF u = d / length, n(-u.y(), u.x());
  // The point goes 1.2 units past TO, and the base sits 2.8 behind it and 5.2 wide. From (2, 8) to
  // (13, 8) the tip is at x = 14.2 and the base at x = 10.2, from y = 5.4 to 10.6.
  QPolygonF head({to + u * 1.2, to - u * 2.8 + n * 2.6, to - u * 2.8 - n * 2.6});
  // The head has its own 1.0 pen, so a thick shaft does not swell its outline.
  p.setPen(Ink(colour, 1.0));
  p.setBrush(colour);
  p.drawPolygon(head);
}

// An integrated circuit: a dark body with legs on both long sides.
void Chip(QPainter& p, QRectF r) {
  p.setPen(Ink(kMetal.darker(130)));
  // Legs are spaced 2.5 apart and their number follows the height: top 4 and height 10 give y =
  // 5.5, 8, 10.5 and 13. They stick out 1.5 units beyond r on both sides, which callers must allow
  // for when placing the body.
  for (double y = r.top() + 1.5; y < r.bottom() - 0.5; y += 2.5) {
    p.drawLine(QPointF(r.left() - 1.5, y), QPointF(r.left(), y));
    p.drawLine(QPointF(r.right(), y), QPointF(r.right() + 1.5, y));
  }
  p.setPen(Ink(kChip.darker(120)));
  p.setBrush(kChip);
  p.drawRoundedRect(r, 1, 1);
  p.setPen(Ink(kMetal));
  // The small ring marks the pin 1 corner; the brush is still the body colour, so just its rim
  // stands out.
  p.drawEllipse(QPointF(r.left() + 2, r.top() + 2), 0.6, 0.6);
}

// Built around c with fixed sizes: 5.5 units to either side, 7 up to the feelers and 5.4 down,
// before pen width. Centred at (8, 8.5) it spans x 2.5 to 13.5 and y 1.5 to 13.9.
void Bug(QPainter& p, QPointF c) {
  p.setPen(Ink(kInk, 1.0));
  for (double dy : {-2.0, 0.5, 3.0}) {
    // Legs start 2.5 from the middle, inside the body's half width of 3.4, and are drawn first so
    // that the body hides their inner ends.
    p.drawLine(c + QPointF(-2.5, dy), c + QPointF(-5.5, dy - 1.0));
    p.drawLine(c + QPointF(2.5, dy), c + QPointF(5.5, dy - 1.0));
  }
  p.drawLine(c + QPointF(-1.2, -5.0), c + QPointF(-2.5, -7.0));
  p.drawLine(c + QPointF(1.2, -5.0), c + QPointF(2.5, -7.0));
  p.setBrush(kGreen);
  p.drawEllipse(c + QPointF(0, 0.8), 3.4, 4.6);
  p.setBrush(kInk);
  p.drawEllipse(c + QPointF(0, -4.2), 2.0, 1.6);
  p.setPen(Ink(kGreen.darker(150)));
  // Drawn last so that the line down the back lies over both head and body.
  p.drawLine(c + QPointF(0, -3.0), c + QPointF(0, 5.2));
}

void Play(QPainter& p, QRectF r, const QColor& colour) {
  p.setPen(Ink(colour.darker(140)));
  p.setBrush(colour);
  // The left side of r is the base and the middle of its right side the apex; drawPolygon closes
  // the triangle.
  p.drawPolygon(QPolygonF({r.topLeft(), QPointF(r.right(), r.center().y()), r.bottomLeft()}));
}

// A curved arrow from FROM to TO bending through VIA.
void CurvedArrow(QPainter& p, QPointF from, QPointF via, QPointF to, const QColor& colour) {
  QPainterPath path(from);
  // VIA is a control point that pulls the curve; the curve does not pass through it, and it may
  // lie off the grid.
  path.quadTo(via, to);
  p.setPen(Ink(colour, 1.6));
  // Without this, a brush left by an earlier shape would fill the area between the curve and its
  // chord.
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  // A quadratic curve arrives at its end in the direction from the control point, so the head is
  // aligned with TO minus VIA rather than with FROM. Its size matches the one in Arrow.
  const QPointF d = to - via;
  const double length = std::max(0.01, std::hypot(d.x(), d.y()));
  const QPointF u = d / length, n(-u.y(), u.x());
  p.setPen(Ink(colour, 1.0));
  p.setBrush(colour);
  p.drawPolygon(QPolygonF({to + u * 1.2, to - u * 2.8 + n * 2.6, to - u * 2.8 - n * 2.6}));
}

void Lines(QPainter& p, double x, double y, int count, double width, const QColor& colour = kInk) {
  p.setPen(Ink(colour, 1.2));
  // Rows are 3 units apart and every second one is 2 units shorter, for a ragged text edge. Four
  // rows at x = 9, y = 3 and width 6 end at 15, 13, 15 and 13.
  for (int i = 0; i < count; ++i) p.drawLine(QPointF(x, y + i * 3), QPointF(x + width - (i % 2) * 2, y + i * 3));
}

void Text(QPainter& p, QRectF r, const char* text, const QColor& colour, double size, bool bold = true) {
  QFont font("DejaVu Sans Mono");
  // The hint makes Qt look for another fixed-width font where the named one is not installed.
  font.setStyleHint(QFont::Monospace);
  // Pixel sizes are whole numbers of at least 1, so fractions are cut off: 6.5 becomes 6. The size
  // is in grid units and is enlarged by the painter's scale.
  font.setPixelSize(std::max(1, static_cast<int>(size)));
  font.setBold(bold);
  p.setFont(font);
  p.setPen(colour);
  // The text is centred in r and read as Latin-1, so characters outside that set cannot be passed.
  p.drawText(r, Qt::AlignCenter, QString::fromLatin1(text));
}

// The radius is that of the fill; half the outline's width lies outside it.
void Circle(QPainter& p, QPointF c, double r, const QColor& fill) {
  p.setPen(Ink(fill.darker(140)));
  p.setBrush(fill);
  p.drawEllipse(c, r, r);
}

void Gear(QPainter& p, QPointF c, double r) {
  p.setPen(Ink(kInk, 1.0));
  p.setBrush(kMetal);
  QPainterPath teeth;
  for (int i = 0; i < 8; ++i) {
    // Eight teeth, 45 degrees apart.
    const double a = i * 3.14159265358979 / 4;
    const QPointF d(std::cos(a), std::sin(a));
    // Teeth are small circles centred on the rim, so the wheel reaches 1.32 r: with r = 3 at 11.5
    // it ends near 15.5.
    teeth.addEllipse(c + d * r, r * 0.32, r * 0.32);
  }
  teeth.addEllipse(c, r * 0.95, r * 0.95);
  // Merging the circles gives one outer outline. Unmerged, the inner arcs would be stroked too,
  // and the path's odd-even fill would leave holes where the teeth overlap the disc.
  p.drawPath(teeth.simplified());
  p.setBrush(kPaper);
  // The hub is painted in paper colour, not cut out, so it hides whatever lies behind the gear.
  p.drawEllipse(c, r * 0.38, r * 0.38);
}

// --- the images ---------------------------------------------------------------------------------

struct IconSpec {
  // The lookup key, compared by content. Keep it unique, because both searches stop at the first
  // match.
  const char* image;
  std::vector<const char*> theme;  // the desktop theme's names, first found wins
  // Expects a painter already scaled to the 16 unit grid, as Drawn sets it up.
  Draw draw;
};

// The table is built on the first call and then shared by reference for the life of the program.
// Its order is also the order in which ActionIconImages lists the names. An entry with an empty
// theme list goes straight to its drawing.
const std::vector<IconSpec>& Icons() {
  static const std::vector<IconSpec> icons = {
      {"new", {"document-new"}, [](QPainter& p) {
         Page(p, QRectF(2.5, 1.5, 10, 13));
         Text(p, QRectF(8, 0, 8, 8), "*", kOrange, 9);
       }},
      {"open", {"document-open"}, [](QPainter& p) { Folder(p, QRectF(1.5, 3.5, 12, 10), true); }},
      {"save", {"document-save"}, [](QPainter& p) { Floppy(p, QRectF(2, 2, 12, 12)); }},
      {"saveas", {"document-save-as"}, [](QPainter& p) {
         Floppy(p, QRectF(1, 1, 11, 11));
         Pencil(p, QPointF(7.5, 15), 7.5);
       }},
      {"saveall", {"document-save-all"}, [](QPainter& p) {
         // The rear disk goes first, so the second one covers its lower left part and looks
         // closer.
         Floppy(p, QRectF(5, 1, 10, 10));
         Floppy(p, QRectF(1, 5, 10, 10));
       }},
      {"close", {"document-close", "window-close"}, [](QPainter& p) {
         Page(p, QRectF(2.5, 1.5, 10, 13));
         Cross(p, QPointF(11, 11), 2.6);
       }},
      {"closeall", {}, [](QPainter& p) {
         // The rear sheet is mostly hidden, so its text lines are left out.
         Page(p, QRectF(5, 0.5, 9, 11), false);
         Page(p, QRectF(2, 3.5, 9, 11));
         Cross(p, QPointF(11.5, 12), 2.4);
       }},
      {"print", {"document-print"}, [](QPainter& p) { Printer(p, QRectF(1.5, 2, 13, 12)); }},
      {"printsetup", {"document-page-setup", "document-print-preview"}, [](QPainter& p) {
         Printer(p, QRectF(0.5, 1, 12, 11));
         Gear(p, QPointF(11.5, 11.5), 3.0);
       }},
      {"exit", {"application-exit"}, [](QPainter& p) {
         p.setPen(Ink());
         p.setBrush(QColor(0xa4, 0x78, 0x4a));
         p.drawRect(QRectF(2.5, 1.5, 7, 13));
         p.setBrush(kInk);
         p.drawEllipse(QPointF(8, 8.5), 0.7, 0.7);
         Arrow(p, QPointF(8, 8), QPointF(15, 8), kRed);
       }},
      {"projopen", {"folder-open"}, [](QPainter& p) {
         Folder(p, QRectF(1.5, 4.5, 12, 9.5), true);
         Chip(p, QRectF(9.5, 1, 4, 5));
       }},
      {"openall", {}, [](QPainter& p) {
         Page(p, QRectF(6, 0.5, 8, 9), false);
         Page(p, QRectF(3.5, 2, 8, 9), false);
         Folder(p, QRectF(1, 6.5, 13, 8), true);
       }},
      {"printall", {}, [](QPainter& p) {
         Page(p, QRectF(7, 0.5, 8, 8), false);
         Page(p, QRectF(4.5, 1.5, 8, 8), false);
         Printer(p, QRectF(0.5, 4, 12, 11));
       }},
      {"findproject", {}, [](QPainter& p) {
         Folder(p, QRectF(0.5, 1.5, 12, 10), false);
         Magnifier(p, QPointF(9.5, 9.5), 3.2);
       }},
      {"includedirs", {}, [](QPainter& p) {
         Folder(p, QRectF(0.5, 2.5, 11, 9), false);
         Folder(p, QRectF(4.5, 6.5, 11, 8.5), false);
         Text(p, QRectF(4.5, 9, 11, 6.5), "#", kInk, 6.5);
       }},
      {"projclose", {}, [](QPainter& p) {
         Folder(p, QRectF(1.5, 2.5, 12, 10), false);
         Cross(p, QPointF(11.5, 11.5), 2.6);
       }},
      {"undo", {"edit-undo"}, [](QPainter& p) {
         // The control point at upper right makes the arrow leave upward and arrive pointing left,
         // slightly down.
         CurvedArrow(p, QPointF(13, 13), QPointF(14, 4), QPointF(3, 6), kBlue);
       }},
      {"cut", {"edit-cut"}, [](QPainter& p) {
         p.setPen(Ink(kInk, 1.3));
         // The two blades cross at about (8, 6.6), and each ring below sits near the end of the
         // opposite blade.
         p.drawLine(QPointF(5, 1.5), QPointF(10, 10));
         p.drawLine(QPointF(11, 1.5), QPointF(6, 10));
         p.setBrush(Qt::NoBrush);
         p.setPen(Ink(kRed, 1.5));
         p.drawEllipse(QPointF(4.5, 12), 2.3, 2.3);
         p.drawEllipse(QPointF(11.5, 12), 2.3, 2.3);
       }},
      {"copy", {"edit-copy"}, [](QPainter& p) {
         Page(p, QRectF(1.5, 1, 8.5, 10));
         Page(p, QRectF(6, 5, 8.5, 10));
       }},
      {"paste", {"edit-paste"}, [](QPainter& p) {
         p.setPen(Ink(QColor(0x7a, 0x52, 0x12)));
         p.setBrush(QColor(0xc8, 0x92, 0x4a));
         p.drawRoundedRect(QRectF(1.5, 2.5, 10, 12.5), 1, 1);
         p.setBrush(kMetal);
         p.drawRect(QRectF(4, 1, 5, 3));
         Page(p, QRectF(6.5, 6, 8, 9.5));
       }},
      {"selectall", {"edit-select-all"}, [](QPainter& p) {
         Page(p, QRectF(2.5, 1.5, 11, 13), false);
         // No pen, so the selection block has no border of its own.
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(0x6a, 0x9c, 0xd8));
         p.drawRect(QRectF(4, 6, 8, 7));
         Lines(p, 4.5, 7, 3, 7, kPaper);
       }},
      {"copyfromfile", {"document-import"}, [](QPainter& p) {
         Page(p, QRectF(6, 1.5, 9, 13));
         // The arrow lies over the page and points into it; pastetofile reverses the idea,
         // starting on the page and pointing out.
         Arrow(p, QPointF(1, 8), QPointF(8.5, 8), kGreen);
       }},
      {"pastetofile", {"document-export"}, [](QPainter& p) {
         Page(p, QRectF(1, 1.5, 9, 13));
         Arrow(p, QPointF(7, 8), QPointF(14.5, 8), kBlue);
       }},
      {"find", {"edit-find"}, [](QPainter& p) { Magnifier(p, QPointF(6.5, 6.5), 4.2); }},
      {"replace", {"edit-find-replace"}, [](QPainter& p) {
         Magnifier(p, QPointF(5.5, 5.5), 3.6);
         Pencil(p, QPointF(8, 15.5), 7);
       }},
      {"findnext", {}, [](QPainter& p) {
         Magnifier(p, QPointF(5.5, 5.5), 3.6);
         Arrow(p, QPointF(12.5, 6), QPointF(12.5, 14), kGreen, 1.6);
       }},
      {"brace", {}, [](QPainter& p) { Text(p, QRectF(0, 0, 16, 16), "{}", kBlue, 12); }},
      {"braceext", {}, [](QPainter& p) {
         // The shaded block behind the braces is what sets this icon apart from the plain brace
         // one.
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(0x9c, 0xc2, 0xea));
         p.drawRect(QRectF(1, 3, 14, 10));
         Text(p, QRectF(0, 0, 16, 16), "{}", kBlue, 12);
       }},
      {"indent", {"format-indent-more"}, [](QPainter& p) {
         Lines(p, 2, 2.5, 1, 12);
         // The two middle rows start at 7 instead of 2, leaving the gap that the arrow fills.
         Lines(p, 7, 6.5, 2, 7);
         Lines(p, 2, 13, 1, 12);
         Arrow(p, QPointF(1.5, 8), QPointF(5, 8), kGreen, 1.4);
       }},
      {"nextwin", {"go-next"}, [](QPainter& p) { Arrow(p, QPointF(2, 8), QPointF(13, 8), kBlue, 2.4); }},
      {"prevwin", {"go-previous"}, [](QPainter& p) { Arrow(p, QPointF(14, 8), QPointF(3, 8), kBlue, 2.4); }},
      {"compile", {"run-build", "system-run"}, [](QPainter& p) {
         Page(p, QRectF(1, 0.5, 8, 10));
         Arrow(p, QPointF(6, 9), QPointF(9.5, 12.5), kGreen, 1.4);
         Chip(p, QRectF(10, 9, 4.5, 6));
       }},
      {"list", {}, [](QPainter& p) {
         Page(p, QRectF(2, 1, 12, 14), false);
         // Both columns start at y = 6 with three rows, so they line up at 6, 9 and 12 like a
         // listing.
         Lines(p, 4, 6, 3, 3, kBlue);
         Lines(p, 8, 6, 3, 4.5, kInk);
       }},
      {"symbols", {}, [](QPainter& p) {
         Page(p, QRectF(2, 1, 12, 14), false);
         p.setPen(Ink(kPurple));
         for (double y : {6.0, 9.0, 12.0}) {
           // Each box is centred on its row, so the line to its right meets it at mid height.
           p.drawRect(QRectF(4, y - 1, 2, 2));
           p.drawLine(QPointF(7.5, y), QPointF(12, y));
         }
       }},
      {"calltree", {}, [](QPainter& p) {
         p.setPen(Ink(kInk, 1.0));
         // Connecting lines come before the nodes, whose filled circles then cover the joints.
         p.drawLine(QPointF(4, 4), QPointF(4, 12));
         p.drawLine(QPointF(4, 8), QPointF(8, 8));
         p.drawLine(QPointF(4, 12), QPointF(8, 12));
         p.drawLine(QPointF(10, 8), QPointF(10, 14));
         for (QPointF c : {QPointF(4, 3), QPointF(10, 8), QPointF(10, 12), QPointF(13.5, 14)})
           Circle(p, c, 1.9, kPurple);
       }},
      {"statistics", {}, [](QPainter& p) {
         p.setPen(Ink());
         p.drawLine(QPointF(1.5, 14.5), QPointF(14.5, 14.5));
         p.drawLine(QPointF(1.5, 14.5), QPointF(1.5, 1.5));
         p.setBrush(kPurple);
         // Top plus height is 14.5 for each of the three bars, so that they stand on the axis;
         // keep that sum when a height changes.
         p.drawRect(QRectF(3.5, 8, 2.5, 6.5));
         p.setBrush(kBlue);
         p.drawRect(QRectF(7, 4, 2.5, 10.5));
         p.setBrush(kOrange);
         p.drawRect(QRectF(10.5, 10, 2.5, 4.5));
       }},
      {"datasheet", {"application-pdf"}, [](QPainter& p) {
         Page(p, QRectF(2.5, 1, 11, 14));
         Chip(p, QRectF(5.5, 8, 4, 5));
       }},
      {"fuses", {}, [](QPainter& p) {
         p.setPen(Ink());
         p.setBrush(kMetal);
         p.drawRect(QRectF(1, 6, 3, 4));
         p.drawRect(QRectF(12, 6, 3, 4));
         p.setBrush(QColor(0xf4, 0xe6, 0xb0));
         p.drawRoundedRect(QRectF(4, 5, 8, 6), 1.5, 1.5);
         p.setPen(Ink(kRed, 1.2));
         QPainterPath wire(QPointF(4, 8));
         // One control point is above the line between the caps and one below it, which bends the
         // wire into a flat S.
         wire.cubicTo(QPointF(6, 5.5), QPointF(10, 10.5), QPointF(12, 8));
         // Clears the glass colour left in the brush, which would otherwise fill the bends of the
         // wire.
         p.setBrush(Qt::NoBrush);
         p.drawPath(wire);
       }},
      {"interrupts", {}, [](QPainter& p) {
         p.setPen(Ink(kOrange.darker(130)));
         p.setBrush(QColor(0xf5, 0xc2, 0x11));
         p.drawPolygon(QPolygonF({QPointF(9.5, 0.5), QPointF(3, 9), QPointF(7.5, 9), QPointF(5.5, 15.5),
                                  QPointF(13, 6), QPointF(8.5, 6), QPointF(10.5, 0.5)}));
       }},
      {"binary", {"application-octet-stream"}, [](QPainter& p) {
         Page(p, QRectF(2, 1, 12, 14), false);
         // The size of 5.5 is cut to 5 by Text.
         Text(p, QRectF(2, 4, 12, 5), "010", kInk, 5.5);
         Text(p, QRectF(2, 9, 12, 5), "110", kInk, 5.5);
       }},
      {"cod", {}, [](QPainter& p) {
         Page(p, QRectF(1.5, 1, 10, 13));
         Bug(p, QPointF(11.5, 11.2));
       }},
      {"coff", {}, [](QPainter& p) {
         Page(p, QRectF(1.5, 1, 10, 13), false);
         p.setPen(Ink(kBlue, 1.0));
         p.setBrush(Qt::NoBrush);
         // Two blue boxes take the place of text lines, the one difference from the cod icon.
         p.drawRect(QRectF(3.5, 6, 6, 2));
         p.drawRect(QRectF(3.5, 9.5, 6, 2));
         Bug(p, QPointF(11.5, 11.2));
       }},
      {"deviceeditor", {}, [](QPainter& p) {
         Chip(p, QRectF(2.5, 1.5, 8, 11));
         Pencil(p, QPointF(8, 15.5), 7);
       }},
      {"deviceselector", {}, [](QPainter& p) {
         Chip(p, QRectF(2.5, 1.5, 8, 11));
         p.setPen(Ink(kGreen, 2.0));
         // A short stroke down and a longer one up meet at (10.5, 14.5) to form the tick.
         p.drawLine(QPointF(8, 12), QPointF(10.5, 14.5));
         p.drawLine(QPointF(10.5, 14.5), QPointF(15, 8.5));
       }},
      {"compare", {}, [](QPainter& p) {
         Page(p, QRectF(0.5, 1.5, 7, 12), false);
         Page(p, QRectF(8.5, 1.5, 7, 12), false);
         p.setPen(Ink(kRed, 1.2));
         // The row at y = 7 is red on one page and green on the other, for a line that differs;
         // the row at y = 10 is the same on both.
         p.drawLine(QPointF(2, 7), QPointF(6, 7));
         p.setPen(Ink(kGreen, 1.2));
         p.drawLine(QPointF(10, 7), QPointF(14, 7));
         p.setPen(Ink(kInk, 1.0));
         p.drawLine(QPointF(2, 10), QPointF(6, 10));
         p.drawLine(QPointF(10, 10), QPointF(14, 10));
       }},
      {"converter", {"accessories-calculator"}, [](QPainter& p) {
         p.setPen(Ink());
         p.setBrush(kMetal);
         p.drawRoundedRect(QRectF(2.5, 1, 11, 14), 1.5, 1.5);
         p.setBrush(QColor(0xd8, 0xf0, 0xd0));
         p.drawRect(QRectF(4, 2.5, 8, 3.5));
         p.setBrush(kInk);
         for (double y : {8.0, 10.5, 13.0})
           for (double x : {5.0, 8.0, 11.0}) p.drawRect(QRectF(x - 0.8, y - 0.8, 1.6, 1.6));
       }},
      {"serial", {}, [](QPainter& p) {
         p.setPen(Ink());
         p.setBrush(kMetal);
         p.drawPolygon(QPolygonF({QPointF(1, 4), QPointF(15, 4), QPointF(13, 11), QPointF(3, 11)}));
         p.setBrush(kInk);
         // Five pins in this row, x from 3.5 to 11.5, and four in the next, from 4.5 to 10.5: the
         // staggered layout of a nine-pin connector.
         for (double x = 3.5; x < 13; x += 2) p.drawEllipse(QPointF(x, 6.3), 0.5, 0.5);
         for (double x = 4.5; x < 12; x += 2) p.drawEllipse(QPointF(x, 8.6), 0.5, 0.5);
         p.setPen(Ink(kBlue, 1.4));
         p.drawLine(QPointF(8, 11), QPointF(8, 15));
       }},
      {"disassembler", {}, [](QPainter& p) {
         Chip(p, QRectF(2, 1, 5.5, 8));
         Arrow(p, QPointF(5, 10), QPointF(5, 14.5), kOrange, 1.4);
         Lines(p, 9, 3, 4, 6, kBlue);
       }},
      {"program", {}, [](QPainter& p) {
         Chip(p, QRectF(7.5, 4, 7, 10));
         Arrow(p, QPointF(0.5, 9), QPointF(6, 9), kRed, 1.8);
       }},
      {"program2", {}, [](QPainter& p) {
         Chip(p, QRectF(7.5, 4, 7, 10));
         // Two thinner arrows, 2.5 units above and below y = 9, tell this icon from program, which
         // has one.
         Arrow(p, QPointF(0.5, 6.5), QPointF(6, 6.5), kRed, 1.4);
         Arrow(p, QPointF(0.5, 11.5), QPointF(6, 11.5), kRed, 1.4);
       }},
      {"mplab", {}, [](QPainter& p) {
         p.setPen(Ink());
         p.setBrush(kPaper);
         p.drawRect(QRectF(1, 1.5, 14, 13));
         p.setBrush(kBlue);
         // The blue strip shares the frame's top edge and width, so it reads as a window's title
         // bar.
         p.drawRect(QRectF(1, 1.5, 14, 2.5));
         Chip(p, QRectF(5.5, 6, 5, 7));
       }},
      {"icepic", {}, [](QPainter& p) {
         p.setPen(Ink());
         p.setBrush(kMetal);
         p.drawRoundedRect(QRectF(1.5, 2, 8, 7), 1, 1);
         p.setPen(Ink(kInk, 1.3));
         // Keeps the cable an open line; the metal brush set for the box would fill its curve.
         p.setBrush(Qt::NoBrush);
         QPainterPath cable(QPointF(9.5, 5.5));
         cable.cubicTo(QPointF(14, 5.5), QPointF(9, 12), QPointF(12, 12));
         p.drawPath(cable);
         Chip(p, QRectF(11, 10, 3.5, 4.5));
       }},
      {"dbgenable", {}, [](QPainter& p) { Bug(p, QPointF(8, 8.5)); }},
      {"dbgreset", {"view-refresh"}, [](QPainter& p) {
         CurvedArrow(p, QPointF(12.5, 4), QPointF(1, 2), QPointF(5, 13.5), kBlue);
         // The first arrow turned half a circle about (8, 8): each point (x, y) becomes (16 - x,
         // 16 - y). Change both together to keep the symmetry.
         CurvedArrow(p, QPointF(3.5, 12), QPointF(15, 14), QPointF(11, 2.5), kBlue);
       }},
      {"dbgrun", {"media-playback-start"}, [](QPainter& p) { Play(p, QRectF(3, 2, 10, 12), kGreen); }},
      {"dbghalt", {"media-playback-pause"}, [](QPainter& p) {
         p.setPen(Ink(kBlue.darker(140)));
         p.setBrush(kBlue);
         // The bars cover 3 to 6.5 and 9.5 to 13, balanced around the middle at x = 8.
         p.drawRect(QRectF(3, 2, 3.5, 12));
         p.drawRect(QRectF(9.5, 2, 3.5, 12));
       }},
      {"dbgstep", {"debug-step-into"}, [](QPainter& p) {
         Lines(p, 6, 2, 1, 8);
         Lines(p, 6, 13.5, 1, 8);
         // Ends between the two lines, to show stepping inside; dbgstepover has its arrow pass
         // above a single line.
         CurvedArrow(p, QPointF(2, 2), QPointF(2, 8), QPointF(9.5, 8), kGreen);
       }},
      {"dbgstepover", {"debug-step-over"}, [](QPainter& p) {
         Lines(p, 2, 13.5, 1, 12);
         // The control point lies above the grid, but the curve itself peaks near y = 4.1, since
         // it is only pulled half way there.
         CurvedArrow(p, QPointF(2, 10.5), QPointF(8, -2), QPointF(13.5, 10), kGreen);
       }},
      {"dbgrunto", {"debug-run-cursor"}, [](QPainter& p) {
         Play(p, QRectF(1.5, 3, 7, 10), kGreen);
         p.setPen(Ink(kInk, 1.4));
         // The upright with its two short bars forms a text cursor, the place to run to.
         p.drawLine(QPointF(11, 2), QPointF(11, 14));
         p.drawLine(QPointF(9.5, 2), QPointF(12.5, 2));
         p.drawLine(QPointF(9.5, 14), QPointF(12.5, 14));
       }},
      {"dbgsnapshot", {"camera-photo"}, [](QPainter& p) {
         p.setPen(Ink());
         p.setBrush(kChip);
         p.drawRoundedRect(QRectF(1, 4, 14, 10), 1.5, 1.5);
         // The hump ends at 4.5, half a unit below the top of the body, so the two join without a
         // gap.
         p.drawRect(QRectF(5, 2.5, 6, 2));
         p.setBrush(kMetal);
         p.drawEllipse(QPointF(8, 9), 3.3, 3.3);
         p.setBrush(QColor(0x4a, 0x6a, 0x9a));
         p.drawEllipse(QPointF(8, 9), 1.7, 1.7);
       }},
      {"helpcontents", {"help-contents"}, [](QPainter& p) {
         p.setPen(Ink(kBlue.darker(140)));
         p.setBrush(kBlue);
         p.drawRoundedRect(QRectF(2.5, 1, 11, 14), 1, 1);
         p.setBrush(kPaper);
         // A paper-coloured stripe near the left edge suggests the spine of a book.
         p.drawRect(QRectF(4.5, 1, 1.5, 14));
         Text(p, QRectF(5.5, 2, 8, 12), "?", kPaper, 10);
       }},
      {"helpindex", {}, [](QPainter& p) {
         Page(p, QRectF(1.5, 1, 10, 14), false);
         Lines(p, 3.5, 5, 4, 6, kBlue);
         Magnifier(p, QPointF(10.5, 9.5), 2.8);
       }},
  };
  return icons;
}

QPixmap Drawn(const Draw& draw, int size) {
  QPixmap pixmap(size, size);
  // A new pixmap has undefined contents, so it must be cleared before painting; what the drawing
  // leaves untouched stays see-through.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Maps the 16 unit grid to the pixmap and has to come before draw. At 24 pixels a unit is 1.5
  // pixels and at 22 it is 1.375, so edges fall between pixels and rely on the antialiasing.
  p.scale(size / 16.0, size / 16.0);
  draw(p);
  return pixmap;
}

}  // namespace

// Ignores the desktop theme. A null or unknown name gives a null icon rather than an error, and
// nothing is cached here, so each successful call paints all the sizes again.
QIcon DrawnActionIcon(const char* image) {
  if (!image) return {};
  for (const IconSpec& spec : Icons()) {
    if (std::strcmp(spec.image, image) != 0) continue;
    QIcon icon;
    // Each size is painted from the shapes instead of being stretched from one bitmap, so Qt can
    // choose a sharp match for the usual toolbar sizes.
    for (int size : {16, 22, 24, 32, 48}) icon.addPixmap(Drawn(spec.draw, size));
    return icon;
  }
  return {};
}

// Searches the same table as DrawnActionIcon and treats null and unknown names alike, with a null
// icon. The result depends on the desktop theme in force at the time of the call.
QIcon ActionIcon(const char* image) {
  if (!image) return {};
  for (const IconSpec& spec : Icons()) {
    if (std::strcmp(spec.image, image) != 0) continue;
    // The desktop's icon theme where it has the picture, so the toolbars look as the other
    // programs' do; the suite's own drawing where it has not.
    for (const char* name : spec.theme)
      if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
    // Reached when the theme list is empty or none of its names exists; the second search finds
    // this same entry again.
    return DrawnActionIcon(image);
  }
  return {};
}

// Returns copies in table order, which the caller owns; each of them is a name that both lookups
// accept.
std::vector<std::string> ActionIconImages() {
  std::vector<std::string> out;
  for (const IconSpec& spec : Icons()) out.push_back(spec.image);
  return out;
}

}  // namespace jx::ide
