// The Watches window's list without its table: the watch elements with their numbers and the
// empty row at the end, the format suffixes the watch dialog writes and reads back, the split of
// the watch library's symbol lists into items, and the evaluation of every watch.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/ini/jx_ini.h"

namespace jx::ide {

class DebugSession;

// One row of the Watches table.
struct TWatchElement {
  std::string Count;       // the watch's number (empty in the last row)
  std::string Expression;  // the C expression, optionally with a format suffix
  std::string Value;       // the watch library's last answer
};

// The watch dialog's display formats, in the order of its radio group.
enum WatchFormat { kWatchDecimal = 0, kWatchHex, kWatchBinary, kWatchCharacter, kWatchString, kWatchFloat };

// The suffix of FORMAT (PLACES decimals for kWatchFloat, kept within 0..9).
std::string WatchFormatSuffix(int format, int places);

// A watch text taken apart for the dialog: a known suffix gives its format; any other suffix is
// dropped with its comma.
struct WatchText {
  std::string expression;
  int format = kWatchDecimal;
  int places = 4;
};
WatchText ParseWatchText(const std::string& text);

// Items of a symbol list: every run of characters from blank upwards, up to the terminating
// zero (or SIZE); control characters end a run and empty runs are dropped.
std::vector<std::string> SplitSymbolText(const char* text, size_t size);
// The text up to the first blank, and the second blank-separated word.
std::string FirstWord(const std::string& item);
std::string SecondWord(const std::string& item);

// The expressions are at most this long.
inline constexpr size_t kWatchTextMax = 255;

class WatchList {
 public:
  WatchList() { ClearElements(false); }

  int ElementCount() const { return static_cast<int>(elements_.size()); }
  const TWatchElement& Element(int index) const { return elements_.at(static_cast<size_t>(index)); }
  // Table rows including the heading; never below 2.
  int RowLimit() const { return row_limit_; }

  void AddElement(const TWatchElement& element, bool before_last);
  // Nothing for the last (empty) row.
  void DeleteElement(int index);
  void ClearElements(bool final);
  void DeleteAllWatches();
  // A new watch numbered by the current element count, before the empty row.
  void AddWatchExpression(const std::string& text);
  // The user's edit of cell COLUMN (0 Count, 1 Expression) of element INDEX ended with TEXT: a
  // text typed into the empty last row numbers it and opens a new empty row.
  void EndEdit(int index, int column, const std::string& text);
  // The dialog's edit: the expression changes, the number stays.
  void SetExpression(int index, const std::string& text);

  // Stores EVALUATE's answer for every watch with an expression; empty ones get an empty value.
  void EvaluateAll(const std::function<std::string(const std::string&)>& evaluate);

  // Replaces the list with the stored watches (nothing is evaluated); COUNT_WIDTH gets the
  // stored width of column "Count".
  void LoadSettings(const IniFile& ini, int& count_width);
  bool SaveSettings(IniFile& ini, int count_width) const;

 private:
  std::vector<TWatchElement> elements_;
  int row_limit_ = 2;
};

// True while a call into the debugger or the watch library is on the stack: a refresh that the
// library's event pumping lets through then must wait, as neither library takes a second call.
bool DebugLibrariesBusy(DebugSession& session);

// The watch library's answer for EXPRESSION at the session's source position, read through the
// session's RAM copy; OK receives whether the library answered 1. OUT_SIZE is the buffer's size.
std::string EvaluateInSession(DebugSession& session, int file_index, int line, const std::string& expression,
                              size_t out_size, bool* ok = nullptr);

// The symbol lists of the watch dialog: variables in scope at FILE_INDEX/LINE (every function's
// locals when FILE_INDEX is -1) then the globals, and the #defines.
void FillSymbolLists(DebugSession& session, int file_index, int line, std::vector<std::string>& variables,
                     std::vector<std::string>& defines);

}  // namespace jx::ide
