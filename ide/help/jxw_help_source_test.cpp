// The help sources: entries and their text as HTML, page names, and what the site builder
// refuses (a message number without an entry, a link to no page).
#include "ide/help/jxw_help_source.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "ide/help/jxw_help_site.h"

namespace jx::ide::help {
namespace {

// Reads one source without faults that uses each key, then one made to raise each kind of fault it
// lists, in a fixed order.
TEST(HelpSource, EntriesWithTheirKeysAndText) {
  std::vector<std::string> errors;
  std::vector<Entry> e = ReadEntries(
      "# a comment\n"
      "== output_a output_b #use~delay\n"
      "synopsis: output_x(value)\n"
      "synopsis: output_x()\n"
      "see: input_a #use~fast_io\n"
      "group: Pins\n"
      "Writes `value` to the port.\n"
      "\n"
      "```\n"
      "output_b(0x55);\n"
      "\n"
      "== not an entry inside code\n"
      "```\n"
      "== 12\n"
      "Text.\n",
      errors);
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(errors.empty()) << errors.front();
  // Must stop the test on a wrong count, since e[0] and e[1] are read below.
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].names, (std::vector<std::string>{"output_a", "output_b", "#use delay"}));
  EXPECT_EQ(e[0].synopsis, "output_x(value)\noutput_x()");
  EXPECT_EQ(e[0].see, (std::vector<std::string>{"input_a", "#use fast_io"}));
  EXPECT_EQ(e[0].group, "Pins");
  // One prose line, a blank, two fences and three lines between them, of which one is blank and
  // one starts with "== ".
  EXPECT_EQ(e[0].text.size(), 7u);
  EXPECT_EQ(e[1].names, std::vector<std::string>{"12"});

  // Faults found line by line come first, then the open code block, then entries without text.
  // Entry x is not among the last because its unknown key line is kept as text; z keeps its fence.
  ReadEntries("text first\n== x\nsynopsis: x()\nwrong: key\n== y\n== z\n```\n", errors);
  EXPECT_EQ(errors, (std::vector<std::string>{"line 1: text before the first entry", "line 4: unknown key wrong",
                                              "a code block is not closed at the end",
                                              "line 5: an entry without text"}));
}

TEST(HelpSource, PagesAndTextAsHtml) {
  EXPECT_EQ(PageOf("output_high"), "output_high.html");
  EXPECT_EQ(PageOf("OUTPUT_HIGH"), "OUTPUT_HIGH.html");  // topic names keep their case
  EXPECT_EQ(PageOf("#use delay"), "_use_delay.html");
  EXPECT_EQ(PageOf("#INT_TIMER0"), "_int_timer0.html");
  EXPECT_EQ(PageOf("Editor"), "Editor.html");

  LinkResolver resolve = [](const std::string& name) { return name == "bit_set" ? "bit_set.html" : ""; };
  std::vector<std::string> errors;
  // The first two lines must join into one paragraph, and the single brackets of [x] must survive.
  std::string html = TextHtml({"Sets a <bit> of `x & y`,", "see [[bit_set]] and [[bit_set|this]].", "",
                               "- an item", "```", "if (a < b)", "```", "[[nowhere]] [x]"},
                              resolve, "../", errors);
  EXPECT_EQ(html,
            "<p>Sets a &lt;bit&gt; of <code>x &amp; y</code>, see <a href=\"../bit_set.html\">bit_set</a> and "
            "<a href=\"../bit_set.html\">this</a>.</p>\n"
            "<p class=\"item\">an item</p>\n"
            "<pre>if (a &lt; b)\n</pre>\n"
            "<p>nowhere [x]</p>\n");
  EXPECT_EQ(errors, std::vector<std::string>{"no page for [[nowhere]]"});
  // Emptied so that the last check sees only faults from ReplaceLinks.
  errors.clear();
  EXPECT_EQ(ReplaceLinks("<p>[[bit_set]] <b>x</b></p>", resolve, "", errors),
            "<p><a href=\"bit_set.html\">bit_set</a> <b>x</b></p>");
  EXPECT_TRUE(errors.empty());
}

// Builds a site from two message entries and one topic, leaving gaps on purpose.
TEST(HelpSite, EveryMessageNeedsAnEntryAndEveryLinkAPage) {
  SiteSources s;
  std::vector<std::string> errors;
  s.messages = ReadEntries("== 12\nSee [[missing]].\n== 9999\nNo such number.\n", errors);
  // Both entries are well formed; the faults looked for below must come from BuildSite.
  ASSERT_TRUE(errors.empty());
  s.topics["Editor"] = "<h1>The editor</h1>\n";
  std::map<std::string, std::string> pages = BuildSite(s, errors);
  // Looks for the exact text anywhere in the list, so order and further faults do not matter.
  auto has = [&](const std::string& text) {
    return std::find(errors.begin(), errors.end(), text) != errors.end();
  };
  EXPECT_TRUE(has("message 12: no page for [[missing]]"));
  EXPECT_TRUE(has("message entry 9999 has no number in the table"));
  EXPECT_TRUE(has("no entry for message 1"));
  EXPECT_TRUE(has("no topic page Statements"));
  // The page is expected although its link leads nowhere: a fault does not drop it.
  EXPECT_TRUE(pages.count("Error_Messages/E12.html"));
  // This text is not in the entry above, so the page must get it from elsewhere.
  EXPECT_NE(pages["Error_Messages/E12.html"].find("<p class=\"message\">Undefined identifier</p>"), std::string::npos);
  EXPECT_NE(pages["Editor.html"].find("<title>The editor - JXW Help</title>"), std::string::npos);
}

}  // namespace
}  // namespace jx::ide::help
