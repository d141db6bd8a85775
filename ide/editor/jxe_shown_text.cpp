/*
 * Keeps an ordered list of runs that maps positions between the whole text and the shown part of
 * it, holding offsets and no characters. Lookups find a run by binary search and add the distance
 * from its start. Edits come from either side: each update method adjusts the runs and returns
 * where the caller must make the same edit in the other text. Methods that can leave empty or
 * touching runs rebuild the run and id lists together and finish with Tidy, since hidden_ids_[i]
 * must describe the gap after runs_[i].
 */
#include "ide/editor/jxe_shown_text.h"

#include <algorithm>

namespace jx::ide {

// One run stays even for length 0, so the lookups can count on a non-empty list. The id counter is
// not restarted, so ids given out before are not used again.
void ShownText::Reset(long length) {
  runs_.assign(1, ShownRun{0, 0, length});
  hidden_ids_.assign(1, 0);
}

size_t ShownText::RunAt(long shown) const {
  // The first run whose end reaches SHOWN wins, which at a joint is the one before the hidden
  // text; a position past the end falls to the last run.
  auto it = std::lower_bound(runs_.begin(), runs_.end(), shown, [](const ShownRun& r, long s) { return r.ShownEnd() < s; });
  return it == runs_.end() ? runs_.size() - 1 : static_cast<size_t>(it - runs_.begin());
}

size_t ShownText::RunOfChar(long shown) const {
  // The last run starting at or before SHOWN wins. With runs shown at [0, 9) and [9, 13),
  // character 9 is in the second run, while RunAt(9) gives the first.
  auto it = std::upper_bound(runs_.begin(), runs_.end(), shown, [](long s, const ShownRun& r) { return s < r.shown; });
  return it == runs_.begin() ? 0 : static_cast<size_t>(it - runs_.begin()) - 1;
}

size_t ShownText::RunOfText(long text, bool* hidden) const {
  auto it = std::upper_bound(runs_.begin(), runs_.end(), text, [](long t, const ShownRun& r) { return t < r.text; });
  const size_t i = it == runs_.begin() ? 0 : static_cast<size_t>(it - runs_.begin()) - 1;
  *hidden = text > runs_[i].TextEnd();
  return i;
}

long ShownText::TextOf(long shown) const {
  const ShownRun& r = runs_[RunAt(shown)];
  return r.text + (shown - r.shown);
}

long ShownText::TextOfChar(long shown) const {
  const ShownRun& r = runs_[RunOfChar(shown)];
  return r.text + (shown - r.shown);
}

std::optional<long> ShownText::ShownOf(long text) const {
  bool hidden = false;
  const ShownRun& r = runs_[RunOfText(text, &hidden)];
  if (hidden) return std::nullopt;
  return r.shown + (text - r.text);
}

bool ShownText::IsJoint(long shown) const {
  const size_t i = RunAt(shown);
  return shown == runs_[i].ShownEnd() && i + 1 < runs_.size();
}

TextSpan ShownText::TextOfRange(long from, long to) const {
  if (from >= to) return {TextOf(from), TextOf(from)};
  // Mapping the last character and adding 1 keeps hidden text just after the range out of it;
  // TextOf(to) could not tell the two sides apart by character.
  return {TextOfChar(from), TextOfChar(to - 1) + 1};
}

std::vector<HiddenStretch> ShownText::HiddenIn(long from, long to) const {
  std::vector<HiddenStretch> out;
  for (size_t i = 0; i + 1 < runs_.size(); ++i) {
    // Only stretches that lie wholly inside the range are reported.
    const long a = runs_[i].TextEnd(), b = runs_[i + 1].text;
    if (a >= from && b <= to) out.push_back({a, b, hidden_ids_[i]});
  }
  return out;
}

std::vector<ShownRun> ShownText::RunsIn(long from, long to) const {
  std::vector<ShownRun> out;
  if (from >= to) {
    // An empty line still gives one run of length 0 if its position shows.
    if (std::optional<long> s = ShownOf(from)) out.push_back({*s, from, 0});
    return out;
  }
  bool hidden = false;
  for (size_t i = RunOfText(from, &hidden); i < runs_.size() && runs_[i].text < to; ++i) {
    const long a = std::max(runs_[i].text, from), b = std::min(runs_[i].TextEnd(), to);
    if (a < b) out.push_back({runs_[i].shown + (a - runs_[i].text), a, b - a});
  }
  return out;
}

long ShownText::ShownInserted(long at, long length) {
  const size_t i = RunAt(at);
  const long text = runs_[i].text + (at - runs_[i].shown);
  runs_[i].length += length;
  for (size_t j = i + 1; j < runs_.size(); ++j) {
    runs_[j].shown += length;
    runs_[j].text += length;
  }
  return text;
}

TextSpan ShownText::ShownErased(long from, long to) {
  if (from >= to) return {TextOf(from), TextOf(from)};
  const size_t i = RunOfChar(from), j = RunOfChar(to - 1);
  const long a = runs_[i].text + (from - runs_[i].shown);
  const long b = runs_[j].text + (to - 1 - runs_[j].shown) + 1;
  std::vector<ShownRun> runs(runs_.begin(), runs_.begin() + static_cast<long>(i));
  std::vector<uint64_t> ids(hidden_ids_.begin(), hidden_ids_.begin() + static_cast<long>(i));
  // What is left of the first and the last run touched; the hidden text between them went.
  runs.push_back({runs_[i].shown, runs_[i].text, from - runs_[i].shown});
  ids.push_back(0);
  runs.push_back({from, a, runs_[j].ShownEnd() - to});
  ids.push_back(hidden_ids_[j]);
  for (size_t k = j + 1; k < runs_.size(); ++k) {
    runs.push_back({runs_[k].shown - (to - from), runs_[k].text - (b - a), runs_[k].length});
    ids.push_back(hidden_ids_[k]);
  }
  runs_ = std::move(runs);
  hidden_ids_ = std::move(ids);
  Tidy();
  return {a, b};
}

std::optional<long> ShownText::TextInserted(long at, long length) {
  bool hidden = false;
  const size_t i = RunOfText(at, &hidden);
  std::optional<long> shown;
  if (hidden) {
    // The hidden characters change, so the stretch needs a new id; shown positions stay as they
    // are.
    hidden_ids_[i] = next_id_++;
  } else {
    shown = runs_[i].shown + (at - runs_[i].text);
    runs_[i].length += length;
  }
  for (size_t j = i + 1; j < runs_.size(); ++j) {
    if (!hidden) runs_[j].shown += length;
    runs_[j].text += length;
  }
  return shown;
}

std::vector<std::pair<long, long>> ShownText::TextErased(long from, long to) {
  std::vector<std::pair<long, long>> erase;
  if (from >= to) return erase;
  const long count = to - from;
  long shown_gone = 0;
  std::vector<ShownRun> runs;
  std::vector<uint64_t> ids;
  for (size_t k = 0; k < runs_.size(); ++k) {
    ShownRun r = runs_[k];
    const long a = std::max(r.text, from), b = std::min(r.TextEnd(), to);
    // A run that starts inside the erased range moves to FROM, and one after it moves back by the
    // whole count.
    ShownRun kept{r.shown - shown_gone, r.text >= to ? r.text - count : std::min(r.text, from), r.length};
    if (a < b) {
      erase.push_back({r.shown + (a - r.text), r.shown + (b - r.text)});
      kept.length -= b - a;
      shown_gone += b - a;
    }
    uint64_t id = hidden_ids_[k];
    // The hidden text after this run lost characters.
    if (k + 1 < runs_.size() && r.TextEnd() < to && runs_[k + 1].text > from) id = next_id_++;
    runs.push_back(kept);
    ids.push_back(id);
  }
  runs_ = std::move(runs);
  hidden_ids_ = std::move(ids);
  Tidy();
  // The ranges use shown positions from before the edit, so erasing the last first keeps the
  // earlier ones valid.
  std::reverse(erase.begin(), erase.end());
  return erase;
}

std::pair<long, long> ShownText::SetLine(long from, long to, const std::vector<TextSpan>& show) {
  const long line_from = ShownOf(from).value_or(0);
  const long line_to = ShownOf(to).value_or(line_from);
  long shown_length = 0;
  for (const TextSpan& s : show) shown_length += s.second - s.first;
  // The change in the line's shown length, by which the runs after it move: showing 2 + 4 + 2 of
  // 20 characters gives -12.
  const long delta = shown_length - (line_to - line_from);
  std::vector<ShownRun> runs;
  std::vector<uint64_t> ids;
  bool placed = false;
  auto place = [&] {
    long at = line_from;
    for (size_t s = 0; s < show.size(); ++s) {
      runs.push_back({at, show[s].first, show[s].second - show[s].first});
      ids.push_back(s + 1 < show.size() ? next_id_++ : 0);
      at += show[s].second - show[s].first;
    }
    placed = true;
  };
  // A single run can give all three parts: its text before the line, the new ranges, and its text
  // after the line. Runs wholly inside the line are dropped.
  for (size_t k = 0; k < runs_.size(); ++k) {
    const ShownRun& r = runs_[k];
    if (r.text < from) {
      const long end = std::min(r.TextEnd(), from);
      runs.push_back({r.shown, r.text, end - r.text});
      ids.push_back(r.TextEnd() < from ? hidden_ids_[k] : 0);
    }
    if (!placed && r.TextEnd() >= from) place();
    if (r.TextEnd() > to) {
      const long start = std::max(r.text, to);
      runs.push_back({r.shown + (start - r.text) + delta, start, r.TextEnd() - start});
      ids.push_back(hidden_ids_[k]);
    }
  }
  if (!placed) place();
  runs_ = std::move(runs);
  hidden_ids_ = std::move(ids);
  Tidy();
  return {line_from, line_to};
}

void ShownText::Tidy() {
  std::vector<ShownRun> runs;
  std::vector<uint64_t> ids;
  for (size_t k = 0; k < runs_.size(); ++k) {
    const ShownRun& r = runs_[k];
    // An empty run between two stretches of hidden text goes (they become one); the first and
    // the last run stay, so hidden text at either end of the text has a run beside it.
    if (r.length == 0 && k != 0 && k + 1 != runs_.size()) {
      if (!runs.empty()) {
        const bool before = runs.back().TextEnd() < r.text;
        const bool after = k + 1 < runs_.size() && r.TextEnd() < runs_[k + 1].text;
        // Two gaps that become one get a new id, since the joined text is new; a single gap keeps
        // the id it had.
        ids.back() = before && after ? next_id_++ : before ? ids.back() : after ? hidden_ids_[k] : 0;
      }
      continue;
    }
    if (!runs.empty() && runs.back().TextEnd() == r.text) {
      runs.back().length += r.length;
      // Nothing is hidden between the joined runs, so the gap that counts is the one after the
      // second.
      ids.back() = hidden_ids_[k];
      continue;
    }
    runs.push_back(r);
    ids.push_back(hidden_ids_[k]);
  }
  ids.back() = 0;
  runs_ = std::move(runs);
  hidden_ids_ = std::move(ids);
}

}  // namespace jx::ide
