#include "ide/app/jxw_action_icons.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <cstring>

namespace jx::ide {

namespace {

// A standard image of the style, or a short text on a coloured badge.
struct IconSpec {
  const char* image;
  int standard;       // a QStyle::StandardPixmap, or -1
  const char* glyph;  // text of the badge
  unsigned rgb;       // the badge's colour
};

constexpr unsigned kFileColour = 0x2f6db5, kEditColour = 0x3c8d40, kViewColour = 0x8a5a9e, kToolColour = 0xb06a1c,
                   kDebugColour = 0xb03a2e, kHelpColour = 0x2c8c8c, kProjectColour = 0x5a6b7d;

const IconSpec kIcons[] = {
    {"new", QStyle::SP_FileIcon, nullptr, 0},
    {"open", QStyle::SP_DialogOpenButton, nullptr, 0},
    {"save", QStyle::SP_DialogSaveButton, nullptr, 0},
    {"saveas", -1, "As", kFileColour},
    {"saveall", -1, "All", kFileColour},
    {"close", QStyle::SP_DialogCloseButton, nullptr, 0},
    {"closeall", -1, "CA", kFileColour},
    {"print", -1, "Pr", kFileColour},
    {"printsetup", -1, "PS", kFileColour},
    {"exit", -1, "Ex", kFileColour},
    {"projopen", QStyle::SP_DirOpenIcon, nullptr, 0},
    {"openall", -1, "OA", kProjectColour},
    {"printall", -1, "PA", kProjectColour},
    {"findproject", -1, "FP", kProjectColour},
    {"includedirs", -1, "ID", kProjectColour},
    {"projclose", QStyle::SP_DirClosedIcon, nullptr, 0},
    {"undo", QStyle::SP_ArrowBack, nullptr, 0},
    {"cut", -1, "Cu", kEditColour},
    {"copy", -1, "Co", kEditColour},
    {"paste", -1, "Pa", kEditColour},
    {"selectall", -1, "SA", kEditColour},
    {"copyfromfile", -1, "CF", kEditColour},
    {"pastetofile", -1, "PF", kEditColour},
    {"find", -1, "F", kEditColour},
    {"replace", -1, "R", kEditColour},
    {"findnext", -1, "F>", kEditColour},
    {"brace", -1, "{}", kEditColour},
    {"braceext", -1, "{+}", kEditColour},
    {"indent", -1, "->", kEditColour},
    {"nextwin", QStyle::SP_ArrowRight, nullptr, 0},
    {"prevwin", QStyle::SP_ArrowLeft, nullptr, 0},
    {"compile", -1, "C", 0x1d7f1d},
    {"list", -1, "L", kViewColour},
    {"symbols", -1, "S", kViewColour},
    {"calltree", -1, "T", kViewColour},
    {"statistics", -1, "%", kViewColour},
    {"datasheet", -1, "DS", kViewColour},
    {"fuses", -1, "Fu", kViewColour},
    {"interrupts", -1, "In", kViewColour},
    {"binary", -1, "01", kViewColour},
    {"cod", -1, "Cd", kViewColour},
    {"coff", -1, "Cf", kViewColour},
    {"deviceeditor", -1, "DE", kToolColour},
    {"deviceselector", -1, "DS", kToolColour},
    {"compare", -1, "=?", kToolColour},
    {"converter", -1, "0x", kToolColour},
    {"serial", -1, "SP", kToolColour},
    {"disassembler", -1, "Di", kToolColour},
    {"program", -1, "P1", kToolColour},
    {"program2", -1, "P2", kToolColour},
    {"mplab", -1, "MP", kToolColour},
    {"icepic", -1, "IC", kToolColour},
    {"dbgenable", -1, "D", kDebugColour},
    {"dbgreset", QStyle::SP_BrowserReload, nullptr, 0},
    {"dbgrun", QStyle::SP_MediaPlay, nullptr, 0},
    {"dbghalt", QStyle::SP_MediaPause, nullptr, 0},
    {"dbgstep", QStyle::SP_MediaSeekForward, nullptr, 0},
    {"dbgstepover", QStyle::SP_MediaSkipForward, nullptr, 0},
    {"dbgrunto", -1, ">|", kDebugColour},
    {"dbgsnapshot", -1, "Sn", kDebugColour},
    {"helpcontents", QStyle::SP_DialogHelpButton, nullptr, 0},
    {"helpindex", -1, "?", kHelpColour},
};

QPixmap Badge(const char* glyph, unsigned rgb, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QColor colour(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF));
  p.setPen(colour.darker(140));
  p.setBrush(colour);
  p.drawRoundedRect(QRectF(0.5, 0.5, size - 1.0, size - 1.0), size / 5.0, size / 5.0);
  QFont font = QApplication::font();
  font.setBold(true);
  font.setPixelSize(std::strlen(glyph) >= 3 ? size * 4 / 11 : std::strlen(glyph) == 2 ? size / 2 : size * 2 / 3);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString::fromLatin1(glyph));
  return pixmap;
}

}  // namespace

QIcon ActionIcon(const char* image) {
  if (!image) return {};
  for (const IconSpec& spec : kIcons) {
    if (std::strcmp(spec.image, image) != 0) continue;
    if (spec.standard >= 0) return QApplication::style()->standardIcon(static_cast<QStyle::StandardPixmap>(spec.standard));
    QIcon icon;
    for (int size : {16, 24, 32}) icon.addPixmap(Badge(spec.glyph, spec.rgb, size));
    return icon;
  }
  QIcon icon;
  icon.addPixmap(Badge("?", 0x808080, 16));
  return icon;
}

}  // namespace jx::ide
