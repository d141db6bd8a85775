/*
 * Decides which source text reaches the compiler: it evaluates conditions, skips false groups and
 * switches the reader to include files. A condition goes to the host's evaluator if there is one,
 * else to the parser here, and a zero result sends the reader to SkipConditional, which consumes
 * text up to the directive that ends the skip. The functions share the context: cond.open_groups
 * counts open groups, reader holds the position and the file stack, and tok.code is cleared so
 * that a directive leaves no token behind. A group has to be counted before it is skipped, because
 * SkipConditional lowers the count itself at #ENDIF.
 */
#include "compiler/frontend/source/jx_conditional.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/source/jx_limits.h"
#include "common/picfloat/jx_picfloat.h"
#include "common/scrambler/jx_scrambler.h"

namespace jx::fe {

namespace fs = std::filesystem;

namespace {

// Reads an #IF or #ELIF condition in line mode; the rest of its line is dropped.
int32_t EvaluateCondition(CompileContext& ctx, uint8_t& status) {
  ReaderState& r = ctx.reader;
  // Reading the condition's tokens goes through the same token state as the program, so the last
  // returned token is saved here and put back at the end.
  uint8_t last_returned = ctx.tok.last_returned;
  // Line mode makes the end of the line read as kEof. It has to be on before the first token is
  // fetched, and off again before the next line is read.
  r.line_mode = true;
  NextTokenFromSource(ctx);
  status = kNoError;
  int32_t value = ctx.host.constant_expression ? ctx.host.constant_expression(ctx, status)
                                               : EvaluateConditionExpression(ctx, status);
  while (CurrentChar(ctx) != kEof) GetChar(ctx);
  r.line_mode = false;
  ctx.tok.code = tk::kNothing;
  ctx.tok.last_returned = last_returned;
  return value;
}

// A false group: skip it, trying each #ELIF in turn.
void SkipFalseGroup(CompileContext& ctx) {
  // True means that the reader stands right behind an #ELIF whose condition is still to be read.
  // False means that the skip ended at #ELSE, at #ENDIF or at the end of the input.
  while (SkipConditional(ctx, true, false)) {
    uint8_t status;
    int32_t value = EvaluateCondition(ctx, status);
    // A condition that fails counts as true after its report: the return leaves the reader at the
    // start of this group, which is then compiled.
    if (status != kNoError) {
      ReportTokenError(ctx, status, kAtScanningToken);
      return;
    }
    if (value != 0) return;
  }
}

// The existing file for a candidate path: the exact name, else its last component found
// without regard to letter case.
std::optional<std::string> ExistingFile(const std::string& candidate) {
  std::error_code ec;
  fs::path p(candidate);
  // A folder with the wanted name is not accepted. The path is made absolute and normalised so
  // that one file has one spelling, which the search in the source file list by name relies on.
  if (fs::is_regular_file(p, ec)) return fs::absolute(p, ec).lexically_normal().string();
  fs::path folder = p.parent_path();
  // A bare file name has an empty parent path, and the folder search needs a real folder to list.
  if (folder.empty()) folder = ".";
  if (auto hit = FindCaseInsensitive(folder, p.filename().string())) {
    if (fs::is_regular_file(*hit, ec)) return fs::absolute(*hit, ec).lexically_normal().string();
  }
  return std::nullopt;
}

// Condition evaluator over the token stream.
struct CondValue {
  // Tells which of the two numbers holds the value; the other stays 0 and must not be read
  // directly.
  bool is_float = false;
  double f = 0;
  int64_t i = 0;
  double AsFloat() const { return is_float ? f : static_cast<double>(i); }
  bool Truth() const { return is_float ? f != 0 : i != 0; }
};

// Recursive descent with one method per precedence level, working on the current token in the
// context as its lookahead. The first error goes into the caller's status; from then on the
// methods return without reading further, and their values mean nothing.
class ConditionParser {
 public:
  ConditionParser(CompileContext& ctx, uint8_t& status) : ctx_(ctx), status_(status) {}

  // Both branches are parsed and evaluated before one is chosen, so an error in the branch not
  // taken, such as a division by zero, still fails the condition.
  CondValue Conditional() {
    CondValue c = LogicalOr();
    if (Ok() && Peek() == 85) {
      // Each nested conditional, prefix operator and parenthesis counts against the same limit, so
      // a long chain in the source ends with status 42 instead of exhausting the stack.
      if (++depth_ > kMaxDepth) {
        Fail(42);
        return {};
      }
      Take();
      CondValue a = Conditional();
      if (Ok() && Peek() != 86) Fail(50);
      if (!Ok()) return {};
      Take();
      CondValue b = Conditional();
      --depth_;
      return c.Truth() ? a : b;
    }
    return c;
  }

 private:
  uint8_t Peek() const { return ctx_.tok.code; }
  bool Ok() const { return status_ == kNoError; }
  void Fail(uint8_t code) {
    // Keeps the first error: later ones are usually its consequences.
    if (Ok()) FlagError(ctx_, status_, code);
  }
  // Moves the lookahead on. The results are dropped because the parser reads the token from the
  // context, so a value that is still needed must be copied before this call.
  void Take() {
    uint8_t code, st;
    uint32_t value;
    GetToken(ctx_, code, value, st);
  }
  static CondValue Int(int64_t v) { return CondValue{false, 0, v}; }

  // Parses one left-associative level: the operands come from the next tighter level and the
  // result so far becomes the left side. For 10 - 4 - 3 it holds 10, then 6, then 3.
  template <typename Next>
  CondValue Binary(Next next, std::initializer_list<uint8_t> ops, CondValue (ConditionParser::*apply)(uint8_t, const CondValue&, const CondValue&)) {
    CondValue a = (this->*next)();
    while (Ok()) {
      uint8_t op = Peek();
      if (std::find(ops.begin(), ops.end(), op) == ops.end()) break;
      Take();
      CondValue b = (this->*next)();
      if (!Ok()) break;
      a = (this->*apply)(op, a, b);
    }
    return a;
  }

  CondValue Apply(uint8_t op, const CondValue& a, const CondValue& b) {
    // One floating operand is enough to make the operation floating; the other is converted.
    bool fl = a.is_float || b.is_float;
    switch (op) {
      // Both sides were evaluated before this point, so the left side does not shield the right
      // one: an error on the right fails the condition even when the left decides.
      case 70: return Int(a.Truth() || b.Truth());
      case 58: return Int(a.Truth() && b.Truth());
      case 68: return Int(fl ? a.AsFloat() == b.AsFloat() : a.i == b.i);
      case 66: return Int(fl ? a.AsFloat() != b.AsFloat() : a.i != b.i);
      case 75: return Int(fl ? a.AsFloat() < b.AsFloat() : a.i < b.i);
      case 74: return Int(fl ? a.AsFloat() <= b.AsFloat() : a.i <= b.i);
      case 73: return Int(fl ? a.AsFloat() > b.AsFloat() : a.i > b.i);
      case 72: return Int(fl ? a.AsFloat() >= b.AsFloat() : a.i >= b.i);
      default: break;
    }
    if (fl && (op == 64 || op == 60 || op == 57 || op == 56)) {
      double x = a.AsFloat(), y = b.AsFloat();
      if (op == 56 && y == 0) {
        Fail(54);
        return {};
      }
      double r = op == 64 ? x + y : op == 60 ? x - y : op == 57 ? x * y : x / y;
      return CondValue{true, r, 0};
    }
    if (fl) {
      Fail(1);  // floating point numbers not supported for this operation
      return {};
    }
    // The arithmetic runs on unsigned copies, where overflow wraps around; on signed values it
    // would be undefined.
    uint64_t x = static_cast<uint64_t>(a.i), y = static_cast<uint64_t>(b.i);
    switch (op) {
      case 71: return Int(static_cast<int64_t>(x | y));
      case 69: return Int(static_cast<int64_t>(x ^ y));
      case 61: return Int(static_cast<int64_t>(x & y));
      // Shifting a 64-bit value by a negative count or by more than 63 is undefined in C++, so
      // those counts give the result of shifting every bit out: 0 here, and in the right shift 0
      // or, for a negative value, -1.
      case 78: return Int(b.i < 0 || b.i > 63 ? 0 : static_cast<int64_t>(x << b.i));
      case 77: return Int(b.i < 0 || b.i > 63 ? (a.i < 0 ? -1 : 0) : a.i >> b.i);
      case 64: return Int(static_cast<int64_t>(x + y));
      case 60: return Int(static_cast<int64_t>(x - y));
      case 57: return Int(static_cast<int64_t>(x * y));
      case 56:
      case 67:
        if (b.i == 0) {
          Fail(54);
          return {};
        }
        // This quotient does not fit 64 bits, and the division could stop the compiler itself. The
        // quotient is taken as wrapped to the same value and the remainder as 0.
        if (a.i == INT64_MIN && b.i == -1) return Int(op == 56 ? a.i : 0);
        return Int(op == 56 ? a.i / b.i : a.i % b.i);
      default: return {};
    }
  }

  // From here each level names the next tighter one, down to Unary. For 1 + 2 * 3, Additive asks
  // Multiplicative for its right operand, gets 6 and returns 7.
  CondValue LogicalOr() { return Binary(&ConditionParser::LogicalAnd, {70}, &ConditionParser::Apply); }
  CondValue LogicalAnd() { return Binary(&ConditionParser::BitOr, {58}, &ConditionParser::Apply); }
  CondValue BitOr() { return Binary(&ConditionParser::BitXor, {71}, &ConditionParser::Apply); }
  CondValue BitXor() { return Binary(&ConditionParser::BitAnd, {69}, &ConditionParser::Apply); }
  CondValue BitAnd() { return Binary(&ConditionParser::Equality, {61}, &ConditionParser::Apply); }
  CondValue Equality() { return Binary(&ConditionParser::Relation, {68, 66}, &ConditionParser::Apply); }
  CondValue Relation() {
    return Binary(&ConditionParser::Shift, {75, 74, 73, 72}, &ConditionParser::Apply);
  }
  CondValue Shift() { return Binary(&ConditionParser::Additive, {78, 77}, &ConditionParser::Apply); }
  CondValue Additive() { return Binary(&ConditionParser::Multiplicative, {64, 60}, &ConditionParser::Apply); }
  CondValue Multiplicative() {
    return Binary(&ConditionParser::Unary, {57, 56, 67}, &ConditionParser::Apply);
  }

  // Prefix operators nest from right to left, since the operand is read by the same method: in - ~
  // 0 the complement gives -1 first and the negation then gives 1.
  CondValue Unary() {
    if (!Ok()) return {};
    uint8_t op = Peek();
    if (op == 60 || op == 64 || op == 76 || op == 65) {
      if (++depth_ > kMaxDepth) {
        Fail(42);
        return {};
      }
      Take();
      CondValue v = Unary();
      --depth_;
      if (!Ok()) return {};
      if (op == 65) return Int(!v.Truth());
      if (op == 64) return v;
      if (v.is_float) {
        if (op == 76) {
          Fail(1);
          return {};
        }
        return CondValue{true, -v.f, 0};
      }
      // Negation goes through unsigned subtraction because the most negative value has no positive
      // counterpart.
      return Int(op == 60 ? static_cast<int64_t>(0 - static_cast<uint64_t>(v.i)) : ~v.i);
    }
    return Primary();
  }

  CondValue Primary() {
    uint8_t code = Peek();
    // Copied before Take, which replaces the token in the context with the next one.
    uint32_t value = ctx_.tok.value;
    if (code == tk::kNumber) {
      Take();
      // The token holds 32 unsigned bits and is widened without a sign, so 0xFFFFFFFF is
      // 4294967295 here and not -1.
      return Int(static_cast<int64_t>(value));
    }
    if (code == tk::kFloat) {
      Take();
      return CondValue{true, PicFloatToReal(value), 0};
    }
    if (code == 79) {
      if (++depth_ > kMaxDepth) {
        Fail(42);
        return {};
      }
      Take();
      CondValue v = Conditional();
      --depth_;
      if (Ok() && Peek() != 80) Fail(49);
      if (!Ok()) return {};
      Take();
      return v;
    }
    if (code == tk::kIdentifier) {
      // A name that is still an identifier at this point has no value. Its text goes into the tag
      // first, so that the message for status 9 can show it.
      SetInternalErrorTag(ctx_, ctx_.names.NameText(static_cast<uint16_t>(value)));
      Fail(9);
      return {};
    }
    if (code == tk::kError) {
      // The scanner has already found the fault and left its code in the value, which is passed on
      // in place of a general syntax error.
      Fail(static_cast<uint8_t>(value));
      return {};
    }
    Fail(43);
    return {};
  }

  static constexpr int kMaxDepth = 200;
  CompileContext& ctx_;
  // Refers to the caller's variable, so the parser must not outlive it.
  uint8_t& status_;
  int depth_ = 0;
};

}  // namespace

int32_t EvaluateConditionExpression(CompileContext& ctx, uint8_t& status) {
  status = kNoError;
  ConditionParser parser(ctx, status);
  CondValue v = parser.Conditional();
  if (status != kNoError) return 0;
  if (v.is_float) {
    // Truncation is towards zero, so -2.7 gives -2 and 0.5 gives 0, which the directives take as
    // false.
    double t = std::trunc(v.f);
    // Written as a negated comparison so that a NaN, which fails every comparison, also ends here
    // and does not reach the undefined conversion below.
    if (!(std::fabs(t) < 2147483648.0)) return t < 0 ? INT32_MIN : INT32_MAX;
    return static_cast<int32_t>(t);
  }
  // Keeps the low 32 bits: 4294967295 becomes -1.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v.i)));
}

namespace {

// A group past the nesting limit ends the compile at its directive; true when it did.
bool GroupTooDeep(CompileContext& ctx) {
  if (ctx.cond.open_groups < kMaxNestingDepth) return false;
  MarkTokenStart(ctx);
  ReportLimitAndStop(ctx, "#IF groups nested deeper than " + std::to_string(kMaxNestingDepth),
                     kAtScanningToken);
  return true;
}

}  // namespace

void DirectiveIf(CompileContext& ctx) {
  // Checked before the condition is read and before the group is counted, so the count cannot pass
  // the limit.
  if (GroupTooDeep(ctx)) return;
  uint8_t status;
  int32_t value = EvaluateCondition(ctx, status);
  // A condition that cannot be evaluated is reported and its group compiled; the group is
  // still opened, so that its #ENDIF matches.
  ++ctx.cond.open_groups;
  if (status != kNoError) {
    ReportTokenError(ctx, status, kAtScanningToken);
    return;
  }
  // Runs after the count was raised: if the skip reaches #ENDIF, it lowers the count again.
  if (value == 0) SkipFalseGroup(ctx);
  ctx.tok.code = tk::kNothing;
}

void DirectiveIfdef(CompileContext& ctx, bool want_defined) {
  if (GroupTooDeep(ctx)) return;
  ctx.tok.code = tk::kNothing;
  SkipSpaces(ctx);
  // Marks the position before the name is read, so that an error is reported at the name.
  MarkTokenStart(ctx);
  std::string name = IsWordStart(ctx.reader.current) ? ReadWord(ctx) : std::string();
  uint16_t id = name.empty() ? 0 : ctx.names.LookupName(false, name);
  bool defined = ctx.names.IsMacro(id);
  ++ctx.cond.open_groups;
  // One comparison serves both directives: want_defined is true for #IFDEF and false for #IFNDEF.
  if (defined != want_defined) SkipFalseGroup(ctx);
  ctx.tok.code = tk::kNothing;
}

void DirectiveElse(CompileContext& ctx, bool is_elif) {
  ctx.tok.code = tk::kNothing;
  if (ctx.cond.open_groups == 0) {
    // A stray #ELSE: nothing to close, nothing skipped.
    ReportTokenError(ctx, 10, kAtScanningToken);
    return;
  }
  // Arriving here means that the group above was compiled, so the rest is skipped whatever its
  // conditions say. After an #ELIF a later #ELSE is still legal and is skipped as well; after an
  // #ELSE a second one is an error.
  SkipConditional(ctx, false, is_elif);
  ctx.tok.code = tk::kNothing;
}

void DirectiveEndif(CompileContext& ctx) {
  ctx.tok.code = tk::kNothing;
  if (ctx.cond.open_groups == 0) {
    ReportTokenError(ctx, 16, kAtScanningToken);
    return;
  }
  --ctx.cond.open_groups;
}

void DirectiveLine(CompileContext& ctx) {
  ctx.tok.code = tk::kNothing;
  while (CurrentChar(ctx) != kEof && !IsLineEnd(ctx.reader.current)) GetChar(ctx);
}

// Consumes text until the group at this level ends or, if allowed, offers another branch. It
// returns true at an #ELIF whose condition the caller must evaluate, and false in the other cases.
bool SkipConditional(CompileContext& ctx, bool allow_elif, bool else_counts_as_elif) {
  ReaderState& r = ctx.reader;
  // Counts the group being skipped as 1. Nested groups raise it, so their #ELSE and #ELIF are
  // ignored until their own #ENDIF has brought it back.
  int depth = 1;
  enum { kEndif, kElse, kElif, kEnd } stop = kEnd;
  for (;;) {
    int c;
    for (;;) {
      c = GetChar(ctx);
      if (c == kEof || c == '#') break;
      // Comments are passed over as a whole, so a # inside one does not start a directive.
      if (c == '/' && r.current == '/') {
        while (r.current != kEof && !IsLineEnd(r.current)) GetChar(ctx);
      } else if (c == '/' && r.current == '*') {
        GetChar(ctx);
        int prev = 0;
        for (;;) {
          int d = GetChar(ctx);
          if (d == kEof || (prev == '*' && d == '/')) break;
          prev = d;
        }
      }
    }
    if (c == kEof) {
      stop = kEnd;
      break;
    }
    SkipSpaces(ctx);
    MarkTokenStart(ctx);
    std::string word = ToUpperAscii(ReadWord(ctx));
    if (word == "IF" || word == "IFDEF" || word == "IFNDEF") ++depth;
    else if (word == "ENDIF") --depth;
    // Renamed after an #ELIF, where allow_elif is false: the word then matches neither test below
    // and the skip runs on to #ENDIF.
    if (else_counts_as_elif && word == "ELSE") word = "ELIF";
    if (depth == 0) {
      stop = kEndif;
      break;
    }
    if (word == "ELSE" && depth == 1) {
      stop = kElse;
      break;
    }
    if (word == "ELIF" && depth == 1 && allow_elif) {
      stop = kElif;
      break;
    }
  }
  if (stop == kElif) return true;
  if (stop == kElse) {
    // With allow_elif the #ELSE begins the branch to compile. Without it the skip itself started
    // at an #ELSE, so this is the second one in the group. Either way the group stays open for its
    // #ENDIF.
    if (!allow_elif) ReportTokenError(ctx, 10, kAtScanningToken);
    return false;
  }
  // Both an #ENDIF and the end of the input close the group, so it is not reported a second time
  // as unclosed.
  if (ctx.cond.open_groups > 0) --ctx.cond.open_groups;
  if (stop == kEnd) {
    MarkTokenStart(ctx);
    ReportTokenError(ctx, 11, kAtScanningToken);
  }
  return false;
}

void ReportUnclosedGroups(CompileContext& ctx) {
  // Cleared first, so that a later look at the count finds nothing open and the error is given
  // once.
  ctx.cond.open_groups = 0;
  ReportError(ctx, 11, kAtScanningToken);
}

uint64_t GetFileSize(CompileContext& ctx, const std::string& name) {
  std::error_code ec;
  uint64_t size = fs::file_size(name, ec);
  ctx.cond.last_io_error = ec.value();
  // On failure file_size returns a huge number, so the error code decides. A result of 0 means an
  // empty file or a failure; last_io_error tells them apart.
  return ec ? 0 : size;
}

std::string WhyNoIncludeFile(const CompileContext& ctx, const std::string& written) {
  std::string local = ToSlash(written);
  // The folder is joined without a separator, so main_source_folder has to end in one.
  if (!fs::path(local).is_absolute()) local = ctx.settings.main_source_folder + local;
  // The text for a missing file is the default, which stands if the attempt to open gives no
  // reason of its own.
  std::string why = std::strerror(ENOENT);
  ReadingFile probe;
  probe.Open(local, bounds::kSource, &why);
  return why;
}

// Replaces the name with the full path on success and leaves it as written on failure, so the
// caller can still report it.
bool FindIncludeFile(CompileContext& ctx, std::string& name, char quote) {
  std::string n = ToSlash(name);
  bool has_folder = n.find('/') != std::string::npos;
  bool tracing = ctx.cond.include_tracing;
  auto local = [&]() {
    std::string candidate = fs::path(n).is_absolute() ? n : ctx.settings.main_source_folder + n;
    auto found = ExistingFile(candidate);
    if (found) {
      GetFileSize(ctx, *found);
      if (tracing)
        WriteErrFileLine(ctx, "    In \"" + candidate + "\"  Error " +
                                  std::to_string(ctx.cond.last_io_error));
      name = *found;
      return true;
    }
    if (tracing) WriteErrFileLine(ctx, "    Not in local \"" + candidate + "\"");
    return false;
  };
  auto path = [&]() {
    // A name with a folder in it is looked for from the source's folder alone, not along the
    // include path.
    if (has_folder) return false;
    const std::string& list = ctx.settings.include_path;
    size_t start = 0;
    // The test includes the position at the end of the list so that the last piece is handled too.
    // For "a;b" the pieces start at 0 and 2, and the next start, 4, ends the loop.
    while (start <= list.size()) {
      size_t end = list.find(';', start);
      if (end == std::string::npos) end = list.size();
      std::string folder = ToSlash(list.substr(start, end - start));
      start = end + 1;
      size_t b = folder.find_first_not_of(' ');
      folder = b == std::string::npos ? std::string() : folder.substr(b);
      if (folder.empty()) continue;
      if (!fs::path(folder).is_absolute()) folder = ctx.settings.main_source_folder + folder;
      // The folder is as found on this system now: its '\' (the main source's folder may hold
      // one) stays.
      std::string candidate = (folder.back() == '/' ? folder : folder + "/") + n;
      if (tracing) WriteErrFileLine(ctx, "    Not in \"" + candidate + "\"");
      if (auto found = ExistingFile(candidate)) {
        name = *found;
        return true;
      }
    }
    return false;
  };
  // Brackets search the include path first and quotes the source's folder first; the second place
  // is tried if the first has no such file.
  if (quote == '<') return path() || local();
  return local() || path();
}

void DirectiveInclude(CompileContext& ctx) {
  ReaderState& r = ctx.reader;
  ctx.tok.code = tk::kNothing;
  SkipSpaces(ctx);
  if (r.stack.size() >= kMaxIncludeDepth) {
    ReportTokenError(ctx, 12, kAtScanningToken);
    AddScratchAnnotation(ctx, "I" + std::to_string(r.file_index));
    return;
  }
  // Text that begins with a quote or bracket is taken literally. Anything else may be a macro that
  // expands to a quoted name.
  bool expand = r.current != '<' && r.current != '"';
  std::string text;
  ReadDirectiveText(ctx, text, "\n", expand);
  size_t b = text.find_first_not_of(" \t");
  size_t e = text.find_last_not_of(" \t");
  // An argument of blanks becomes one blank, so that text[0] below exists and fails the delimiter
  // test.
  text = b == std::string::npos ? std::string(" ") : text.substr(b, e - b + 1);
  char open = text[0];
  if (open != '<' && open != '"') {
    ReportTokenError(ctx, 15, kAtScanningToken);
    AddScratchAnnotation(ctx, "I" + std::to_string(r.file_index));
    return;
  }
  char close = open == '<' ? '>' : '"';
  size_t end = text.find(close, 1);
  // The closing mark must be the last character. A lone quote gives 14; a name without its closing
  // mark, or with text behind it, gives 91.
  if (end == std::string::npos || end != text.size() - 1) {
    ReportTokenError(ctx, end == std::string::npos && text.size() == 1 ? 14 : 91,
                     kAtScanningToken);
    AddScratchAnnotation(ctx, "I" + std::to_string(r.file_index));
    return;
  }
  std::string written = text.substr(1, end - 1);
  std::string path = written;
  if (written.empty() || !FindIncludeFile(ctx, path, open)) {
    r.failed_file = std::string("F") + open + written;
    // The name as written, with its quotes or brackets; when something stands at the name in
    // the source's folder that is no file to read (a folder, a device), what it is.
    std::string local = ToSlash(written);
    if (!fs::path(local).is_absolute()) local = ctx.settings.main_source_folder + local;
    std::error_code ec;
    // A link to nothing is something: it says where it leads.
    const bool something = !written.empty() && fs::exists(fs::symlink_status(local, ec));
    SetInternalErrorTag(ctx, something ? text + ": " + WhyNoIncludeFile(ctx, written) : text);
    ReportTokenError(ctx, 13, kAtScanningToken);
    return;
  }
  // Counts every opening in the compile and not the nesting, so files that include each other over
  // and over come to an end even when the depth stays small.
  if (r.include_openings >= kMaxIncludeOpenings) {
    SetInternalErrorTag(ctx, "include files");
    ReportTokenError(ctx, 99, kAtScanningToken);
    return;
  }
  ++r.include_openings;
  // An empty file, or one whose size cannot be read, is not pushed; the blank replaces the current
  // character and reading goes on in the same file.
  if (GetFileSize(ctx, path) == 0) {
    r.current = ' ';
    return;
  }
  uint32_t index = 0;
  while (index < r.files.size() && r.files[index].name != path) ++index;
  // A file included again reuses its entry, so its index stays the same throughout, and the limit
  // applies to different files.
  if (index == r.files.size()) {
    if (r.files.size() >= kMaxSourceFiles) {
      SetInternalErrorTag(ctx, "source files");
      ReportTokenError(ctx, 99, kAtScanningToken);
      return;
    }
    SourceFileEntry entry;
    entry.name = path;
    r.files.push_back(std::move(entry));
  }
  // Called while the including file is still the current one, before the push changes that.
  FlushScratchTrailer(ctx);
  if (!PushSourceFile(ctx, path, index, IsScrambledFileName(path))) {
    r.failed_file = std::string("F") + open + written;
    // Found, but not to be read: the name as written and the system's reason.
    SetInternalErrorTag(ctx, text + ": " + r.failed_reason);
    ReportTokenError(ctx, 13, kAtScanningToken);
    return;
  }
  r.current = ' ';
  // Carries the index of the file just entered; the annotations on the error paths above carry
  // that of the file that was being read.
  AddScratchAnnotation(ctx, "I" + std::to_string(index));
  ctx.tok.code = tk::kNothing;
}

}  // namespace jx::fe
