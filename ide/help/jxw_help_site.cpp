/*
 * Builds the whole help site in memory and returns it as a map from a page's path to its contents,
 * with the style sheet among them. Names are gathered before a page is written: functions,
 * directives, interrupts, keywords, topics and message tags go into one link table, so text can
 * link to a page that is built later. The page builders then run one after another, each adding to
 * the same map, and the contents and index pages come last. Problems in the sources do not stop
 * the build; they are added as text to the caller's error list.
 */
#include "ide/help/jxw_help_site.h"

#include <algorithm>
#include <set>

#include "common/interrupts/jx_interrupts.h"
#include "common/paths/jx_paths.h"
#include "common/errors/jx_error_table.h"

namespace jx::ide::help {

namespace {

constexpr const char* kErrorFolder = "Error_Messages/";
constexpr const char* kWarningFolder = "Warnings/";
// Has to stay inside the error folder, because the message pages there link back to it by its bare
// file name. The same holds for the warning list and its folder.
constexpr const char* kErrorList = "Error_Messages/Errors.html";
constexpr const char* kWarningList = "Warnings/Warnings.html";

// The topic pages the contents page lists, in its order, with their captions.
constexpr std::pair<const char*, const char*> kContents[] = {
    {"Editor", "The editor"},
    {"Invoking_the_Command_Line_Compiler", "Compiling from the command line"},
    {"PreProcessor", "Preprocessor commands"},
    {"BuiltInFunctions", "Built-in functions"},
    {"DataDefinition", "Data types"},
    {"Operators", "Operators"},
    {"Statements", "Statements"},
    {"Debugger", "The debugger"},
};

// HEAD: more lines for the page's head.
std::string Page(const std::string& title, const std::string& prefix, const std::string& body,
                 const std::string& head = "") {
  // Only the title is escaped here; prefix, body and head go in as they are, so callers escape
  // their own text. The prefix leads from the page back to the site's root: empty for pages at the
  // root, "../" for those in the two message folders.
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"us-ascii\">\n<title>" + Escape(title) +
         " - JXW Help</title>\n<link rel=\"stylesheet\" href=\"" + prefix + "style.css\">\n" + head +
         "</head>\n<body>\n" +
         "<p class=\"nav\"><a href=\"" + prefix + "contents.html\">Contents</a> | <a href=\"" + prefix +
         "index.html\">Index</a></p>\n" + body + "</body>\n</html>\n";
}

// The text of the first <h1> of a hand-written page.
std::string TitleOf(const std::string& html, const std::string& fallback) {
  size_t open = html.find("<h1>");
  size_t close = html.find("</h1>");
  // Only a plain tag without attributes is found; a page without one takes the fallback.
  if (open == std::string::npos || close == std::string::npos || close < open) return fallback;
  // The 4 is the length of the opening tag: in "<h1>Editor</h1>" open is 0 and close is 10, which
  // gives the 6 characters from position 4.
  return html.substr(open + 4, close - open - 4);
}

// Orders index lines without regard to case. IndexPage starts its letter sections from the same
// stripped form, so the two must skip the same leading characters or a letter's section would be
// split.
bool LessNoCase(const std::string& a, const std::string& b) {
  std::string la = ToLowerAscii(a), lb = ToLowerAscii(b);
  // '#' and '_' sort with the word they lead.
  auto key = [](std::string s) {
    while (!s.empty() && (s[0] == '#' || s[0] == '_')) s.erase(0, 1);
    return s;
  };
  // Names with equal keys fall back to the full lower-case text, so "#if" comes before "if".
  return key(la) != key(lb) ? key(la) < key(lb) : la < lb;
}

// Path from the site's root, chosen by number alone: 12 gives "Error_Messages/E12.html" and 203
// gives "Warnings/W203.html". CollectNames and MessagePages both use it, which keeps links and
// pages in step.
std::string MessagePage(int number) {
  return (number >= 200 ? kWarningFolder + std::string("W") : kErrorFolder + std::string("E")) +
         std::to_string(number) + ".html";
}

// The word comes from the message's class, not from the 200 boundary that picks its folder. A
// class other than 2 or 3 reads as an error.
std::string MessageKind(int number) {
  switch (jx::fe::MessageClass(static_cast<uint16_t>(number))) {
    case 2: return "Warning";
    case 3: return "Information";
    default: return "Error";
  }
}

// The table's text for the user: the slots the compiler fills in shown as "...".
std::string MessageText(std::string_view text) {
  // Turns "Expecting %s  " into "Expecting ...": each "%s" is replaced and blanks at the end are
  // dropped. A '%' before another character, or at the very end, is kept.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
      out += "...";
      ++i;
    } else {
      out += text[i];
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Good for one build: Build moves the pages out, and the names gathered for the index are not
// reset. It holds references to the sources and the error list, so both must outlive it.
class Builder {
 public:
  Builder(const SiteSources& s, std::vector<std::string>& errors) : s_(s), errors_(errors) {}

  std::map<std::string, std::string> Build() {
    // Must run first, since the page builders resolve links through the table and read the topic
    // titles it fills.
    CollectNames();
    for (const auto& [topic, html] : s_.topics) TopicPage(topic, html);
    for (const Entry& e : s_.builtins) EntryPages(e, "BuiltInFunctions", "Built-in functions");
    for (const Entry& e : s_.directives) EntryPages(e, "PreProcessor", "Preprocessor commands");
    // Must follow the directive entries: an interrupt whose page already exists is skipped, so a
    // hand-written entry wins over the generated text.
    InterruptPages();
    KeywordPages();
    MessagePages();
    ContentsPage();
    IndexPage();
    pages_["style.css"] = s_.style;
    // The contents page links to these topics whether or not they exist, so a missing one is
    // reported here.
    for (const auto& [topic, caption] : kContents)
      if (!s_.topics.count(topic)) errors_.push_back("no topic page " + std::string(topic));
    return std::move(pages_);
  }

 private:
  // Enters a name as written and in lower case, so links may differ from it in case. The first
  // claim keeps a key; a later one for another page is reported. When both spellings are the same,
  // the second emplace finds the same page and reports nothing. The index line is added in either
  // case.
  void Claim(const std::string& name, const std::string& page, const std::string& shown) {
    for (const std::string& key : {name, ToLowerAscii(name)}) {
      auto [it, added] = links_.emplace(key, page);
      if (!added && it->second != page) errors_.push_back("two pages for " + name + ": " + it->second + ", " + page);
    }
    index_.emplace_back(shown, page);
  }

  void CollectNames() {
    for (const auto& [topic, html] : s_.topics) {
      // Topics are entered only as written, not in lower case, and get their index lines from
      // their titles in IndexPage.
      links_[topic] = PageOf(topic);
      topic_titles_[topic] = TitleOf(html, topic);
    }
    for (const std::vector<Entry>* list : {&s_.builtins, &s_.directives})
      for (const Entry& e : *list)
        for (const std::string& n : e.names) Claim(n, PageOf(n), n);
    for (const std::string& name : InterruptNames()) {
      std::string directive = "#int_" + ToLowerAscii(name);
      // Directive entries are claimed by now, so an interrupt with an entry of its own is left out
      // here and does not get a second index line.
      if (!links_.count(directive)) Claim(directive, PageOf(directive), directive);
    }
    for (const auto& [word, target] : s_.keywords) Claim(word, PageOf(word), word);
    // Plain assignment rather than Claim: these fixed names replace what stood under them, report
    // no clash and add no index line.
    links_["index"] = "index.html";
    links_["contents"] = "contents.html";
    links_["Errors"] = kErrorList;
    links_["Warnings"] = kWarningList;
    for (const jx::fe::ErrorTableEntry& row : jx::fe::ErrorTable()) {
      // Rows numbered 0 are not messages; MessagePages leaves them out as well.
      if (row.number == 0) continue;
      // Text links to a message by this tag, such as E12 or W203. It is stored with its capital
      // letter only, so "e12" does not find it.
      std::string tag = (row.number >= 200 ? "W" : "E") + std::to_string(row.number);
      links_[tag] = MessagePage(row.number);
    }
  }

  // Gives the path from the site's root, or an empty string when the name is unknown; callers test
  // for empty to report a dead link.
  std::string Resolve(const std::string& written) const {
    // Links name commands as entries do, a blank written '~' ("#use~rtos").
    std::string name = written;
    std::replace(name.begin(), name.end(), '~', ' ');
    auto it = links_.find(name);
    // The second try in lower case relies on Claim having stored that spelling too.
    if (it == links_.end()) it = links_.find(ToLowerAscii(name));
    return it == links_.end() ? std::string() : it->second;
  }

  LinkResolver Resolver() const {
    // Captures this, so the resolver must not be used after the builder is gone.
    return [this](const std::string& name) { return Resolve(name); };
  }

  // The grouped list of a kind of entries for its topic page.
  std::string EntryList(const std::vector<Entry>& entries) const {
    // Keeps the groups in the order the entries first mention them; the map beside it would sort
    // them by name.
    std::vector<std::string> groups;
    std::map<std::string, std::vector<std::string>> names;
    for (const Entry& e : entries) {
      std::string g = e.group.empty() ? "Other" : e.group;
      if (!names.count(g)) groups.push_back(g);
      for (const std::string& n : e.names) names[g].push_back(n);
    }
    std::string out;
    for (const std::string& g : groups) {
      out += "<h2>" + Escape(g) + "</h2>\n<p class=\"list\">";
      bool first = true;
      for (const std::string& n : names[g]) {
        out += (first ? "" : " ") + std::string("<a href=\"") + Escape(PageOf(n)) + "\">" + Escape(n) + "</a>";
        first = false;
      }
      out += "</p>\n";
    }
    return out;
  }

  void TopicPage(const std::string& topic, const std::string& html) {
    std::string body = html;
    // Each marker is replaced at its first place only, and a page without it is left as it is.
    for (const auto& [marker, list] : {std::pair{"<!-- list: builtins -->", &s_.builtins},
                                       std::pair{"<!-- list: directives -->", &s_.directives}}) {
      size_t at = body.find(marker);
      if (at != std::string::npos) body.replace(at, std::string(marker).size(), EntryList(*list));
    }
    // Runs after the lists are in, so it works on the finished body. The empty prefix fits because
    // topic pages lie at the root.
    body = ReplaceLinks(body, Resolver(), "", errors_);
    pages_[PageOf(topic)] = Page(topic_titles_[topic], "", body);
  }

  void EntryPages(const Entry& e, const std::string& list_topic, const std::string& list_caption) {
    // Collected apart from errors_ so that each message can be given the entry's first name, which
    // tells the maintainer where to look.
    std::vector<std::string> errors;
    std::string text = TextHtml(e.text, Resolver(), "", errors);
    std::string see;
    for (const std::string& name : e.see) {
      std::string page = Resolve(name);
      if (page.empty()) errors.push_back("no page for see: " + name);
      else see += (see.empty() ? "" : ", ") + std::string("<a href=\"") + Escape(page) + "\">" + Escape(name) + "</a>";
    }
    for (const std::string& err : errors)
      errors_.push_back("entry " + (e.names.empty() ? std::string("?") : e.names[0]) + ": " + err);
    // Each name of an entry gets a full page with the same text, under its own heading, rather
    // than a pointer to a shared page.
    for (const std::string& name : e.names) {
      std::string body = "<h1>" + Escape(name) + "</h1>\n";
      if (!e.synopsis.empty()) body += "<pre class=\"synopsis\">" + Escape(e.synopsis) + "</pre>\n";
      body += text;
      if (!see.empty()) body += "<p class=\"see\">See also: " + see + "</p>\n";
      body += "<p class=\"up\"><a href=\"" + PageOf(list_topic) + "\">" + list_caption + "</a></p>\n";
      pages_[PageOf(name)] = Page(name, "", body);
    }
  }

  // Every name a #INT_ directive takes on the cores this suite compiles for.
  static std::vector<std::string> InterruptNames() {
    // The set merges both families' names, so one known to both appears once, and gives them in
    // sorted order. A family without a list adds nothing.
    std::set<std::string> names;
    for (char letter : {'H', 'M'})
      if (const interrupts::FamilyList* list = interrupts::FindFamilyList(letter))
        for (const interrupts::InterruptSource& source : list->sources) names.insert(source.name);
    return {names.begin(), names.end()};
  }

  void InterruptPages() {
    const interrupts::FamilyList* pic18 = interrupts::FindFamilyList('H');
    const interrupts::FamilyList* core14 = interrupts::FindFamilyList('M');
    auto in = [](const interrupts::FamilyList* list, const std::string& name) {
      if (!list) return false;
      return std::any_of(list->sources.begin(), list->sources.end(),
                         [&](const interrupts::InterruptSource& s) { return name == s.name; });
    };
    for (const std::string& name : InterruptNames()) {
      // Must be spelled just as in CollectNames, or the page would not lie where the links lead.
      std::string directive = "#int_" + ToLowerAscii(name);
      std::string page = PageOf(directive);
      if (pages_.count(page)) continue;  // written as an entry of its own
      std::string cores;
      if (in(pic18, name)) cores = "PIC18 parts";
      // A name in both lists gives "PIC18 parts and 14-bit parts". The names come from these same
      // two lists, so the text is not left empty.
      if (in(core14, name)) cores += std::string(cores.empty() ? "" : " and ") + "14-bit parts";
      std::string body = "<h1>#INT_" + Escape(name) + "</h1>\n<pre class=\"synopsis\">#int_" +
                         Escape(ToLowerAscii(name)) + "\nvoid handler(void) { ... }</pre>\n" +
                         "<p>Marks the function that follows as the handler of the " + Escape(name) +
                         " interrupt. The compiler saves the registers the handler uses, calls it when the "
                         "interrupt's flag is set and its enable bit is on, and clears the flag afterwards. "
                         "The interrupt name is known on " + cores +
                         " that have this interrupt source; on a part without it the compiler reports the "
                         "directive. The handler runs only after <code>enable_interrupts(INT_" + Escape(name) +
                         ")</code> and <code>enable_interrupts(GLOBAL)</code>.</p>\n";
      body += "<p class=\"see\">See also: <a href=\"_int_xxxx.html\">#int_xxxx</a>, <a href=\"enable_interrupts.html\">"
              "enable_interrupts</a>, <a href=\"_priority.html\">#priority</a></p>\n";
      body += "<p class=\"up\"><a href=\"PreProcessor.html\">Preprocessor commands</a></p>\n";
      pages_[page] = Page("#INT_" + name, "", body);
    }
  }

  void KeywordPages() {
    for (const auto& [word, target] : s_.keywords) {
      // For the target "Statements.html#while" the file is "Statements.html", and cutting the 5
      // characters of ".html" gives the topic "Statements". A target without '#' is taken whole.
      std::string file = target.substr(0, target.find('#'));
      std::string topic = file.size() > 5 ? file.substr(0, file.size() - 5) : file;
      // Only reported: the page is still written, with the file's name standing in for the missing
      // title.
      if (!s_.topics.count(topic)) errors_.push_back("keyword " + word + " leads to no topic page: " + target);
      // A page of its own for keyword help, leading to the place that explains the word.
      std::string body = "<h1>" + Escape(word) + "</h1>\n<p><a href=\"" + Escape(target) + "\">" + Escape(word) +
                         " in " + Escape(topic_titles_.count(topic) ? topic_titles_.at(topic) : topic) + "</a></p>\n";
      // The refresh goes to the target at once; the link in the body serves a viewer that does not
      // follow it. The target is used as written, which works because this page lies at the root.
      pages_[PageOf(word)] =
          Page(word, "", body, "<meta http-equiv=\"refresh\" content=\"0; url=" + Escape(target) + "\">\n");
    }
  }

  void MessagePages() {
    // The pointers lead into the sources' entries, which the builder does not change.
    std::map<int, const Entry*> explained;
    for (const Entry& e : s_.messages) {
      for (const std::string& n : e.names) {
        int number = std::atoi(n.c_str());
        // Writing the number back and comparing rejects what atoi lets through: "12a" and "012"
        // both read as 12 but do not match "12".
        if (std::to_string(number) != n) errors_.push_back("message entry " + n + " is not a number");
        else explained[number] = &e;
      }
    }
    // The table may hold several rows for one number; they are shown together on that number's
    // page. The map's order also puts the lists in order of number.
    std::map<int, std::vector<std::string>> texts;
    for (const jx::fe::ErrorTableEntry& row : jx::fe::ErrorTable())
      if (row.number != 0) texts[row.number].push_back(MessageText(row.text));
    // The two checks cover both directions: an explanation without a table row here, a table row
    // without an explanation in the loop below.
    for (const auto& [number, entry] : explained)
      if (!texts.count(number)) errors_.push_back("message entry " + std::to_string(number) + " has no number in the table");
    std::string errors_list, warnings_list;
    for (const auto& [number, lines] : texts) {
      auto it = explained.find(number);
      if (it == explained.end()) {
        errors_.push_back("no entry for message " + std::to_string(number));
        // Such a message gets neither a page nor a line in the lists.
        continue;
      }
      std::string kind = MessageKind(number);
      std::string title = kind + " " + std::to_string(number);
      std::string body = "<h1>" + Escape(title) + "</h1>\n";
      for (const std::string& t : lines) body += "<p class=\"message\">" + Escape(t) + "</p>\n";
      std::vector<std::string> errors;
      // Message pages lie one folder down, so links in their text need "../" to reach the root.
      body += TextHtml(it->second->text, Resolver(), "../", errors);
      for (const std::string& e : errors) errors_.push_back("message " + std::to_string(number) + ": " + e);
      std::string list = number >= 200 ? "Warnings.html" : "Errors.html";
      body += "<p class=\"up\"><a href=\"" + list + "\">" +
              (number >= 200 ? "Warnings and information" : "Error messages") + "</a></p>\n";
      std::string page = MessagePage(number);
      pages_[page] = Page(title, "../", body);
      // The list lies in the same folder as the page, so the folder is cut off:
      // "Warnings/W203.html" becomes "W203.html". Only the first of the number's texts is shown.
      std::string item = "<p class=\"item\"><a href=\"" + page.substr(page.find('/') + 1) + "\">" +
                         std::to_string(number) + "</a> " + Escape(lines.front()) + "</p>\n";
      (number >= 200 ? warnings_list : errors_list) += item;
    }
    pages_[kErrorList] = Page("Error messages", "../",
                              "<h1>Error messages</h1>\n<p>Every error the compiler reports, by its number. An error "
                              "stops the compile from writing its output files.</p>\n" + errors_list);
    pages_[kWarningList] = Page("Warnings and information", "../",
                                "<h1>Warnings and information</h1>\n<p>The warnings the compiler reports when the "
                                "File Formats setting asks for them, and its information lines, by number. A "
                                "warning does not stop the compile.</p>\n" + warnings_list);
  }

  void ContentsPage() {
    std::string body = "<h1>JXW C Compiler Help</h1>\n<p>The IDE, the C compilers for the PIC18, 14-bit and "
                       "12-bit cores and the command-line compiler.</p>\n<ul>\n";
    for (const auto& [topic, caption] : kContents)
      body += "<li><a href=\"" + PageOf(topic) + "\">" + caption + "</a></li>\n";
    body += "<li><a href=\"" + std::string(kErrorList) + "\">Error messages</a></li>\n";
    body += "<li><a href=\"" + std::string(kWarningList) + "\">Warnings and information</a></li>\n";
    body += "<li><a href=\"index.html\">Index of all keywords, functions and commands</a></li>\n</ul>\n";
    pages_["contents.html"] = Page("Contents", "", body);
  }

  void IndexPage() {
    // Works on a copy, to which the topic titles are added before sorting, so topics stand among
    // the functions and commands.
    std::vector<std::pair<std::string, std::string>> items = index_;
    for (const auto& [topic, title] : topic_titles_) items.emplace_back(title, PageOf(topic));
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return LessNoCase(a.first, b.first); });
    std::string body = "<h1>Index</h1>\n";
    // 0 means that no section is open yet.
    char letter = 0;
    for (const auto& [shown, page] : items) {
      std::string key = ToUpperAscii(shown);
      size_t first = key.find_first_not_of("#_");
      // "#int_rb" is filed under I. A name made only of '#' and '_' goes under '#', and its empty
      // sort key puts it first.
      char l = first == std::string::npos ? '#' : key[first];
      if (l != letter) {
        // Closes the section before, if there was one, and opens the next; the first name of a
        // section needs no line break.
        body += std::string(letter ? "</p>\n" : "") + "<h2>" + std::string(1, l) + "</h2>\n<p class=\"index\">";
        letter = l;
      } else {
        body += "<br>\n";
      }
      body += "<a href=\"" + Escape(page) + "\">" + Escape(shown) + "</a>";
    }
    // Closes the last section; with no names at all there is none to close.
    if (letter) body += "</p>\n";
    pages_["index.html"] = Page("Index", "", body);
  }

  const SiteSources& s_;
  std::vector<std::string>& errors_;
  std::map<std::string, std::string> pages_;
  // From a name as links write it to its page's path from the root.
  std::map<std::string, std::string> links_;
  std::map<std::string, std::string> topic_titles_;
  // The name as shown and its page, in the order claimed; a name claimed twice stands here twice.
  std::vector<std::pair<std::string, std::string>> index_;
};

}  // namespace

// Errors are added to what the list already holds, so a caller that wants only this build's errors
// passes an empty one.
std::map<std::string, std::string> BuildSite(const SiteSources& sources, std::vector<std::string>& errors) {
  return Builder(sources, errors).Build();
}

}  // namespace jx::ide::help
