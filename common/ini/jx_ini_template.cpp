#include "common/ini/jx_ini_template.h"

#include <algorithm>

#include "common/ini/jx_ini.h"

namespace jx {

namespace {

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// True when LINE reads as a section header.
bool IsSectionHeader(std::string_view line) {
  line = TrimLeft(line);
  return !line.empty() && line.front() == '[' && line.find(']') != std::string_view::npos;
}

// True when TEXT, put after PREFIX (the line so far), leaves the line reading as it would read
// without it: what the reader takes as a section name, a key or a comment keeps its bounds.
bool KeepsTheLinesShape(std::string_view prefix, std::string_view text) {
  if (!IniFile::IsStorable(text)) return false;
  const std::string_view start = TrimLeft(prefix);
  if (start.empty()) {
    // At the start of the line: it must not become a section header or a comment.
    const std::string_view first = TrimLeft(text);
    if (!first.empty() && (first.front() == '[' || first.front() == ';')) return false;
    return text.find('=') == std::string_view::npos;
  }
  if (start.front() == ';') return true;
  if (start.front() == '[') {
    // Inside the brackets a ']' would end the name early; after them the reader looks no further.
    return start.find(']') != std::string_view::npos || text.find(']') == std::string_view::npos;
  }
  // In a key (before the line's first '=') a '=' would end the key early.
  return start.find('=') != std::string_view::npos || text.find('=') == std::string_view::npos;
}

}  // namespace

void IniTemplateLine::Append(std::string_view literal) { text_ += literal; }

void IniTemplateLine::Insert(std::string_view text) {
  if (Refused()) return;
  if (!KeepsTheLinesShape(text_, text)) {
    refused_text_ = text;
    refused_ = true;
    return;
  }
  text_ += text;
}

IniTemplateResult FillIniTemplate(const std::vector<std::string>& template_lines,
                                  const std::function<void(std::string_view, IniTemplateLine&)>& expand,
                                  std::string_view line_end) {
  IniTemplateResult result;
  bool skipping_section = false;
  for (const std::string& line : template_lines) {
    const bool header = IsSectionHeader(line);
    if (header) skipping_section = false;
    if (skipping_section) continue;
    IniTemplateLine built;
    expand(line, built);
    if (built.Refused()) {
      if (std::find(result.left_out.begin(), result.left_out.end(), built.RefusedText()) == result.left_out.end())
        result.left_out.push_back(built.RefusedText());
      skipping_section = header;
      continue;
    }
    result.body += built.Text();
    result.body += line_end;
  }
  return result;
}

std::string EscapeControlCharacters(std::string_view text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c == '\n') shown += "\\n";
    else if (c == '\r') shown += "\\r";
    else if (c == '\t') shown += "\\t";
    else if (c < 0x20 || c == 0x7F) {
      static const char kHex[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 15];
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

}  // namespace jx
