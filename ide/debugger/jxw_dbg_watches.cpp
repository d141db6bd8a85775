/*
 * Keeps the rows of the Watches table, translates between watch texts and dialog formats, and asks
 * the watch library for values and symbol names. The list normally ends in one empty row, which
 * takes new input and which DeleteElement refuses to remove. EvaluateAll gets its values through a
 * callback, so the list needs no session; EvaluateInSession reaches the library through one and
 * marks itself busy meanwhile.
 */
#include "ide/debugger/jxw_dbg_watches.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "ide/debugger/jxw_dbg_session.h"

namespace jx::ide {

std::string WatchFormatSuffix(int format, int places) {
  switch (format) {
    case kWatchHex: return ",h";
    case kWatchBinary: return ",b";
    case kWatchCharacter: return ",c";
    case kWatchString: return ",s";
    case kWatchFloat: return ",." + std::to_string(std::clamp(places, 0, 9));
    default: return {};
  }
}

WatchText ParseWatchText(const std::string& text) {
  WatchText w;
  // The last comma is the cut, so commas inside the expression survive: "a[1,2],q" gives "a[1,2]".
  const size_t comma = text.rfind(',');
  if (comma == std::string::npos) {
    w.expression = text;
    return w;
  }
  w.expression = text.substr(0, comma);
  const std::string suffix = text.substr(comma);
  if (suffix.size() >= 2 && suffix[1] == '.') {
    w.format = kWatchFloat;
    const std::string number = suffix.substr(2);
    int places = 0;
    // Fewer than nine characters keeps stoi within int. Anything but plain digits leaves 0 places,
    // so ",.x" gives 0, while ",.12" is read as 12 and clamped to 9.
    bool digits = !number.empty() && number.size() < 9;
    for (char c : number) digits = digits && c >= '0' && c <= '9';
    if (digits) places = std::stoi(number);
    w.places = std::clamp(places, 0, 9);
    return w;
  }
  if (suffix == ",h") w.format = kWatchHex;
  else if (suffix == ",b") w.format = kWatchBinary;
  else if (suffix == ",c") w.format = kWatchCharacter;
  else if (suffix == ",s") w.format = kWatchString;
  return w;
}

std::vector<std::string> SplitSymbolText(const char* text, size_t size) {
  std::vector<std::string> items;
  std::string run;
  for (size_t i = 0; i < size && text[i] != '\0'; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= ' ') {
      run += static_cast<char>(c);
    } else if (!run.empty()) {
      items.push_back(run);
      run.clear();
    }
  }
  if (!run.empty()) items.push_back(run);
  return items;
}

std::string FirstWord(const std::string& item) { return item.substr(0, item.find(' ')); }

std::string SecondWord(const std::string& item) {
  // Without a blank the search starts at the end and finds nothing, so "alone" gives an empty
  // word. In "#define LIMIT 10" start is 8 and the word ends at the blank at 13.
  size_t start = item.find_first_not_of(' ', std::min(item.find(' '), item.size()));
  if (start == std::string::npos) return {};
  return item.substr(start, item.find(' ', start) - start);
}

// --- the list ------------------------------------------------------------------------------------

void WatchList::AddElement(const TWatchElement& element, bool before_last) {
  if (before_last && !elements_.empty()) {
    elements_.insert(elements_.end() - 1, element);
    ++row_limit_;
  } else {
    elements_.push_back(element);
  }
}

void WatchList::DeleteElement(int index) {
  if (index < 0 || index >= ElementCount() - 1) return;
  row_limit_ = std::max(2, row_limit_ - 1);
  elements_.erase(elements_.begin() + index);
}

void WatchList::ClearElements(bool final) {
  elements_.clear();
  if (!final) elements_.push_back({});
}

void WatchList::DeleteAllWatches() {
  ClearElements(false);
  row_limit_ = 2;
}

void WatchList::AddWatchExpression(const std::string& text) {
  // The count still includes the empty row: with one watch present it is 2, which is the new
  // watch's number.
  AddElement({std::to_string(ElementCount()), text.substr(0, kWatchTextMax), {}}, true);
}

void WatchList::EndEdit(int index, int column, const std::string& text) {
  if (index < 0 || index >= ElementCount()) return;
  TWatchElement& e = elements_[static_cast<size_t>(index)];
  (column == 0 ? e.Count : e.Expression) = text.substr(0, kWatchTextMax);
  // Only an expression opens the next row; a number typed alone does not. The push may move the
  // elements, so e must not be used after it.
  if (!elements_.back().Expression.empty()) {
    elements_.back().Count = std::to_string(ElementCount());
    elements_.push_back({});
    ++row_limit_;
  }
}

void WatchList::SetExpression(int index, const std::string& text) {
  if (index < 0 || index >= ElementCount()) return;
  elements_[static_cast<size_t>(index)].Expression = text.substr(0, kWatchTextMax);
}

void WatchList::EvaluateAll(const std::function<std::string(const std::string&)>& evaluate) {
  for (TWatchElement& e : elements_) e.Value = e.Expression.empty() ? std::string() : evaluate(e.Expression);
}

void WatchList::LoadSettings(const IniFile& ini, int& count_width) {
  count_width = static_cast<int>(ini.ReadInteger("jxwdebug", "watchcol0", 75));
  // The loaded list replaces the one shown: a profile loaded (or read back after its save) in
  // the middle of a session must not add its watches to the same watches again.
  DeleteAllWatches();
  // A missing count reads as -1: the loop does not run and just the empty row is left.
  const long n = ini.ReadInteger("debugwatch", "count", -1);
  // A damaged count must not make the load run on for billions of keys.
  for (long k = 1; k <= std::min(n, 10000L); ++k)
    AddElement({std::to_string(k), ini.ReadString("debugwatch", "e" + std::to_string(k), "").substr(0, kWatchTextMax), {}},
               true);
}

bool WatchList::SaveSettings(IniFile& ini, int count_width) const {
  ini.BeginUpdate();
  ini.WriteInteger("jxwdebug", "watchcol0", count_width);
  // k counts only the expressions written, so emptied rows leave no gap: a, empty, c become e1 and
  // e2 with count 2. Keys beyond count, left by a longer list, are not read by LoadSettings.
  long k = 0;
  for (const TWatchElement& e : elements_)
    if (!e.Expression.empty()) ini.WriteString("debugwatch", "e" + std::to_string(++k), e.Expression);
  ini.WriteInteger("debugwatch", "count", k);
  return ini.EndUpdate();
}

// --- the watch library --------------------------------------------------------------------------

namespace {

// A count and not a flag, so that an evaluation nested in another does not end the busy state when
// it returns.
int g_evaluations = 0;

struct EvaluationDepth {
  EvaluationDepth() { ++g_evaluations; }
  ~EvaluationDepth() { --g_evaluations; }
};

}  // namespace

bool DebugLibrariesBusy(DebugSession& session) {
  if (g_evaluations > 0) return true;
  auto* proxy = dynamic_cast<TDbgProxy*>(session.GetDbgProxy());
  return proxy && proxy->ActiveCalls() > 0;
}

std::string EvaluateInSession(DebugSession& session, int file_index, int line, const std::string& expression,
                              size_t out_size, bool* ok) {
  if (ok) *ok = false;
  TWatchProxy* watch = session.GetWatchProxy();
  if (!watch) return {};
  // Declared before the call, so code that the library lets run meanwhile sees DebugLibrariesBusy
  // true; the destructor undoes it on every way out.
  EvaluationDepth depth;
  std::vector<char> out(out_size + 1, '\0');
  // The cap must come before the cast, as 65536 would wrap to 0. The buffer's extra zero byte ends
  // the text even when out_size bytes are filled.
  const uint16_t size = static_cast<uint16_t>(std::min<size_t>(out_size, 65535));
  const uint16_t r = watch->Evaluate2(static_cast<uint16_t>(std::max(file_index, 0)), static_cast<uint16_t>(std::max(line, 0)),
                                      expression.c_str(), out.data(), size, 0, &DebugSession::ReadTargetMemory, &session);
  if (ok) *ok = r == TAVWATCH_OK;
  return std::string(out.data(), strnlen(out.data(), out_size));
}

void FillSymbolLists(DebugSession& session, int file_index, int line, std::vector<std::string>& variables,
                     std::vector<std::string>& defines) {
  variables.clear();
  defines.clear();
  TWatchProxy* watch = session.GetWatchProxy();
  if (!watch) return;
  // The library's size field is 16 bits wide: the buffer holds its largest answer.
  std::vector<char> buffer(65536, '\0');
  // The calls share one buffer. SplitSymbolText stops at the first zero, so the tail of a longer
  // earlier answer is not taken for items.
  auto list = [&](uint8_t flags, std::vector<std::string>& into) {
    watch->GetSymbolList(static_cast<uint16_t>(std::max(file_index, 0)), static_cast<uint16_t>(std::max(line, 0)), flags,
                         buffer.data(), 65535);
    for (std::string& item : SplitSymbolText(buffer.data(), buffer.size())) into.push_back(std::move(item));
  };
  // The unclamped file_index decides here, since the call itself turns -1 into 0.
  list(file_index >= 0 ? TAVWATCH_LIST_LOCALS_HERE : TAVWATCH_LIST_LOCALS_ALL, variables);
  list(TAVWATCH_LIST_GLOBALS, variables);
  list(TAVWATCH_LIST_DEFINES, defines);
}

}  // namespace jx::ide
