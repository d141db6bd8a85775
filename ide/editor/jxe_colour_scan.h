// The editor's colouring rules (jxe_colouring.h) read a line from any point on: the state the
// text before that point left, carried from one stretch to the next. A long line that shows
// only some stretches of itself (jxe_shown_text.h) is coloured stretch by stretch; each hidden
// stretch between them is read once for a given state and what it did is kept, so a key typed
// in a shown stretch reads only that stretch again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ide/editor/jxe_colouring.h"

namespace jx::ide {

// Where the rules stand between two characters of a line.
struct ColourState {
  enum Mode : uint8_t { kCode, kString, kBlockComment, kLineComment };
  // The characters of a token that decide its class: a keyword has at most 10.
  static constexpr size_t kTokenHead = 11;

  Mode mode = kCode;
  // The character before is a backslash: a quote after it neither opens nor closes a string.
  bool after_backslash = false;
  // In a block comment: the character before is a '*' that a '/' would close it with; FRESH:
  // the next character is the '*' of the "/*" that opened it, which cannot.
  bool star = false;
  bool fresh = false;
  // The token being read: its length so far (at most kTokenHead) and its first characters.
  // A token's class is decided where it ends, and covers all of it.
  size_t token_length = 0;
  std::string token_head;

  bool operator==(const ColourState&) const = default;
};

// The state at a line's start: IN_COMMENT when a block comment is open at the end of the line
// before.
ColourState LineStartState(bool in_comment);

// What a stretch of hidden text does to the state it is entered with.
struct HiddenEffect {
  ColourState after;
  // The class of the token open on entry, when it ends inside the stretch.
  std::optional<uint8_t> entry_token_class;
};

// Colours one line stretch by stretch, left to right: shown stretches give their classes,
// hidden ones are passed over.
class LineColourer {
 public:
  LineColourer(const Keywords& keywords, long line_length, ColourState start);

  // Reads the shown stretch TEXT that starts at offset AT of the line and appends its classes
  // to CLASSES (which holds the classes of the shown stretches before it). NEXT: the line's
  // character after the stretch (-1 at the line's end).
  void Shown(std::string_view text, long at, int next, std::vector<uint8_t>& classes);
  // Passes over a hidden stretch whose effect is known.
  void Hidden(const HiddenEffect& effect, std::vector<uint8_t>& classes);
  const ColourState& State() const { return state_; }
  // A block comment is open at the line's end.
  bool CommentOpen() const { return state_.mode == ColourState::kBlockComment; }

 private:
  const Keywords& keywords_;
  long line_length_;
  ColourState state_;
  // Where the open token's shown characters start in CLASSES.
  size_t token_shown_ = 0;
};

// What hidden stretch TEXT, at offset AT of a line of LINE_LENGTH characters, does to state
// ENTRY. NEXT: the line's character after it (-1 at the line's end).
HiddenEffect PassHidden(const Keywords& keywords, std::string_view text, long at, int next, long line_length,
                        const ColourState& entry);

}  // namespace jx::ide
