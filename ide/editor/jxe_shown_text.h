// Which parts of an editor's whole text its view shows. The editing component lays a line out
// whole after every change to it, so a key typed on a line of megabytes took a second; such a
// line shows its first and last characters and a stretch around the caret (and around the
// selection's other end), and the characters between those stay hidden. The shown text is the
// whole text with the hidden stretches taken out: a sequence of runs, each a stretch of the whole
// text, with hidden text between some of them. Hidden text never holds a line end and never
// starts or ends a line, so both texts have the same lines.
//
// Positions are byte offsets. At a joint (two runs with hidden text between) a shown position is
// the end of the first run: what is typed there goes before the hidden text.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace jx::ide {

struct ShownRun {
  long shown = 0;   // where the run starts in the shown text
  long text = 0;    // where it starts in the whole text
  long length = 0;
  long ShownEnd() const { return shown + length; }
  long TextEnd() const { return text + length; }
};

// A stretch of hidden text: where it is in the whole text and an id that changes whenever its
// characters do (colouring keeps what it found in it under that id).
struct HiddenStretch {
  long from = 0;
  long to = 0;
  uint64_t id = 0;
};

// A range [from, to) of the whole text.
using TextSpan = std::pair<long, long>;

class ShownText {
 public:
  ShownText() { Reset(0); }

  // Everything shown.
  void Reset(long length);
  bool HasHidden() const { return runs_.size() > 1; }
  long ShownLength() const { return runs_.back().ShownEnd(); }
  long TextLength() const { return runs_.back().TextEnd(); }
  const std::vector<ShownRun>& Runs() const { return runs_; }

  // The whole-text position of shown position SHOWN (at a joint: before the hidden text).
  long TextOf(long shown) const;
  // The whole-text index of the shown character at index SHOWN.
  long TextOfChar(long shown) const;
  // The shown position of whole-text position TEXT; nothing inside hidden text (its first
  // position shows: it is the end of the run before it).
  std::optional<long> ShownOf(long text) const;
  // True when SHOWN is a joint: runs with hidden text between meet there.
  bool IsJoint(long shown) const;
  // The whole-text range a shown range [from, to) covers: from its first character to its last,
  // with the hidden text between them.
  TextSpan TextOfRange(long from, long to) const;
  // The hidden stretches inside whole-text range [from, to], in order.
  std::vector<HiddenStretch> HiddenIn(long from, long to) const;
  // The shown runs of whole-text range [from, to) (one line), clipped to it, in order.
  std::vector<ShownRun> RunsIn(long from, long to) const;

  // An edit made in the view. Returns the whole-text position to insert at.
  long ShownInserted(long at, long length);
  // Returns the whole-text range to erase: shown [from, to) and the hidden text inside it.
  TextSpan ShownErased(long from, long to);

  // An edit made to the whole text. Returns the shown position to insert at, or nothing when the
  // text went into hidden text (which it joins).
  std::optional<long> TextInserted(long at, long length);
  // Returns the shown ranges to erase, the last first.
  std::vector<std::pair<long, long>> TextErased(long from, long to);

  // Shows whole-text ranges SHOW (sorted, apart, non-empty) of the line whose text is [from, to)
  // (without its line end) and hides the rest of it. The line's first and last characters must
  // show. Returns the shown range the line had before; the view replaces it by the ranges' text.
  std::pair<long, long> SetLine(long from, long to, const std::vector<TextSpan>& show);

 private:
  // The run whose shown range holds position SHOWN (the first one at a joint).
  size_t RunAt(long shown) const;
  // The run that holds shown character SHOWN.
  size_t RunOfChar(long shown) const;
  // The run whose text range holds position TEXT, and whether TEXT is inside hidden text after
  // it.
  size_t RunOfText(long text, bool* hidden) const;
  // Joins runs with no hidden text between them and drops empty runs.
  void Tidy();

  std::vector<ShownRun> runs_;
  std::vector<uint64_t> hidden_ids_;  // the id of the hidden text after each run
  uint64_t next_id_ = 1;
};

}  // namespace jx::ide
