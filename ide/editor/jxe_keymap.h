// The WordStar key table of the source editor, bound while the editor option "WordStar keys" is
// on; its keys then go before the editor's default keys and the main window's shortcuts. A key
// is Ctrl with a letter, alone or as the prefix Ctrl+K or Ctrl+Q followed by a second key (with
// or without Ctrl).
#pragma once

#include <string>
#include <vector>

namespace jx::ide {

enum class EditorCommand {
  kNone,
  kLeft,
  kRight,
  kUp,
  kDown,
  kWordLeft,
  kWordRight,
  kPageUp,
  kPageDown,
  kScrollUp,
  kScrollDown,
  kLineStart,
  kLineEnd,
  kTopOfWindow,
  kBottomOfWindow,
  kTopOfFile,
  kEndOfFile,
  kDeleteChar,
  kBackspace,
  kDeleteWordRight,
  kDeleteLine,
  kDeleteToLineEnd,
  kToggleInsert,
  kBlockBegin,
  kBlockEnd,
  kBlockHide,
  kBlockCopy,
  kBlockMove,
  kBlockDelete,
  kMatchBrace,
  kSetBookmark,   // argument: the bookmark 0-9
  kGotoBookmark,  // argument: the bookmark 0-9
  kUserCommand,   // argument: 256 "Copy from file" (read a file), 257 "Paste to file" (write the block)
};

// The commands that only move the caret.
bool IsCaretMovement(EditorCommand command);

struct KeyBinding {
  char prefix;  // 'K' or 'Q' for a two-key command, 0 for one key
  char key;     // the (second) key: an upper-case letter, a digit, '[' or ']'
  EditorCommand command;
  int argument;
  const char* name;  // what the key does, for the help page
};

// The whole table.
const std::vector<KeyBinding>& WordStarTable();

// Reads keys one at a time.
class WordStarKeys {
 public:
  struct Result {
    bool consumed = false;  // the key belongs to the table (a prefix, a command or a cancelled prefix)
    EditorCommand command = EditorCommand::kNone;
    int argument = 0;
  };
  // KEY: the key's character (a letter in any case, a digit, '[' or ']'), CTRL: Ctrl was held.
  Result Feed(char key, bool ctrl);
  // True while a prefix waits for its second key.
  bool Pending() const { return prefix_ != 0; }
  // Whether KEY with Ctrl is one this table takes now (for the main window's shortcuts).
  bool Takes(char key, bool ctrl) const;
  void Reset() { prefix_ = 0; }

 private:
  char prefix_ = 0;
};

}  // namespace jx::ide
