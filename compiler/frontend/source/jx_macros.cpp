/*
 * Keeps the macro table and turns uses of macros into text. A definition is stored unexpanded, and
 * a stored value that starts with '(' is one with parameters. At a use, ExpandMacroTextFrom takes
 * the arguments from the reader or from a string and puts them into the body. ExpandMacroAtInput
 * then places the text in front of the input and lists the id in `expanding` until
 * RemoveEndedExpansions takes it off. Directive lines are instead expanded in place by
 * ReadDirectiveText.
 */
#include "compiler/frontend/source/jx_macros.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/source/jx_getenv.h"
#include "compiler/frontend/source/jx_limits.h"

namespace jx::fe {

namespace {

// Directive text expansion stops (as recursive) after this many replacements or when the text
// after the word being examined reaches this length.
constexpr int kMaxDirectiveExpansions = 4096;
constexpr size_t kMaxDirectiveRest = 1000;

bool IsBlank(int c) { return c == ' ' || c == '\t'; }

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// Null means the id has no entry, as with names from DefineSpecialMacro. The pointer leads into a
// vector, so it must not be kept across a SetEntry call, which may move the entries.
MacroEntry* FindEntry(CompileContext& ctx, uint16_t id) {
  auto it = ctx.macros.entry_of.find(id);
  if (it == ctx.macros.entry_of.end()) return nullptr;
  return &ctx.macros.entries[it->second - 1];
}

// With REUSE an id that has an entry keeps its number and only the value changes. Otherwise an
// entry is appended and entry_of leads to that one from then on.
void SetEntry(CompileContext& ctx, uint16_t id, std::string value, bool reuse) {
  if (reuse) {
    if (MacroEntry* e = FindEntry(ctx, id)) {
      e->value = std::move(value);
      return;
    }
  }
  ctx.macros.entries.push_back(MacroEntry{id, std::move(value)});
  ctx.macros.entry_of[id] = static_cast<uint32_t>(ctx.macros.entries.size());
}

// Splits "(a, b)body" into parameter names and body; false when the list is malformed.
bool SplitParameters(std::string_view value, std::vector<std::string>& params, std::string& body) {
  params.clear();
  size_t close = value.find(')');
  if (value.empty() || value[0] != '(' || close == std::string_view::npos) return false;
  std::string_view list = value.substr(1, close - 1);
  body = std::string(value.substr(close + 1));
  if (Trim(list).empty()) return true;
  size_t start = 0;
  for (;;) {
    size_t comma = list.find(',', start);
    std::string name = Trim(list.substr(start, comma == std::string_view::npos ? list.npos : comma - start));
    // An empty name fails here, as in "(a,,b)" or "(a,)"; the loop below refuses a blank inside a
    // name, as in "(a b)".
    if (name.empty() || !IsWordStart(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
      if (!IsWordChar(static_cast<unsigned char>(c))) return false;
    params.push_back(std::move(name));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return true;
}

std::string Stringize(const std::string& arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// One pass over the body: each whole-word use of a parameter (outside literals) becomes its
// argument, "#param" the argument in double quotes. Arguments are not searched again.
bool SubstituteParameters(const std::string& body, const std::vector<std::string>& params,
                          const std::vector<std::string>& args, std::string& out) {
  out.clear();
  size_t i = 0;
  while (i < body.size()) {
    char c = body[i];
    // A literal is copied whole, so a parameter's name inside it stays. A backslash steps over the
    // character after it, which keeps an escaped quote from ending the literal.
    if (c == '"' || c == '\'') {
      size_t j = i + 1;
      while (j < body.size() && body[j] != c) j += body[j] == '\\' ? 2 : 1;
      j = std::min(j + 1, body.size());
      out.append(body, i, j - i);
      i = j;
    } else if (IsWordChar(static_cast<unsigned char>(c))) {
      size_t j = i;
      while (j < body.size() && IsWordChar(static_cast<unsigned char>(body[j]))) ++j;
      std::string_view word(body.data() + i, j - i);
      auto p = std::find(params.begin(), params.end(), word);
      if (IsWordStart(static_cast<unsigned char>(c)) && p != params.end()) {
        const std::string& arg = args[static_cast<size_t>(p - params.begin())];
        // A '#' is found by looking back over blanks in what is already written. A single one is
        // cut off and the argument quoted; two in a row are left for PasteTokens and the argument
        // goes in as it is.
        size_t k = out.size();
        while (k > 0 && IsBlank(out[k - 1])) --k;
        if (k > 0 && out[k - 1] == '#' && (k < 2 || out[k - 2] != '#')) {
          out.resize(k - 1);
          out += Stringize(arg);
        } else {
          out += arg;
        }
      } else {
        out.append(word);
      }
      i = j;
    } else {
      out.push_back(c);
      ++i;
    }
    // Tested after each piece, so growth stops soon after the limit. Ten uses of a 4000-character
    // argument, each with a blank before it, stop at the ninth: 9 * 4001 = 36009 is more than
    // 32767.
    if (out.size() > kMaxExpansionText) return false;
  }
  return true;
}

// Removes every "##" with the blanks and tabs around it.
std::string PasteTokens(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '#' && i + 1 < text.size() && text[i + 1] == '#') {
      while (!out.empty() && IsBlank(out.back())) out.pop_back();
      i += 2;
      while (i < text.size() && IsBlank(text[i])) ++i;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

CharSource ReaderSource(CompileContext& ctx) {
  return CharSource{[&ctx] { return CurrentChar(ctx); }, [&ctx] { return GetChar(ctx); }};
}

// A source over TEXT; *POS counts the characters taken.
CharSource StringSource(const std::string& text, std::shared_ptr<size_t> pos) {
  // TEXT is held by reference and must stay alive and unchanged while the source is used. The
  // position is shared so that the caller can see afterwards how much was taken. The casts keep
  // bytes above 127 from turning negative where char is signed.
  return CharSource{
      [&text, pos] { return *pos < text.size() ? static_cast<unsigned char>(text[*pos]) : kEof; },
      [&text, pos] {
        if (*pos >= text.size()) return kEof;
        return static_cast<int>(static_cast<unsigned char>(text[(*pos)++]));
      }};
}

// Reads the argument list after '('; false (code reported) on a fault.
bool ReadArguments(CompileContext& ctx, CharSource& src, bool from_reader, size_t param_count,
                   std::vector<std::string>& args) {
  // The loop tracks the quote it is inside, if any, and the depth of open parentheses. A comma or
  // ')' separates or ends only outside literals and at depth 0, so ((1,2), 3) gives "(1,2)" and
  // "3".
  args.clear();
  std::string cur;
  int depth = 0;
  char quote = 0;
  for (;;) {
    int c = src.take();
    if (c == kEof) {
      ReportTokenError(ctx, from_reader ? 7 : 5, kAtScanningToken);
      return false;
    }
    if (quote) {
      if (c == '\\') {
        cur.push_back('\\');
        c = src.take();
        if (c == kEof) continue;
      } else if (c == quote) {
        quote = 0;
      }
    } else if (c == '"' || c == '\'') {
      quote = static_cast<char>(c);
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth == 0) {
        args.push_back(Trim(cur));
        break;
      }
      --depth;
    } else if (c == ',' && depth == 0) {
      args.push_back(Trim(cur));
      cur.clear();
      continue;
    }
    // A line end becomes a blank, so a list may run over several source lines and each argument
    // stays on one.
    cur.push_back(IsLineEnd(c) ? ' ' : static_cast<char>(c));
  }
  if (param_count == 0 && args.size() == 1 && args[0].empty()) args.clear();
  // Too many arguments are an error, too few are not: resize fills up with empty strings, so
  // SubstituteParameters can index args by the position of any parameter.
  if (args.size() > param_count) {
    ReportTokenError(ctx, 5, kAtScanningToken);
    return false;
  }
  args.resize(param_count);
  return true;
}

// Backslashes are doubled because the result is read again as a string literal, where a single one
// would start an escape.
std::string QuotedPath(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace

uint16_t DefineSpecialMacro(CompileContext& ctx, std::string_view name) {
  uint16_t id = ctx.names.InternName(name);
  ctx.names.SetFlag(id, kMacroNewName);
  return id;
}

uint16_t DefineMacro(CompileContext& ctx, std::string_view name, std::string_view value) {
  // A name already defined keeps its entry and takes the later value.
  uint16_t id = ctx.names.LookupName(false, name);
  // Decides what a later #undef does: a name that was there before goes back to plain, a new one
  // is hidden.
  bool existed = id != 0;
  if (!existed) id = ctx.names.InternName(name);
  if (id == 0) return 0;
  if (!ctx.names.IsMacro(id)) ctx.names.SetFlag(id, existed ? kMacroOverName : kMacroNewName);
  std::string text = Trim(value);
  // The blank keeps a value such as "(1+2)" from being taken for a parameter list, so macros
  // defined through here never take parameters.
  if (!text.empty() && text[0] == '(') text.insert(text.begin(), ' ');
  SetEntry(ctx, id, std::move(text), true);
  return id;
}

// The macro flag is set only after the parameter list has passed its check. A malformed #define
// therefore leaves at most a plain interned name, not a macro without an entry.
void DirectiveDefine(CompileContext& ctx) {
  ctx.tok.code = tk::kNothing;
  SkipSpaces(ctx);
  std::string discard;
  if (!IsWordStart(ctx.reader.current)) {
    ReportTokenError(ctx, 22, kAtScanningToken);
    ReadDirectiveText(ctx, discard, "\n", false);
    ctx.tok.code = tk::kNothing;
    return;
  }
  MarkTokenStart(ctx);
  std::string name = ReadWord(ctx);
  uint16_t id = ctx.names.LookupName(false, name);
  if (id != 0 && ctx.names.IsMacro(id)) {
    ReportTokenError(ctx, 110, kAtScanningToken);
    ReadDirectiveText(ctx, discard, "\n", false);
    ctx.tok.code = tk::kNothing;
    return;
  }
  uint8_t flag = id == 0 ? kMacroNewName : kMacroOverName;
  if (id == 0) id = ctx.names.InternName(name);
  if (id == 0) {
    SetInternalErrorTag(ctx, "names");
    ReportTokenError(ctx, 99, kAtScanningToken);
    return;
  }
  std::string value;
  // Read without expansion, so a body may name macros defined later: after #define P Q and #define
  // Q 7, P gives 7.
  ReadDirectiveText(ctx, value, "\n", false);
  if (value == " ") value.clear();
  // Only a '(' right after the name starts a parameter list. In #define X (1+2) a blank comes
  // first; that value is trimmed and given one blank in front, so its first character still tells
  // the two kinds apart at each use.
  if (!value.empty() && value[0] == '(') {
    std::vector<std::string> params;
    std::string body;
    if (!SplitParameters(value, params, body)) {
      ReportTokenError(ctx, 5, kAtScanningToken);
      return;
    }
  } else {
    value = Trim(value);
    if (!value.empty() && value[0] == '(') value.insert(value.begin(), ' ');
  }
  ctx.names.SetFlag(id, flag);
  // A name that existed before may have an entry from an earlier #define and #undef, and that one
  // is reused. A newly interned id cannot have one.
  SetEntry(ctx, id, std::move(value), flag == kMacroOverName);
  ctx.tok.code = tk::kNothing;
}

void DirectiveUndef(CompileContext& ctx) {
  ctx.tok.code = tk::kNothing;
  SkipSpaces(ctx);
  MarkTokenStart(ctx);
  std::string name = IsWordStart(ctx.reader.current) ? ReadWord(ctx) : std::string();
  uint16_t id = name.empty() ? 0 : ctx.names.LookupName(false, name);
  if (id == 0) {
    if (name.empty() || KeywordCode(ctx, name) == 0) ReportTokenError(ctx, 149, kAtScanningToken);
    ctx.tok.code = tk::kNothing;
    return;
  }
  uint8_t flag = ctx.names.Flag(id);
  // A name older than the macro keeps its id and is plain again, so a variable of that name is
  // still found. One that began as a macro is hidden, and the same spelling later gets a new id.
  // The table entry stays in both cases.
  if (flag == kMacroOverName) ctx.names.SetFlag(id, kPlainName);
  else if (flag == kMacroNewName) ctx.names.Hide(id);
  ctx.tok.code = tk::kNothing;
}

namespace {

bool ExpandMacroTextFrom(CompileContext& ctx, uint16_t name_id, std::string& text,
                         std::string& rest_of_line, bool from_reader) {
  ctx.tok.code = tk::kNothing;
  MacroState& m = ctx.macros;
  if (name_id == m.file_id) {
    text = QuotedPath(ctx.reader.files.size() > ctx.tok.scanning.file_index
                          ? ctx.reader.files[ctx.tok.scanning.file_index].name
                          : std::string());
    return true;
  }
  if (name_id == m.line_id) {
    text = std::to_string(ctx.tok.scanning.file_line);
    return true;
  }
  if (name_id == m.getenv_id) {
    if (from_reader) {
      CharSource src = ReaderSource(ctx);
      return GetenvCall(ctx, src, text);
    }
    size_t k = rest_of_line.find_first_not_of(" \t");
    std::string tail = k == std::string::npos ? std::string() : rest_of_line.substr(k);
    auto pos = std::make_shared<size_t>(0);
    CharSource src = StringSource(tail, pos);
    bool ok = GetenvCall(ctx, src, text);
    rest_of_line = tail.substr(*pos);
    return ok;
  }
  // `expanding` lists macros whose text is still being read. With #define A B and #define B A, a
  // use of A leads to B and then to A again, which is refused here.
  if (std::find(m.expanding.begin(), m.expanding.end(), name_id) != m.expanding.end()) {
    SetInternalErrorTag(ctx, "\"" + ctx.names.NameText(name_id) + "\"");
    ReportTokenError(ctx, 116, kAtScanningToken);
    return false;
  }
  const MacroEntry* entry = FindEntry(ctx, name_id);
  std::string value = entry ? entry->value : std::string();
  if (value.empty() || value[0] != '(') {
    text = value;
    return true;
  }
  std::vector<std::string> params;
  std::string body;
  if (!SplitParameters(value, params, body)) {
    ReportTokenError(ctx, 5, kAtScanningToken);
    return false;
  }
  std::vector<std::string> args;
  if (from_reader) {
    SkipBlanks(ctx);
    // A macro with parameters must be followed by its list; the bare name is an error, not an
    // ordinary identifier.
    if (CurrentChar(ctx) != '(') {
      ReportTokenError(ctx, 6, kAtScanningToken);
      return false;
    }
    GetChar(ctx);
    CharSource src = ReaderSource(ctx);
    if (!ReadArguments(ctx, src, true, params.size(), args)) return false;
  } else {
    size_t k = 0;
    while (k < rest_of_line.size() && IsBlank(rest_of_line[k])) ++k;
    if (k >= rest_of_line.size() || rest_of_line[k] != '(') {
      ReportTokenError(ctx, 6, kAtScanningToken);
      return false;
    }
    std::string tail = rest_of_line.substr(k + 1);
    auto pos = std::make_shared<size_t>(0);
    CharSource src = StringSource(tail, pos);
    if (!ReadArguments(ctx, src, false, params.size(), args)) return false;
    // Keeps only what follows the list: from "(3)+1" the tail is "3)+1", two characters are taken
    // and "+1" remains.
    rest_of_line = tail.substr(*pos);
  }
  std::string substituted;
  if (!SubstituteParameters(body, params, args, substituted)) {
    ReportTokenError(ctx, 8, kAtScanningToken);
    return false;
  }
  // Pasting comes after substitution so that it joins arguments: CAT(x, 1) with the body "a ## b"
  // gives "x ## 1" and then "x1".
  text = PasteTokens(substituted);
  return true;
}

}  // namespace

bool ExpandMacroText(CompileContext& ctx, uint16_t name_id, std::string& text,
                     std::string& rest_of_line) {
  // An empty REST_OF_LINE selects the reader, so a caller whose text has simply ended must use
  // ExpandMacroTextFrom with false.
  return ExpandMacroTextFrom(ctx, name_id, text, rest_of_line, rest_of_line.empty());
}

namespace {

// Gives up the expansions being read: the pending text up to the end of the outermost one is
// dropped, so that reading goes on after the macro the source used.
void DropExpansions(CompileContext& ctx) {
  ReaderState& r = ctx.reader;
  MacroState& m = ctx.macros;
  // Ids are added at the back, so the first one not yet ended is the outermost macro still open.
  // Ended ids may still be listed, because RemoveEndedExpansions takes them off later.
  auto open = std::find_if(m.expanding.begin(), m.expanding.end(), [&](uint16_t id) {
    return std::find(r.ended_expansions.begin(), r.ended_expansions.end(), id) == r.ended_expansions.end();
  });
  if (open == m.expanding.end()) return;
  // The end of an expansion stands in the pending text as a negative mark, -2 minus the id: -7 for
  // id 5. Everything up to and including the mark is dropped, and what follows it is still read.
  const int outermost_end = -2 - *open;
  while (!r.pending.empty()) {
    const int v = r.pending.front();
    r.pending.pop_front();
    if (v == outermost_end) break;
  }
  m.expanding.clear();
  r.ended_expansions.clear();
  GetChar(ctx);  // the current character was part of what is dropped
}

}  // namespace

void ExpandMacroAtInput(CompileContext& ctx, uint16_t name_id) {
  std::string text, rest;
  if (!ExpandMacroText(ctx, name_id, text, rest)) return;
  MacroState& m = ctx.macros;
  // A macro that doubles at each level stays small in the pending text while its expansion
  // runs for days: the text one source line expands to is limited as a whole.
  if (m.budget_line != ctx.reader.running_line) {
    m.budget_line = ctx.reader.running_line;
    m.line_expansion = 0;
  }
  m.line_expansion += text.size();
  // One limit is for the text waiting at one time, the other for all expansions of the line.
  // Passing the first only refuses this macro; passing the second also gives up the expansions in
  // progress.
  if (ctx.reader.pending.size() + text.size() > kMaxExpansionText || m.line_expansion > kMaxLineExpansion) {
    ReportTokenError(ctx, 8, kAtScanningToken);
    if (m.line_expansion > kMaxLineExpansion) DropExpansions(ctx);
    return;
  }
  // The special names are answered before the check in ExpandMacroTextFrom, so for them this is
  // the one that finds a use inside their own expansion.
  if (std::find(m.expanding.begin(), m.expanding.end(), name_id) != m.expanding.end()) {
    SetInternalErrorTag(ctx, "\"" + ctx.names.NameText(name_id) + "\"");
    ReportTokenError(ctx, 116, kAtScanningToken);
    return;
  }
  m.expanding.push_back(name_id);
  PushPendingText(ctx, text, name_id);
  ctx.tok.code = tk::kNothing;
}

bool ExpandIfMacro(CompileContext& ctx, std::string& text, std::string& rest_of_line) {
  uint16_t id = ctx.names.LookupName(false, text);
  if (id == 0 || !ctx.names.IsMacro(id)) return false;
  if (id == ctx.macros.getenv_id) {
    size_t k = rest_of_line.find_first_not_of(" \t");
    if (k == std::string::npos || rest_of_line[k] != '(') return false;
  }
  std::string expansion;
  // False is passed because an empty REST_OF_LINE here means the text has ended, not that the
  // arguments are in the reader. The id is not added to `expanding`, so a caller that searches the
  // result again needs its own stop.
  if (!ExpandMacroTextFrom(ctx, id, expansion, rest_of_line, false)) return false;
  text = expansion;
  return true;
}

void ReadDirectiveText(CompileContext& ctx, std::string& text, std::string_view stops, bool expand) {
  MarkTokenStart(ctx);
  text.clear();
  ReaderState& r = ctx.reader;
  for (;;) {
    int c = CurrentChar(ctx);
    if (c == kEof) break;
    if (stops.find(static_cast<char>(c)) != std::string_view::npos) break;
    GetChar(ctx);
    if (c == '/' && r.current == '/') {
      while (CurrentChar(ctx) != kEof && !IsLineEnd(r.current)) GetChar(ctx);
      continue;
    }
    if (c == '/' && r.current == '*') {
      GetChar(ctx);
      int prev = 0;
      for (;;) {
        bool line_mode = r.line_mode;
        r.line_mode = false;
        int d = GetChar(ctx);
        r.line_mode = line_mode;
        if (d == kEof || (prev == '*' && d == '/')) break;
        prev = d;
      }
      continue;
    }
    // A backslash before a line end, with or without blanks between, continues the line and leaves
    // one blank. Otherwise the backslash is kept, and one blank stands for those already taken
    // after it.
    if (c == '\\') {
      bool blanks = false;
      while (IsBlank(r.current)) {
        GetChar(ctx);
        blanks = true;
      }
      if (IsLineEnd(r.current)) {
        bool line_mode = r.line_mode;
        r.line_mode = false;
        GetChar(ctx);
        r.line_mode = line_mode;
        text.push_back(' ');
        continue;
      }
      text.push_back('\\');
      if (blanks) text.push_back(' ');
      continue;
    }
    text.push_back(static_cast<char>(c));
  }
  if (expand) {
    size_t i = 0;
    int expansions = 0;
    while (i < text.size()) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      // A run that starts with a digit is skipped whole further down, so the x10 of 0x10 is not
      // looked up as a name.
      if (IsWordStart(c)) {
        size_t j = i;
        while (j < text.size() && IsWordChar(static_cast<unsigned char>(text[j]))) ++j;
        std::string word = text.substr(i, j - i);
        std::string rest = text.substr(j);
        uint16_t id = ctx.names.LookupName(false, word);
        if (id != 0 && ctx.names.IsMacro(id)) {
          // Expansions made here are not listed in `expanding`, so these two limits stop
          // recursion. A macro that leads back to itself without growing, as A to B to A, is ended
          // by the count; one that adds text behind the word is ended by the length.
          if (rest.size() >= kMaxDirectiveRest || ++expansions > kMaxDirectiveExpansions) {
            SetInternalErrorTag(ctx, "\"" + word + "\"");
            ReportError(ctx, 116, kAtScanningToken);
            text.clear();
            break;
          }
          if (ExpandIfMacro(ctx, word, rest)) {
            // The position stays where it is, so the expansion itself is searched for macros next.
            text = text.substr(0, i) + word + rest;
            continue;
          }
        }
        i = j;
      } else if (IsWordChar(c)) {
        while (i < text.size() && IsWordChar(static_cast<unsigned char>(text[i]))) ++i;
      } else {
        ++i;
      }
    }
  }
  while (text.size() > 1 && IsBlank(text.back())) text.pop_back();
  CloseTokenLength(ctx);
}

void SetDeviceMacroValue(CompileContext& ctx, uint16_t value) {
  if (MacroEntry* e = FindEntry(ctx, ctx.macros.device_id)) e->value = std::to_string(value);
}

uint32_t MacroCount(const CompileContext& ctx) {
  return static_cast<uint32_t>(ctx.macros.entries.size());
}

void GetDefineText(const CompileContext& ctx, uint32_t index, std::string& s) {
  s.clear();
  if (index == 0 || index > ctx.macros.entries.size()) return;
  const MacroEntry& e = ctx.macros.entries[index - 1];
  // An entry outlives its #undef. After #define U 1 and #undef U the name is hidden and the entry
  // reads "1 ~~".
  s = e.value + " " + ctx.names.NameText(e.name_id);
}

void DumpMacroTable(const CompileContext& ctx, std::string& out) {
  for (const MacroEntry& e : ctx.macros.entries) {
    char id[16];
    std::snprintf(id, sizeof id, "%3u", static_cast<unsigned>(e.name_id));
    out += id;
    out += "   " + ctx.names.NameText(e.name_id) + " => " + e.value + "\r\n";
  }
}

// Until this runs, a macro whose text has been read to its end still counts as open, and the
// second N of N+N would be refused as recursive.
void RemoveEndedExpansions(CompileContext& ctx) {
  ReaderState& r = ctx.reader;
  if (r.ended_expansions.empty()) return;
  for (uint16_t id : r.ended_expansions) {
    auto it = std::find(ctx.macros.expanding.begin(), ctx.macros.expanding.end(), id);
    if (it != ctx.macros.expanding.end()) ctx.macros.expanding.erase(it);
  }
  r.ended_expansions.clear();
}

}  // namespace jx::fe
