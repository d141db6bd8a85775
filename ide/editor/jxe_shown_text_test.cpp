// The map between a long line's whole text and the part the editor shows: random edits made in
// the view and in the whole text, and random choices of what a line shows, against a model that
// keeps both texts as plain strings.
#include <gtest/gtest.h>

#include <map>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ide/editor/jxe_shown_text.h"

namespace jx::ide {
namespace {

struct ShownModel {
  std::string text;   // the whole text
  std::string shown;  // what the view holds
  ShownText map;
  std::map<uint64_t, std::string> seen;  // what each hidden stretch held when last seen
};

// The view holds exactly the runs' text, every hidden stretch is free of line ends, and an id
// never stands for two different texts.
void ExpectConsistent(ShownModel& m, const std::string& step) {
  std::string projected;
  long shown = 0;
  for (const ShownRun& r : m.map.Runs()) {
    ASSERT_EQ(r.shown, shown) << step;
    ASSERT_LE(r.TextEnd(), static_cast<long>(m.text.size())) << step;
    projected += m.text.substr(static_cast<size_t>(r.text), static_cast<size_t>(r.length));
    shown += r.length;
  }
  ASSERT_EQ(projected, m.shown) << step;
  ASSERT_EQ(m.map.TextLength(), static_cast<long>(m.text.size())) << step;
  for (const HiddenStretch& h : m.map.HiddenIn(0, static_cast<long>(m.text.size()))) {
    const std::string hidden = m.text.substr(static_cast<size_t>(h.from), static_cast<size_t>(h.to - h.from));
    ASSERT_EQ(hidden.find('\n'), std::string::npos) << step;
    auto [it, fresh] = m.seen.emplace(h.id, hidden);
    ASSERT_TRUE(fresh || it->second == hidden) << step << ": id " << h.id << " held " << it->second << ", now " << hidden;
  }
  // Every shown character maps to the same character of the whole text, and back.
  for (long s = 0; s < static_cast<long>(m.shown.size()); ++s) {
    const long t = m.map.TextOfChar(s);
    ASSERT_EQ(m.text[static_cast<size_t>(t)], m.shown[static_cast<size_t>(s)]) << step << " at " << s;
    ASSERT_EQ(m.map.ShownOf(t), std::optional<long>(s)) << step << " at " << s;
  }
}

std::vector<std::pair<long, long>> LineSpans(const std::string& text) {
  std::vector<std::pair<long, long>> lines;
  long start = 0;
  for (long i = 0; i <= static_cast<long>(text.size()); ++i) {
    if (i == static_cast<long>(text.size()) || text[static_cast<size_t>(i)] == '\n') {
      lines.push_back({start, i});
      start = i + 1;
    }
  }
  return lines;
}

TEST(ShownText, RandomEditsInBothTextsKeepTheViewTheWholeTextsProjection) {
  std::mt19937 rng(2026);
  auto pick = [&rng](long n) { return n <= 0 ? 0L : static_cast<long>(rng() % static_cast<unsigned>(n)); };
  const char* pieces[] = {"a", "bc", "\n", "de\nf", "ghij", "\n\n"};
  for (int script = 0; script < 40; ++script) {
    ShownModel m;
    m.text = "abcdefghijklmnopqrstuvwxyz\n0123456789ABCDEFGHIJ\nshort\n" + std::string(60, 'x') + "\nend";
    m.shown = m.text;
    m.map.Reset(static_cast<long>(m.text.size()));
    for (int step = 0; step < 200; ++step) {
      const int op = static_cast<int>(rng() % 6);
      std::string name = "script " + std::to_string(script) + " step " + std::to_string(step) + " op " + std::to_string(op);
      if (op <= 1) {
        // Show a line's first and last characters and a stretch or two of its middle.
        auto lines = LineSpans(m.text);
        auto [from, to] = lines[static_cast<size_t>(pick(static_cast<long>(lines.size())))];
        std::vector<TextSpan> show;
        if (to - from < 6) {
          show.push_back({from, to});
        } else {
          std::vector<bool> on(static_cast<size_t>(to - from), false);
          on.front() = on.back() = true;
          for (int w = 0; w < 2; ++w) {
            const long a = pick(to - from), b = std::min(to - from, a + 1 + pick(4));
            for (long i = a; i < b; ++i) on[static_cast<size_t>(i)] = true;
          }
          for (long i = 0; i < to - from; ++i) {
            if (!on[static_cast<size_t>(i)]) continue;
            if (!show.empty() && show.back().second == from + i) show.back().second++;
            else show.push_back({from + i, from + i + 1});
          }
        }
        auto [old_from, old_to] = m.map.SetLine(from, to, show);
        std::string replacement;
        for (auto [a, b] : show) replacement += m.text.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
        m.shown.replace(static_cast<size_t>(old_from), static_cast<size_t>(old_to - old_from), replacement);
      } else if (op == 2) {
        const long at = pick(static_cast<long>(m.shown.size()) + 1);
        const std::string s = pieces[pick(std::size(pieces))];
        const long t = m.map.ShownInserted(at, static_cast<long>(s.size()));
        m.text.insert(static_cast<size_t>(t), s);
        m.shown.insert(static_cast<size_t>(at), s);
      } else if (op == 3 && !m.shown.empty()) {
        const long a = pick(static_cast<long>(m.shown.size()));
        const long b = std::min(static_cast<long>(m.shown.size()), a + 1 + pick(6));
        auto [ta, tb] = m.map.ShownErased(a, b);
        m.text.erase(static_cast<size_t>(ta), static_cast<size_t>(tb - ta));
        m.shown.erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
      } else if (op == 4) {
        // Text that goes into hidden text holds no line end.
        const long t = pick(static_cast<long>(m.text.size()) + 1);
        std::string s = pieces[pick(std::size(pieces))];
        if (!m.map.ShownOf(t)) s = "hid";
        const bool hidden = !m.map.ShownOf(t).has_value();
        std::optional<long> at = m.map.TextInserted(t, static_cast<long>(s.size()));
        ASSERT_EQ(at.has_value(), !hidden) << name;
        m.text.insert(static_cast<size_t>(t), s);
        if (at) m.shown.insert(static_cast<size_t>(*at), s);
      } else if (!m.text.empty()) {
        const long a = pick(static_cast<long>(m.text.size()));
        const long b = std::min(static_cast<long>(m.text.size()), a + 1 + pick(8));
        for (auto [sa, sb] : m.map.TextErased(a, b)) m.shown.erase(static_cast<size_t>(sa), static_cast<size_t>(sb - sa));
        m.text.erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
      }
      ExpectConsistent(m, name);
      if (HasFatalFailure()) return;
    }
  }
}

// A line shown in three runs: the joints, the ranges a shown selection covers and what typing
// at a joint does.
TEST(ShownText, JointsAndRanges) {
  ShownText map;
  const std::string text = "int a;\n0123456789abcdefghij\nend";
  map.Reset(static_cast<long>(text.size()));
  // Line 2 is [7, 27): show "01", "89ab" and "ij".
  auto [from, to] = map.SetLine(7, 27, {{7, 9}, {15, 19}, {25, 27}});
  EXPECT_EQ(from, 7);
  EXPECT_EQ(to, 27);
  EXPECT_TRUE(map.HasHidden());
  // Shown: "int a;\n" "01" "89ab" "ij" "\nend".
  EXPECT_EQ(map.ShownLength(), 7 + 2 + 4 + 2 + 4);
  EXPECT_TRUE(map.IsJoint(9));
  EXPECT_FALSE(map.IsJoint(10));
  EXPECT_EQ(map.TextOf(9), 9);        // before the hidden "234567"
  EXPECT_EQ(map.TextOfChar(9), 15);   // the '8'
  EXPECT_EQ(map.ShownOf(12), std::nullopt);
  EXPECT_EQ(map.ShownOf(9), std::optional<long>(9));
  EXPECT_EQ(map.ShownOf(15), std::optional<long>(9));
  // A shown selection from '1' to 'a' covers the hidden text between.
  EXPECT_EQ(map.TextOfRange(8, 12), (TextSpan{8, 18}));
  EXPECT_EQ(map.RunsIn(7, 27).size(), 3u);
  EXPECT_EQ(map.HiddenIn(7, 27).size(), 2u);
  // Typed at the joint, a character goes before the hidden text.
  EXPECT_EQ(map.ShownInserted(9, 1), 9);
  EXPECT_EQ(map.TextLength(), static_cast<long>(text.size()) + 1);
}

}  // namespace
}  // namespace jx::ide
