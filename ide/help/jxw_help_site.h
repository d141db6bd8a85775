// The whole set of help pages the IDE ships, made from the entries and topic pages of the tree
// and from the compiler's own tables: one page per compiler message number (its text from the
// error table) and one per interrupt name a #INT_ directive takes (from the interrupt lists),
// so the pages never disagree with what the compiler accepts and reports.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ide/help/jxw_help_source.h"

namespace jx::ide::help {

struct SiteSources {
  std::vector<Entry> builtins;    // one entry per built-in function (or family of them)
  std::vector<Entry> directives;  // preprocessor commands ("#device", "#use~delay")
  std::vector<Entry> messages;    // one entry per message number ("== 12")
  // Keywords of the language: each word's page leads to the place of a topic page that explains
  // it ("while" -> "Statements.html#while").
  std::vector<std::pair<std::string, std::string>> keywords;
  // Hand-written topic pages by topic name ("Editor"): the HTML of the page's body. A line
  // "<!-- list: builtins -->" or "<!-- list: directives -->" becomes the list of those entries.
  std::map<std::string, std::string> topics;
  std::string style;  // style.css
};

// Every page by its path relative to the help folder ("index.html", "Error_Messages/E12.html").
// What cannot be made (a message number without an entry, a link to no page, a page two entries
// claim) goes to ERRORS.
std::map<std::string, std::string> BuildSite(const SiteSources& sources, std::vector<std::string>& errors);

}  // namespace jx::ide::help
