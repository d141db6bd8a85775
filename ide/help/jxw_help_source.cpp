/*
 * Parses entry sources into Entry records and turns entry text or ready-made pages into HTML with
 * working links. ReadEntries walks the lines once and then cleans up each entry; the text lines it
 * keeps, code fences included, are in the form TextHtml expects. TextHtml gathers paragraphs and
 * passes prose to InlineHtml, while ReplaceLinks touches nothing but the links of finished HTML.
 * Link targets come from the caller's resolver. No state lives between calls, and a fault is
 * appended to the caller's list while the work goes on, so one run can report many.
 */
#include "ide/help/jxw_help_source.h"

#include <utility>

#include "common/paths/jx_paths.h"

namespace jx::ide::help {

namespace {

// The result is a view into the argument, so the string behind it must outlive it. Blanks are
// space and tab only.
std::string_view Trim(std::string_view s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

std::vector<std::string> Words(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    // Blanks at the end of the line leave an empty run here, which must not become a word.
    if (i > start) out.emplace_back(s.substr(start, i - start));
  }
  return out;
}

// Runs on single words after Words has split the line; done earlier, "#use~delay" would break into
// two names.
std::string Tildes(std::string text) {
  for (char& c : text)
    if (c == '~') c = ' ';
  return text;
}

// The key of a "key: value" line, or empty.
std::string_view KeyOf(std::string_view line) {
  // The blank after the colon is part of the mark, so a bare "group:" is not a key line and ends
  // the head.
  size_t colon = line.find(": ");
  if (colon == std::string_view::npos) return {};
  std::string_view key = line.substr(0, colon);
  // Capitals, digits and blanks rule a key out, so prose such as "Note: x" passes as text, while
  // "note: x" counts as a key.
  for (char c : key)
    if (c < 'a' || c > 'z') return {};
  return key;
}

// Inline markup of one line of text: `code` and [[links]], the rest escaped.
std::string InlineHtml(std::string_view line, const LinkResolver& resolve, const std::string& prefix,
                       std::vector<std::string>& errors) {
  std::string out;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == '`') {
      size_t end = line.find('`', i + 1);
      // A missing end mark costs no text: the rest of the line goes out escaped. Since each call
      // sees one line, a code span or link cannot run on to the next.
      if (end == std::string_view::npos) {
        errors.push_back("unclosed ` in: " + std::string(line));
        out += Escape(line.substr(i));
        break;
      }
      out += "<code>" + Escape(line.substr(i + 1, end - i - 1)) + "</code>";
      i = end + 1;
    } else if (line.compare(i, 2, "[[") == 0) {
      size_t end = line.find("]]", i + 2);
      if (end == std::string_view::npos) {
        errors.push_back("unclosed [[ in: " + std::string(line));
        out += Escape(line.substr(i));
        break;
      }
      std::string_view inner = line.substr(i + 2, end - i - 2);
      // "[[bit_set|this]]" looks up bit_set and shows "this"; without a bar the name serves as
      // both.
      size_t bar = inner.find('|');
      std::string name(bar == std::string_view::npos ? inner : inner.substr(0, bar));
      std::string shown(bar == std::string_view::npos ? inner : inner.substr(bar + 1));
      std::string page = resolve(name);
      // The words stay readable without an anchor, and the fault is reported.
      if (page.empty()) {
        errors.push_back("no page for [[" + name + "]]");
        out += Escape(shown);
      } else {
        out += "<a href=\"" + Escape(prefix + page) + "\">" + Escape(shown) + "</a>";
      }
      i = end + 2;
    } else {
      // The search starts one past i because the character at i is already known to be plain; this
      // also guarantees progress. The loop below passes over a single '[', so in "a [x] `b`" the
      // plain run is "a [x] ".
      size_t next = line.find_first_of("`[", i + 1);
      while (next != std::string_view::npos && line[next] == '[' && line.compare(next, 2, "[[") != 0)
        next = line.find_first_of("`[", next + 1);
      out += Escape(line.substr(i, next == std::string_view::npos ? std::string_view::npos : next - i));
      if (next == std::string_view::npos) break;
      i = next;
    }
  }
  return out;
}

}  // namespace

// Covers the double quote too, because the result is also placed inside href="..." attributes.
std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string PageOf(std::string_view name) {
  std::string page;
  for (char c : name) {
    if (c == '#' || c == ' ') page += '_';
    else page += c;
  }
  // The test looks at the converted name, so "#INT_TIMER0" begins with '_' and is lowered to
  // "_int_timer0.html", while "Editor" keeps its case. Different names can share a page: "#use
  // delay" and "_use_delay" do.
  bool topic = !page.empty() && page[0] >= 'A' && page[0] <= 'Z';
  return (topic ? page : ToLowerAscii(page)) + ".html";
}

// Keeps two states: in_head while key lines may still come, in_code between fences. Each line is a
// new entry, a key of the current head, or text of the last entry.
std::vector<Entry> ReadEntries(std::string_view text, std::vector<std::string>& errors) {
  std::vector<Entry> entries;
  std::vector<std::string> lines = SplitLines(text);
  bool in_head = false, in_code = false;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    std::string where = "line " + std::to_string(n + 1) + ": ";
    // Inside a code block a line starting with "== " is sample text and must not open an entry.
    if (!in_code && line.starts_with("== ")) {
      Entry e;
      for (const std::string& w : Words(std::string_view(line).substr(3))) e.names.push_back(Tildes(w));
      e.line = static_cast<int>(n + 1);
      if (e.names.empty()) errors.push_back(where + "an entry without a name");
      entries.push_back(std::move(e));
      in_head = true;
      continue;
    }
    // Comment lines starting with '#' are skipped only up to the first entry; after that such a
    // line is ordinary text.
    if (entries.empty()) {
      if (!Trim(line).empty() && !line.starts_with("#")) errors.push_back(where + "text before the first entry");
      continue;
    }
    Entry& e = entries.back();
    if (in_head) {
      std::string_view key = KeyOf(line);
      // The 2 steps over ": ". For "see: input_a" the key has 3 characters, so the value starts at
      // offset 5.
      std::string value(Trim(std::string_view(line).substr(key.size() + (key.empty() ? 0 : 2))));
      if (key == "synopsis") {
        // Several forms of a call stand on lines of their own.
        e.synopsis += (e.synopsis.empty() ? "" : "\n") + value;
        continue;
      }
      if (key == "see") {
        for (const std::string& w : Words(value)) e.see.push_back(Tildes(w));
        continue;
      }
      if (key == "group") {
        e.group = value;
        continue;
      }
      // The first line that is none of the three keys ends the head, even a blank one, and falls
      // through to be stored as text. An "example: " line is therefore kept without a fault, and
      // an unknown key is reported but kept as well.
      if (!key.empty() && key != "example") errors.push_back(where + "unknown key " + std::string(key));
      in_head = false;
    }
    // The fence itself is stored too, since TextHtml finds the code blocks by it.
    if (Trim(line) == "```") in_code = !in_code;
    e.text.push_back(line);
  }
  if (in_code) errors.push_back("a code block is not closed at the end");
  // Runs after all lines are read, so faults about empty entries come last in the list. Blank
  // lines are dropped at both ends only; those between paragraphs are needed by TextHtml.
  for (Entry& e : entries) {
    while (!e.text.empty() && Trim(e.text.back()).empty()) e.text.pop_back();
    while (!e.text.empty() && Trim(e.text.front()).empty()) e.text.erase(e.text.begin());
    if (e.text.empty()) errors.push_back("line " + std::to_string(e.line) + ": an entry without text");
  }
  return entries;
}

std::string TextHtml(const std::vector<std::string>& lines, const LinkResolver& resolve, const std::string& prefix,
                     std::vector<std::string>& errors) {
  std::string out;
  std::string paragraph;
  bool in_code = false;
  // Does nothing when no paragraph is open, so every branch that starts another block can call it
  // first to keep the output in order.
  auto flush = [&] {
    if (!paragraph.empty()) out += "<p>" + paragraph + "</p>\n";
    paragraph.clear();
  };
  for (const std::string& line : lines) {
    if (Trim(line) == "```") {
      flush();
      out += in_code ? "</pre>\n" : "<pre>";
      in_code = !in_code;
      continue;
    }
    if (in_code) {
      // Code gets no inline markup: backticks and [[ ]] appear as written.
      out += Escape(line) + "\n";
      continue;
    }
    if (Trim(line).empty()) {
      flush();
      continue;
    }
    // Checked on the untrimmed line, so an indented "- " is paragraph text. A line following an
    // item starts a new paragraph.
    if (line.starts_with("- ")) {
      // A list item stands on its own line.
      flush();
      out += "<p class=\"item\">" + InlineHtml(std::string_view(line).substr(2), resolve, prefix, errors) + "</p>\n";
      continue;
    }
    if (!paragraph.empty()) paragraph += ' ';
    paragraph += InlineHtml(Trim(line), resolve, prefix, errors);
  }
  // Text that ends without a blank line still has an open paragraph here, and an unclosed fence an
  // open pre element.
  flush();
  if (in_code) out += "</pre>\n";
  return out;
}

// The page is searched as a whole, so unlike in InlineHtml a link may span a line break, and [[
// counts wherever it stands in the markup.
std::string ReplaceLinks(std::string_view html, const LinkResolver& resolve, const std::string& prefix,
                         std::vector<std::string>& errors) {
  std::string out;
  size_t i = 0;
  while (i < html.size()) {
    size_t open = html.find("[[", i);
    if (open == std::string_view::npos) {
      out += html.substr(i);
      break;
    }
    out += html.substr(i, open - i);
    size_t close = html.find("]]", open + 2);
    if (close == std::string_view::npos) {
      errors.push_back("unclosed [[ in a page");
      out += html.substr(open);
      break;
    }
    std::string_view inner = html.substr(open + 2, close - open - 2);
    size_t bar = inner.find('|');
    std::string name(bar == std::string_view::npos ? inner : inner.substr(0, bar));
    // The shown words are escaped below, so they are written plainly in the page, without
    // entities.
    std::string shown(bar == std::string_view::npos ? inner : inner.substr(bar + 1));
    std::string page = resolve(name);
    if (page.empty()) {
      errors.push_back("no page for [[" + name + "]]");
      out += Escape(shown);
    } else {
      out += "<a href=\"" + Escape(prefix + page) + "\">" + Escape(shown) + "</a>";
    }
    // Goes on behind the "]]", so an inserted anchor is not searched again.
    i = close + 2;
  }
  return out;
}

}  // namespace jx::ide::help
