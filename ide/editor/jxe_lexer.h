// The colouring of the source editor as QScintilla lexers: C source by the editor's colour
// classes, the difference viewer's deleted and inserted lines, and the one colour of a page
// without colouring.
//
// QScintilla measures a line's text in pieces of one style, and keeps the widths of short pieces
// (under 30 characters) for reuse; a long run of one style is measured anew, in pieces of 100
// characters, whenever its line changes, so a typed key on a line of megabytes took seconds. Each
// lexer therefore gives every word, every run of blanks and every other character a piece of its
// own: every other piece takes its colour class under an alias style number that looks the same
// (the class plus kStyleAlias), so the editor measures each word once and then reuses it.
#pragma once

#include <Qsci/qscilexercustom.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ide/editor/jxe_colour_scan.h"
#include "ide/editor/jxe_colouring.h"
#include "ide/editor/jxe_options.h"

namespace jx::ide {

QColor ToQColor(uint32_t colour);  // 0x00BBGGRR

// The alias of a style number, and the colour class (or line kind) a style number shows.
inline constexpr uint8_t kStyleAlias = 0x10;
inline constexpr uint8_t ClassOfStyle(int style) { return static_cast<uint8_t>(style & ~kStyleAlias); }

// The memory a lexer uses again from one styling to the next: a line of megabytes is styled anew
// at every change of it.
struct LexerBuffers {
  std::string text;
  std::string styles;
  LineColours colours;
};

// The styles of TEXT: CLASSES[i] (or CLASS for every character when CLASSES is null) for each
// character, every other piece under its alias, appended to STYLES.
void AppendPieceStyles(std::string& styles, std::string_view text, const std::vector<uint8_t>* classes, uint8_t cls);

// One stretch of a line whose widget shows only parts of it (jxe_shown_text.h): shown (at widget
// position VIEW) or hidden (ID: its hidden stretch), at offset AT of the line in the whole text.
struct LineStretch {
  bool shown = true;
  long at = 0;
  long length = 0;
  long view = 0;
  long text = 0;  // where it starts in the whole text
  uint64_t id = 0;
};

// The whole text behind a widget that hides parts of long lines.
class LineStretches {
 public:
  virtual ~LineStretches() = default;
  // The stretches of widget line LINE (0-based), in order; false when it shows whole.
  virtual bool Stretches(long line, std::vector<LineStretch>& out) const = 0;
  // The whole text's characters from FROM to TO.
  virtual std::string_view WholeText(long from, long to) const = 0;
};

// Styles by colour class; each line's state says whether a block comment is open at its end,
// so QScintilla can colour from any changed line on. A line with hidden stretches is coloured
// stretch by stretch (jxe_colour_scan.h), each hidden one read once for each state it is
// entered with.
class ColourLexer final : public QsciLexerCustom {
 public:
  ColourLexer(Keywords& keywords, QObject* parent);
  const char* language() const override { return "C"; }
  QString description(int style) const override;
  void styleText(int start, int end) override;
  // Takes the resolved scheme's colours and the editor font.
  void Apply(const ColourScheme& resolved, const QFont& font);
  void SetStretches(const LineStretches* stretches) { stretches_ = stretches; }

 private:
  // The classes of a line with hidden stretches (TEXT: its shown characters) and its state at
  // the end.
  void ColourStretches(const std::string& text, const std::vector<LineStretch>& stretches, bool open,
                       LineColours& colours);
  const HiddenEffect& EffectOf(const LineStretch& hidden, int next, long line_length, const ColourState& entry);

  Keywords& keywords_;
  LexerBuffers buffers_;
  const LineStretches* stretches_ = nullptr;
  std::vector<LineStretch> line_stretches_;
  // What each hidden stretch did to the states it was entered with (by stretch id).
  struct KnownEffect {
    uint64_t id;
    int next;
    ColourState entry;
    HiddenEffect effect;
  };
  std::vector<KnownEffect> effects_;
};

// Lines beginning with "D" (deleted) or "I" (inserted) in white on red or green.
class DiffLexer final : public QsciLexerCustom {
 public:
  explicit DiffLexer(QObject* parent);
  const char* language() const override { return "Diff"; }
  QString description(int style) const override;
  void styleText(int start, int end) override;
  void Apply(const ColourScheme& resolved, const QFont& font);

 private:
  LexerBuffers buffers_;
};

// A page without colouring: everything in the Font colours.
class PlainLexer final : public QsciLexerCustom {
 public:
  explicit PlainLexer(QObject* parent);
  const char* language() const override { return "Text"; }
  QString description(int style) const override;
  void styleText(int start, int end) override;
  void Apply(const ColourScheme& resolved, const QFont& font);

 private:
  LexerBuffers buffers_;
};

}  // namespace jx::ide
