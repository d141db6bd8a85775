/*
 * Shows a file's bytes in a plain text editor and writes them back with the line ends the file
 * had. Load records the first line end it finds and turns every line break into LF; Save puts the
 * recorded line end back in place of each LF. Text crosses between bytes and editor as Latin-1,
 * one character for one byte.
 */
#include "ide/app/jxw_text_page.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QTextBlock>

#include "common/paths/jx_paths.h"
#include "ide/app/jxw_hex_page.h"

namespace jx::ide {

QString BytesToText(const std::string& bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string TextToBytes(const QString& text) {
  QByteArray b = text.toLatin1();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

PageWidget* CreateEditorPage(EditorForm form, QWidget* parent) { return new TextPage(form, parent); }

PageWidget* CreateViewerPage(QWidget* parent) { return new HexPage(parent); }

namespace {

// The first break decides for the whole text: "a\r\nb" gives CR LF, while a CR followed by
// anything else, or standing last, gives a lone CR. Text without a break gets LF.
std::string DetectLineEnd(const std::string& text) {
  size_t at = text.find_first_of("\r\n");
  if (at == std::string::npos) return "\n";
  if (text[at] == '\n') return "\n";
  return at + 1 < text.size() && text[at + 1] == '\n' ? "\r\n" : "\r";
}

}  // namespace

TextPage::TextPage(EditorForm form, QWidget* parent) : QPlainTextEdit(parent), form_(form) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setTabChangesFocus(false);
  setReadOnly(form == EditorForm::kReadOnly);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { CaretMoved(); });
}

bool TextPage::Load(const std::string& file, std::string* error) {
  std::optional<std::string> bytes = ReadFileBytes(file);
  // A failed read returns before anything is changed, so the old text, name and line end stay.
  if (!bytes) {
    if (error) *error = "the file cannot be read";
    return false;
  }
  // This has to look at the raw bytes, because the loop below leaves only LF.
  line_end_ = DetectLineEnd(*bytes);
  // The editor works with LF line ends; the file's own are restored when it is saved.
  std::string text;
  text.reserve(bytes->size());
  for (size_t i = 0; i < bytes->size(); ++i) {
    char c = (*bytes)[i];
    if (c == '\r') {
      text.push_back('\n');
      if (i + 1 < bytes->size() && (*bytes)[i + 1] == '\n') ++i;
    } else {
      text.push_back(c);
    }
  }
  // Replacing the text resets the scroll position, so it is kept and put back; a reload then stays
  // at the same place.
  int top = verticalScrollBar()->value();
  setPlainText(BytesToText(text));
  verticalScrollBar()->setValue(top);
  document()->setModified(false);
  file_ = file;
  return true;
}

bool TextPage::Save(const std::string& file, std::string* error) {
  std::string text = TextToBytes(toPlainText());
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') out += line_end_;
    else out.push_back(c);
  }
  // The modified mark goes only after a successful write. The page's own file name is not touched,
  // so saving under another name needs SetFileName as well.
  if (!WriteFileAtomic(file, out, error)) return false;
  document()->setModified(false);
  return true;
}

std::string TextPage::SelectedText() const {
  // Paragraph separators become CR LF line breaks.
  std::string text = TextToBytes(textCursor().selectedText().replace(QChar(0x2029), "\r\n"));
  return text;
}

void TextPage::InsertAtCaret(const std::string& text) {
  std::string lf;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      lf.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      lf.push_back(text[i]);
    }
  }
  insertPlainText(BytesToText(lf));
}

// Line and columns count from 1 and the end column is exclusive: on a ten-character line, 3 to 6
// gives offsets 2 and 5 and selects three characters. A negative start means the line's beginning,
// a negative end its last character. Columns past the end are cut to the line, and an unknown line
// leaves the selection alone.
void TextPage::SelectLineRange(int line, int start, int end) {
  QTextBlock block = document()->findBlockByNumber(line - 1);
  if (!block.isValid()) return;
  int length = block.length() - 1;  // without the block separator
  int from = start < 0 ? 0 : std::min(start - 1, length);
  int to = end < 0 ? length : std::min(std::max(end - 1, from), length);
  QTextCursor c(block);
  c.setPosition(block.position() + from);
  c.setPosition(block.position() + to, QTextCursor::KeepAnchor);
  setTextCursor(c);
}

void TextPage::SetTopLine(int line) { verticalScrollBar()->setValue(std::max(0, line - 1)); }

}  // namespace jx::ide
