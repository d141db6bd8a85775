// The colouring of the source editor as QScintilla lexers: C source by the editor's colour
// classes, and the difference viewer's deleted and inserted lines.
#pragma once

#include <Qsci/qscilexercustom.h>

#include "ide/editor/jxe_colouring.h"
#include "ide/editor/jxe_options.h"

namespace jx::ide {

QColor ToQColor(uint32_t colour);  // 0x00BBGGRR

// Styles by colour class; each line's state says whether a block comment is open at its end,
// so QScintilla can colour from any changed line on.
class ColourLexer final : public QsciLexerCustom {
 public:
  ColourLexer(Keywords& keywords, QObject* parent);
  const char* language() const override { return "C"; }
  QString description(int style) const override;
  void styleText(int start, int end) override;
  // Takes the resolved scheme's colours and the editor font.
  void Apply(const ColourScheme& resolved, const QFont& font);

 private:
  Keywords& keywords_;
};

// Lines beginning with "D" (deleted) or "I" (inserted) in white on red or green.
class DiffLexer final : public QsciLexerCustom {
 public:
  explicit DiffLexer(QObject* parent);
  const char* language() const override { return "Diff"; }
  QString description(int style) const override;
  void styleText(int start, int end) override;
  void Apply(const ColourScheme& resolved, const QFont& font);
};

}  // namespace jx::ide
