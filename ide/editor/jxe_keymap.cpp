/*
 * Turns keys into editor commands by looking them up in a fixed table of prefix, key and command.
 * The only state is the pending prefix: Feed stores a Ctrl+K or Ctrl+Q there and looks the next
 * key up under it. Takes predicts whether Feed would consume a key but leaves the prefix alone, so
 * the conditions in the two must stay in step.
 */
#include "ide/editor/jxe_keymap.h"

#include <cctype>

namespace jx::ide {

// Scrolling, bracket matching and bookmark jumps count as no caret movement here, and a command
// added to the enum gets false until it is listed.
bool IsCaretMovement(EditorCommand c) {
  switch (c) {
    case EditorCommand::kLeft:
    case EditorCommand::kRight:
    case EditorCommand::kUp:
    case EditorCommand::kDown:
    case EditorCommand::kWordLeft:
    case EditorCommand::kWordRight:
    case EditorCommand::kPageUp:
    case EditorCommand::kPageDown:
    case EditorCommand::kLineStart:
    case EditorCommand::kLineEnd:
    case EditorCommand::kTopOfWindow:
    case EditorCommand::kBottomOfWindow:
    case EditorCommand::kTopOfFile:
    case EditorCommand::kEndOfFile:
      return true;
    default:
      return false;
  }
}

const std::vector<KeyBinding>& WordStarTable() {
  using C = EditorCommand;
  // Built once, on the first call, and constant from then on, so the pointers Find returns into it
  // stay valid.
  static const std::vector<KeyBinding> table = [] {
    std::vector<KeyBinding> t = {
        {0, 'S', C::kLeft, 0, "character left"},
        {0, 'D', C::kRight, 0, "character right"},
        {0, 'E', C::kUp, 0, "line up"},
        {0, 'X', C::kDown, 0, "line down"},
        {0, 'A', C::kWordLeft, 0, "word left"},
        {0, 'F', C::kWordRight, 0, "word right"},
        {0, 'R', C::kPageUp, 0, "page up"},
        {0, 'C', C::kPageDown, 0, "page down"},
        {0, 'W', C::kScrollUp, 0, "scroll up one line"},
        {0, 'Z', C::kScrollDown, 0, "scroll down one line"},
        {0, 'G', C::kDeleteChar, 0, "delete the character at the cursor"},
        {0, 'H', C::kBackspace, 0, "delete the character before the cursor"},
        {0, 'T', C::kDeleteWordRight, 0, "delete the word right of the cursor"},
        {0, 'Y', C::kDeleteLine, 0, "delete the line"},
        {0, 'V', C::kToggleInsert, 0, "insert or overwrite"},
        {'Q', 'S', C::kLineStart, 0, "start of the line"},
        {'Q', 'D', C::kLineEnd, 0, "end of the line"},
        {'Q', 'E', C::kTopOfWindow, 0, "top of the window"},
        {'Q', 'X', C::kBottomOfWindow, 0, "bottom of the window"},
        {'Q', 'R', C::kTopOfFile, 0, "start of the file"},
        {'Q', 'C', C::kEndOfFile, 0, "end of the file"},
        {'Q', 'Y', C::kDeleteToLineEnd, 0, "delete to the end of the line"},
        {'Q', '[', C::kMatchBrace, 0, "matching bracket"},
        {'Q', ']', C::kMatchBrace, 0, "matching bracket"},
        {'K', 'B', C::kBlockBegin, 0, "mark the start of the block"},
        {'K', 'K', C::kBlockEnd, 0, "mark the end of the block"},
        {'K', 'H', C::kBlockHide, 0, "hide the block"},
        {'K', 'C', C::kBlockCopy, 0, "copy the block to the cursor"},
        {'K', 'V', C::kBlockMove, 0, "move the block to the cursor"},
        {'K', 'Y', C::kBlockDelete, 0, "delete the block"},
        {'K', 'R', C::kUserCommand, 256, "read a file in at the cursor (Copy from file)"},
        {'K', 'W', C::kUserCommand, 257, "write the block to a file (Paste to file)"},
    };
    // Adds a pair per digit: n = 3 gives Ctrl+K 3 to set bookmark 3 and Ctrl+Q 3 to go to it.
    for (int n = 0; n <= 9; ++n) {
      t.push_back({'K', static_cast<char>('0' + n), C::kSetBookmark, n, "set a bookmark"});
      t.push_back({'Q', static_cast<char>('0' + n), C::kGotoBookmark, n, "go to a bookmark"});
    }
    return t;
  }();
  return table;
}

namespace {

// The match is exact and the table holds upper-case letters, so callers convert the key first.
// Prefix 0 finds the single-key commands.
const KeyBinding* Find(char prefix, char key) {
  for (const KeyBinding& b : WordStarTable())
    if (b.prefix == prefix && b.key == key) return &b;
  return nullptr;
}

}  // namespace

bool WordStarKeys::Takes(char key, bool ctrl) const {
  key = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
  // With a prefix pending even a plain or unknown key is taken, because Feed will consume it to
  // end the prefix.
  if (prefix_) return true;
  if (!ctrl) return false;
  return key == 'K' || key == 'Q' || Find(0, key) != nullptr;
}

WordStarKeys::Result WordStarKeys::Feed(char key, bool ctrl) {
  key = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
  Result r;
  // Tested before the prefix keys below, so a second Ctrl+K is read as the end-of-block command
  // and does not start a new prefix.
  if (prefix_) {
    // The second key, with or without Ctrl; any other key ends the prefix unused.
    const KeyBinding* b = Find(prefix_, key);
    // Cleared whether or not a binding was found, but only after the lookup that needs it. Ctrl+K
    // followed by J thus comes back consumed with kNone.
    prefix_ = 0;
    r.consumed = true;
    if (b) {
      r.command = b->command;
      r.argument = b->argument;
    }
    return r;
  }
  if (!ctrl) return r;
  if (key == 'K' || key == 'Q') {
    prefix_ = key;
    r.consumed = true;
    return r;
  }
  // A Ctrl key without a binding, such as Ctrl+B, falls through unconsumed and is left to the
  // caller.
  if (const KeyBinding* b = Find(0, key)) {
    r.consumed = true;
    r.command = b->command;
    r.argument = b->argument;
  }
  return r;
}

}  // namespace jx::ide
