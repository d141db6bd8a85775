// The IDE's help pages are written as short entries in text files kept in the tree (one entry
// per built-in function, preprocessor command and compiler message) and as hand-written topic
// pages; the help generator turns them into the HTML pages the IDE opens. This unit reads the
// entries and writes their text as HTML.
//
// An entry starts with a line "== " followed by the names it describes (blank-separated; each
// name gets a page of its own with the same text; a name may hold a blank when written with '~'
// in its place, "#use~delay"). Lines "key: value" follow (synopsis, see, group) up to the first
// line that is not one; the rest up to the next "== " is the text: paragraphs separated by blank
// lines, code between lines "```", `code` inline and [[name]] a link to the page of NAME.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace jx::ide::help {

struct Entry {
  std::vector<std::string> names;
  std::string synopsis;
  std::vector<std::string> see;
  std::string group;
  std::vector<std::string> text;  // the lines of the text
  int line = 0;                   // where the entry starts in its file
};

// The entries of TEXT; each fault goes to ERRORS as "line N: what".
std::vector<Entry> ReadEntries(std::string_view text, std::vector<std::string>& errors);

// The page of a topic name: lower case, '#' as '_', blanks as '_' ("#use delay" is
// "_use_delay.html"). Topic names given by the IDE itself keep their case ("Editor.html").
std::string PageOf(std::string_view name);

// Text as HTML: '&', '<', '>' and '"' written as entities.
std::string Escape(std::string_view text);

// Finds the page a [[name]] link leads to; empty when there is none.
using LinkResolver = std::function<std::string(const std::string& name)>;

// The HTML of an entry's text lines. PREFIX goes before every link target (the path from the
// page's folder to the help folder, "" or "../"); a link nobody resolves goes to ERRORS.
std::string TextHtml(const std::vector<std::string>& lines, const LinkResolver& resolve, const std::string& prefix,
                     std::vector<std::string>& errors);

// The [[name]] links of a hand-written HTML page replaced by anchors (nothing else changes).
std::string ReplaceLinks(std::string_view html, const LinkResolver& resolve, const std::string& prefix,
                         std::vector<std::string>& errors);

}  // namespace jx::ide::help
