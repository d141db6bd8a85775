/*
 * Shows a file as a read-only hexadecimal dump in a plain text widget. Load reads the bytes, Dump
 * turns them into text, and the colours and font come from the editor options, starting with the
 * defaults.
 */
#include "ide/app/jxw_hex_page.h"

#include <QPalette>
#include <cstdio>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"
#include "ide/editor/jxe_lexer.h"
#include "ide/editor/jxe_source_editor.h"

namespace jx::ide {

HexPage::HexPage(QWidget* parent) : QPlainTextEdit(parent) {
  ApplyViewerColors(EditorOptions{});
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setReadOnly(true);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { CaretMoved(); });
}

void HexPage::ApplyViewerColors(const EditorOptions& options) {
  const ColourScheme colours = options.colours.Resolved();
  setFont(EditorFont(options));
  QPalette p = palette();
  // All three groups get the same colours, so the page looks alike with or without focus.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(group, QPalette::Base, ToQColor(colours.Bg(kElementFont)));
    p.setColor(group, QPalette::Text, ToQColor(colours.Fg(kElementFont)));
    p.setColor(group, QPalette::Highlight, ToQColor(colours.Bg(kElementSelection)));
    p.setColor(group, QPalette::HighlightedText, ToQColor(colours.Fg(kElementSelection)));
  }
  setPalette(p);
}

// Sixteen bytes a line: offset, hex, characters. The bytes 41 42 0A give "00000000  41 42 0A",
// padding, then "AB.". Empty input gives an empty string.
std::string HexPage::Dump(const std::string& bytes) {
  std::string out;
  char buffer[32];
  for (size_t at = 0; at < bytes.size(); at += 16) {
    std::snprintf(buffer, sizeof buffer, "%08zX ", at);
    out += buffer;
    std::string chars;
    for (size_t i = at; i < at + 16; ++i) {
      if (i < bytes.size()) {
        // Unsigned, or FF could be sign-extended and print as FFFFFFFF.
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        std::snprintf(buffer, sizeof buffer, " %02X", b);
        out += buffer;
        chars.push_back(b >= 32 && b < 127 ? static_cast<char>(b) : '.');
      } else {
        // As wide as one " %02X", keeping the character column aligned on a short last line.
        out += "   ";
      }
    }
    out += "  " + chars + "\n";
  }
  return out;
}

bool HexPage::Load(const std::string& file, std::string* error) {
  std::string why;
  std::optional<std::string> bytes = ReadNamedFile(file, bounds::kHexView, &why);
  if (!bytes) {
    if (error) *error = "the file cannot be read: " + why;
    return false;
  }
  setPlainText(QString::fromLatin1(Dump(*bytes).c_str()));
  // Reached only on success; a failed read leaves the previous text and name.
  file_ = file;
  return true;
}

bool HexPage::Save(const std::string&, std::string* error) {
  if (error) *error = "a hex view cannot be saved";
  return false;
}

std::string HexPage::SelectedText() const {
  // Qt separates selected lines with U+2029, which Latin-1 lacks, so it is replaced before the
  // conversion.
  QByteArray b = textCursor().selectedText().replace(QChar(0x2029), "\r\n").toLatin1();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

}  // namespace jx::ide
