// Files in the settings files' format (project files) written from a template whose
// placeholders put outside text, such as a file name, into the lines. An inserted text may
// never change what its line reads as: it holds no line break or other control character, no
// ']' inside a section name, no '=' inside a key, and it does not start a line with '[' or ';'.
// A line that such a text would change is left out, and a section header left out takes its
// whole section with it, so no name can add a line, a key or a section to the file.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace jx {

// One line as a template's expansion builds it, left to right.
class IniTemplateLine {
 public:
  // Text of the template itself.
  void Append(std::string_view literal);
  // Outside TEXT at this point of the line. When it would change what the line reads as, the
  // line is refused (and TEXT is kept as the reason).
  void Insert(std::string_view text);

  bool Refused() const { return refused_; }
  const std::string& RefusedText() const { return refused_text_; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  std::string refused_text_;
  bool refused_ = false;
};

struct IniTemplateResult {
  std::string body;                   // the lines kept, each ended by the line end asked for
  std::vector<std::string> left_out;  // each text that left lines out, once
};

// Expands each template line with EXPAND, which appends the template's text and inserts the
// placeholders' texts into the line it is given.
IniTemplateResult FillIniTemplate(const std::vector<std::string>& template_lines,
                                  const std::function<void(std::string_view, IniTemplateLine&)>& expand,
                                  std::string_view line_end);

// TEXT for a message: each control character as an escape ("\n", "\r", "\t", "\x1B"), so a
// name that was left out shows in one line.
std::string EscapeControlCharacters(std::string_view text);

}  // namespace jx
