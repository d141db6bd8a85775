/*
 * Reads an expression one token at a time from a private copy of its text. Start loads the copy
 * and reads the first token; after that each Next skips blanks and comments, picks a reader by the
 * first character, and that reader leaves the token, value and size and moves the position past
 * what it took. A macro call is cut out of the text and its expansion put in front of what is
 * left, so macros inside a body are expanded when the reading reaches them. The first error stays
 * until the next Start, and from then on the token is the end token.
 */
#include "watch/tw_lexer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

#include "watch/tw_values.h"

namespace jx::watch {

namespace {

// Bounds one macro expansion, both while the arguments are put in and after "##" has joined its
// neighbours.
constexpr size_t kMaxBody = 32767;
constexpr size_t kMaxParameters = 20;
// Expansions allowed in one expression: a macro that names itself (directly or through
// others) would otherwise be expanded for ever.
constexpr unsigned kMaxExpansions = 1024;
// Counts characters after escapes are decoded: \x41 in a string adds one, not four.
constexpr size_t kMaxStringLength = 255;

// The compiler's own symbols (the RTOS task blocks, "@TASKINFO1_2_0_0_0") begin with '@'.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@'; }
// '@' is missing here on purpose of the grammar: it can start a name but not continue one. The
// cast matters because isalnum is undefined for negative char values.
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
// The -1 for anything else, the end-of-text character included, is what ends the hexadecimal digit
// loops.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Text of blanks alone gives an empty string; the early return is needed because substr throws
// when its start is npos.
std::string Trim(std::string_view s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(a, b - a + 1));
}

struct Op {
  const char* text;
  int token;
};
// Longest first, so the longest match wins.
constexpr Op kOperators[] = {
    {"<<=", tk::kShlAssign}, {">>=", tk::kShrAssign}, {"!=", tk::kNotEq},     {"%=", tk::kModAssign},
    {"&&", tk::kAndAnd},     {"&=", tk::kAndAssign},  {"*=", tk::kMulAssign}, {"++", tk::kInc},
    {"+=", tk::kAddAssign},  {"--", tk::kDec},        {"-=", tk::kSubAssign}, {"->", tk::kArrow},
    {"/=", tk::kDivAssign},  {"<<", tk::kShl},        {"<=", tk::kLessEq},    {"==", tk::kEqEq},
    {">=", tk::kGreaterEq},  {">>", tk::kShr},        {"^=", tk::kXorAssign}, {"||", tk::kOrOr},
    {"|=", tk::kOrAssign},   {"!", tk::kNot},         {"%", tk::kMod},        {"&", tk::kAmp},
    {"(", tk::kLParen},      {")", tk::kRParen},      {"*", tk::kStar},       {"+", tk::kPlus},
    {",", tk::kComma},       {"-", tk::kMinus},       {".", tk::kDot},        {"/", tk::kSlash},
    {":", tk::kColon},       {";", tk::kSemicolon},   {"<", tk::kLess},       {"=", tk::kAssign},
    {">", tk::kGreater},     {"?", tk::kQuestion},    {"[", tk::kLBracket},   {"]", tk::kRBracket},
    {"^", tk::kCaret},       {"{", tk::kLBrace},      {"|", tk::kBar},        {"}", tk::kRBrace},
    {"~", tk::kTilde},
};

struct Keyword {
  const char* name;
  int token;  // 0: the int, long or short option
};
// Names are compared through Spellings, so the case setting applies to keywords too. The entries
// with token 0 differ in their first letter, which KeywordToken relies on to choose the option.
constexpr Keyword kKeywords[] = {
    {"int", 0},          {"char", tk::kChar},     {"float", tk::kFloatKw}, {"double", tk::kDouble},
    {"struct", tk::kStruct}, {"union", tk::kUnion}, {"long", 0},          {"short", 0},
    {"unsigned", tk::kUnsigned}, {"signed", tk::kSigned}, {"auto", tk::kAuto}, {"extern", tk::kExtern},
    {"const", tk::kConst}, {"enum", tk::kEnum},   {"void", tk::kVoid},     {"register", tk::kRegister},
    {"typedef", tk::kTypedef}, {"static", tk::kStatic}, {"goto", tk::kGoto}, {"return", tk::kReturn},
    {"sizeof", tk::kSizeof}, {"break", tk::kBreak}, {"continue", tk::kContinue}, {"if", tk::kIf},
    {"else", tk::kElse},  {"for", tk::kFor},       {"do", tk::kDo},         {"while", tk::kWhile},
    {"switch", tk::kSwitch}, {"case", tk::kCase},  {"default", tk::kDefault}, {"entry", tk::kEntry},
    {"inline", tk::kInline}, {"separate", tk::kSeparate}, {"int1", tk::kInt1}, {"int8", tk::kInt8},
    {"int16", tk::kInt16}, {"int32", tk::kInt32},
};

// Smallest of the three sizes that holds the value: 255 gives 8, 256 gives 16, 65536 gives 32.
unsigned SizeOf(uint64_t v) { return v < 256 ? 8 : v < 65536 ? 16 : 32; }

}  // namespace

int KeywordToken(std::string_view name, const Spellings& spellings, const TargetOptions& options) {
  for (const Keyword& k : kKeywords) {
    if (!spellings.Equal(name, k.name)) continue;
    if (k.token != 0) return k.token;
    if (k.name[0] == 'i') return options.int_token;
    if (k.name[0] == 'l') return options.long_token;
    return options.short_token;
  }
  return 0;
}

// Everything left by an earlier expression is reset before Next, which would read nothing while an
// old error stood. The expansion count starts again too, so its limit is per expression.
void ExpressionReader::Start(std::string_view text) {
  input_.assign(text);
  pos_ = 0;
  token_start_ = 0;
  status_ = kStatusOk;
  expansions_ = 0;
  token_ = tk::kEnd;
  Next();
}

// Taken from the working text, so after a macro has been expanded this returns expanded text, not
// what the caller passed in.
std::string ExpressionReader::RemainingText() const {
  return token_start_ < input_.size() ? input_.substr(token_start_) : std::string();
}

// False means that an error has been set. True leaves the position at the first character of a
// token or at the end of the text.
bool ExpressionReader::SkipBlanksAndComments() {
  for (;;) {
    const char c = Cur();
    if (c == ' ' || c == '\t' || IsLineEnd(c)) {
      ++pos_;
    } else if (c == '/' && At(pos_ + 1) == '*') {
      const size_t end = input_.find("*/", pos_ + 2);
      if (end == std::string::npos) {
        SetError(err::kUnclosedComment);
        return false;
      }
      pos_ = end + 2;
    } else if (c == '/' && At(pos_ + 1) == '/') {
      while (pos_ < input_.size() && input_[pos_] != '\n') ++pos_;
    } else if (c == '\\') {
      // A backslash continues the line: blanks may follow it, then a line end or the end of the
      // text. The position is left on the line end, which the next turn of the loop skips as a
      // blank.
      size_t k = pos_ + 1;
      while (At(k) == ' ' || At(k) == '\t') ++k;
      if (!IsLineEnd(At(k)) && k < input_.size()) {
        SetError(err::kIllegalCharacter);
        return false;
      }
      pos_ = k;
    } else {
      return true;
    }
  }
}

void ExpressionReader::Next() {
  while (Ok()) {
    if (!SkipBlanksAndComments()) break;
    token_start_ = pos_;
    value_ = 0;
    size_ = 8;
    const char c = Cur();
    // The end-of-text character inside the input ends the expression just as running out of input
    // does.
    if (pos_ >= input_.size() || c == kEndOfText) {
      token_ = tk::kEnd;
      return;
    }
    if (IsDigit(c) || (c == '.' && IsDigit(At(pos_ + 1)))) {
      ReadNumber();
    } else if (c == '\'') {
      ReadCharConstant();
    } else if (c == '"') {
      ReadString();
    } else if (IsIdentStart(c)) {
      ReadIdentifier();
      // ReadIdentifier leaves kEnd without an error only after expanding a macro. The loop then
      // scans the new text from its start, so a macro with an empty body yields no token of its
      // own.
      if (token_ == tk::kEnd && Ok()) continue;  // a macro was expanded: read on
    } else if (!ReadOperator()) {
      SetError(err::kIllegalCharacter);
    }
    if (Ok()) return;
  }
  token_ = tk::kEnd;
}

bool ExpressionReader::ReadOperator() {
  for (const Op& op : kOperators) {
    const std::string_view text(op.text);
    // Near the end of the input compare sees a shorter piece, which cannot equal a longer
    // operator, so no bounds check is needed.
    if (input_.compare(pos_, text.size(), text) == 0) {
      pos_ += text.size();
      token_ = op.token;
      return true;
    }
  }
  return false;
}

// The prefix picks the base: 0x, 0b, a 0 followed by another digit for octal, otherwise decimal. A
// lone 0 takes the decimal branch. Each integer branch stops just past its digits, where the L
// suffix is looked for.
void ExpressionReader::ReadNumber() {
  const size_t start = pos_;
  token_ = tk::kNumber;
  if (Cur() == '.') return ReadFloat(start);
  if (Cur() == '0' && (At(pos_ + 1) == 'x' || At(pos_ + 1) == 'X')) {
    pos_ += 2;
    uint64_t v = 0;
    bool accumulating = true, any = false;
    for (int d; (d = HexValue(Cur())) >= 0; ++pos_) {
      any = true;
      if (accumulating && v * 16 + static_cast<uint64_t>(d) < (uint64_t{1} << 32)) {
        v = v * 16 + static_cast<uint64_t>(d);
      } else {
        accumulating = false;  // the rest of the literal is read but no longer counted
      }
    }
    if (!any) return SetError(err::kNumericExpected);
    value_ = static_cast<uint32_t>(v);
    size_ = SizeOf(v);
  } else if (Cur() == '0' && (At(pos_ + 1) == 'b' || At(pos_ + 1) == 'B')) {
    pos_ += 2;
    uint64_t v = 0;
    bool accumulating = true, any = false;
    for (; Cur() == '0' || Cur() == '1'; ++pos_) {
      any = true;
      // Binary and octal constants stop counting before 65536, unlike hexadecimal ones. Seventeen
      // binary ones give 65535, and the size is at most 16 bits.
      if (accumulating && v * 2 + static_cast<uint64_t>(Cur() - '0') < 65536) {
        v = v * 2 + static_cast<uint64_t>(Cur() - '0');
      } else {
        accumulating = false;
      }
    }
    if (!any) return SetError(err::kNumericExpected);
    value_ = static_cast<uint32_t>(v);
    size_ = SizeOf(v);
  } else if (Cur() == '0' && IsDigit(At(pos_ + 1))) {
    ++pos_;
    uint64_t v = 0;
    bool accumulating = true;
    for (; Cur() >= '0' && Cur() <= '7'; ++pos_) {
      if (accumulating && v * 8 + static_cast<uint64_t>(Cur() - '0') < 65536) {
        v = v * 8 + static_cast<uint64_t>(Cur() - '0');
      } else {
        accumulating = false;
      }
    }
    // An 8 or 9 after the octal digits makes the whole constant an error; otherwise 09 would be
    // read as two numbers.
    if (Cur() == '8' || Cur() == '9') return SetError(err::kNumericExpected);
    value_ = static_cast<uint32_t>(v);
    size_ = SizeOf(v);
  } else {
    uint64_t v = 0;
    for (; IsDigit(Cur()); ++pos_) v = v * 10 + static_cast<uint64_t>(Cur() - '0');
    // The letter e counts as an exponent only if a digit follows it, directly or after a sign. In
    // "2e" the number is 2 and e is left to be read as a name.
    const bool exponent = (Cur() == 'e' || Cur() == 'E') &&
                          (IsDigit(At(pos_ + 1)) ||
                           ((At(pos_ + 1) == '+' || At(pos_ + 1) == '-') && IsDigit(At(pos_ + 2))));
    if (Cur() == '.' || exponent) {
      pos_ = start;
      return ReadFloat(start);
    }
    value_ = static_cast<uint32_t>(v);
    size_ = SizeOf(v);
  }
  // The suffix raises an 8-bit size to 16 and leaves larger sizes alone: 255L is 16 bits, 65536L
  // stays 32. The value does not change.
  if (Cur() == 'L' || Cur() == 'l') {
    ++pos_;
    if (size_ == 8) size_ = 16;
  }
}

void ExpressionReader::ReadFloat(size_t start) {
  pos_ = start;
  while (IsDigit(Cur())) ++pos_;
  if (Cur() == '.') {
    ++pos_;
    while (IsDigit(Cur())) ++pos_;
  }
  if ((Cur() == 'e' || Cur() == 'E') &&
      (IsDigit(At(pos_ + 1)) || ((At(pos_ + 1) == '+' || At(pos_ + 1) == '-') && IsDigit(At(pos_ + 2))))) {
    // Skips the e and the character after it, which is the sign or the first digit; the loop takes
    // the digits that remain.
    pos_ += 2;
    while (IsDigit(Cur())) ++pos_;
  }
  std::string text = input_.substr(start, pos_ - start);
  // A bare point gets its missing zero: ".25" becomes "0.25" and "1." becomes "1.0".
  if (text[0] == '.') text.insert(text.begin(), '0');
  if (text.back() == '.') text.push_back('0');
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: infinity or zero.
    const size_t e = text.find_first_of("eE");
    // from_chars leaves the value untouched when it is out of range, so the exponent's sign
    // decides: 1e-999 becomes zero, 1e999 infinity.
    value = e != std::string::npos && text.find('-', e) != std::string::npos ? 0.0 : INFINITY;
  }
  token_ = tk::kFloat;
  value_ = TargetFloat(value);
  size_ = 32;
}

// On success the position is past the whole escape. Hexadecimal escapes take at most two digits
// and octal ones three, so \x414 is 0x41 followed by the character 4. Those two return directly
// because their loops have already moved on; the one-letter escapes share the step at the end.
bool ExpressionReader::ReadEscape(uint32_t& code) {
  // pos_ is at the character after the backslash.
  const char c = Cur();
  switch (c) {
    case 'a': code = 7; break;
    case 'b': code = 8; break;
    case 'f': code = 12; break;
    case 'n': code = 10; break;
    case 'r': code = 13; break;
    case 't': code = 9; break;
    case 'v': code = 11; break;
    case 'x':
    case 'X': {
      ++pos_;
      int digits = 0;
      code = 0;
      for (int d; digits < 2 && (d = HexValue(Cur())) >= 0; ++digits, ++pos_)
        code = code * 16 + static_cast<uint32_t>(d);
      return digits > 0;
    }
    default:
      if (c >= '0' && c <= '7') {
        code = 0;
        for (int digits = 0; digits < 3 && Cur() >= '0' && Cur() <= '7'; ++digits, ++pos_)
          code = code * 8 + static_cast<uint32_t>(Cur() - '0');
        // Three octal digits can exceed a byte: \777 is 511 and becomes 255.
        code &= 0xFF;
        return true;
      }
      // At the end of the input Cur() still returns a character, so only the position shows that
      // nothing follows the backslash.
      if (pos_ >= input_.size()) return false;
      code = static_cast<unsigned char>(c);  // \\ \' \" \? and anything else stand for themselves
      break;
  }
  ++pos_;
  return true;
}

// Accepts exactly one character or escape between the quotes. The loop is there for escaped line
// ends, which may come before that character and count for nothing.
void ExpressionReader::ReadCharConstant() {
  ++pos_;
  uint32_t code = 0;
  for (;;) {
    const char c = Cur();
    if (pos_ >= input_.size() || c == '\'') return SetError(err::kBadCharConstant);
    if (c != '\\') {
      code = static_cast<unsigned char>(c);
      ++pos_;
      break;
    }
    ++pos_;
    if (IsLineEnd(Cur())) {  // an escaped line end is skipped
      if (Cur() == '\r' && At(pos_ + 1) == '\n') ++pos_;
      ++pos_;
      continue;
    }
    if (!ReadEscape(code)) return SetError(err::kBadCharConstant);
    break;
  }
  if (Cur() != '\'' || pos_ >= input_.size()) return SetError(err::kBadCharConstant);
  ++pos_;
  token_ = tk::kNumber;
  value_ = code & 0xFF;
  size_ = 8;
}

// Checks the string's form and length but keeps none of its characters: the token's value stays 0.
// A string with no closing quote gets the same status as one that is too long.
void ExpressionReader::ReadString() {
  ++pos_;
  size_t length = 0;
  for (;;) {
    if (pos_ >= input_.size()) return SetError(err::kStringTooLong);
    const char c = Cur();
    if (c == '"') {
      ++pos_;
      break;
    }
    if (c == '\\') {
      ++pos_;
      if (IsLineEnd(Cur())) {
        if (Cur() == '\r' && At(pos_ + 1) == '\n') ++pos_;
        ++pos_;
        // Goes round the length check, so an escaped line end does not count as a character.
        continue;
      }
      uint32_t code = 0;
      if (!ReadEscape(code)) return SetError(err::kStringTooLong);
    } else {
      ++pos_;
    }
    if (++length > kMaxStringLength) return SetError(err::kStringTooLong);
  }
  token_ = tk::kString;
}

void ExpressionReader::ReadIdentifier() {
  const size_t start = pos_;
  ++pos_;  // the first character, which may be '@'
  while (IsIdentChar(Cur())) ++pos_;
  // The name is cut to the length that spellings keep, but the position has already passed the
  // whole of it, so the tail is not read as another token.
  const std::string name = input_.substr(start, std::min(pos_ - start, kMaxNameLength));
  // Keywords are tried before macros, so a macro that has a keyword's name is not expanded here.
  if (int keyword = KeywordToken(name, spellings_, options_)) {
    token_ = keyword;
    return;
  }
  const uint16_t n = spellings_.Find(name);
  if (n == 0) return SetError(err::kUndefinedIdentifier);
  if (spellings_.IsMacro(n)) {
    // Set before expanding, as the signal Next waits for. If Expand fails, the error status tells
    // the two cases apart.
    token_ = tk::kEnd;
    Expand(n);
    return;
  }
  token_ = tk::kIdent;
  value_ = n;
}

namespace {

// Replaces each parameter named in PARAMS, as a whole word outside string and character
// constants, by its argument; "#name" by the argument in double quotes.
bool Substitute(const std::string& body, const std::vector<std::string>& params,
                const std::vector<std::string>& args, const Spellings& spellings, std::string& out) {
  // One pass over the body: inserted arguments are not searched again for parameter names. The
  // size is checked after each piece, so the output can pass the limit by one piece before it is
  // refused.
  out.clear();
  size_t i = 0;
  while (i < body.size()) {
    const char c = body[i];
    if (c == '"' || c == '\'') {
      size_t k = i + 1;
      while (k < body.size() && body[k] != c) k += body[k] == '\\' ? 2 : 1;
      k = std::min(k + 1, body.size());
      out.append(body, i, k - i);
      i = k;
    } else if (IsIdentStart(c)) {
      size_t k = i;
      while (k < body.size() && IsIdentChar(body[k])) ++k;
      const std::string_view word(body.data() + i, k - i);
      size_t p = 0;
      while (p < params.size() && !spellings.Equal(word, params[p])) ++p;
      if (p == params.size()) {
        out.append(word);
      } else {
        // A parameter with no argument in the call is replaced by nothing.
        const std::string& arg = p < args.size() ? args[p] : std::string();
        // A single '#' directly before the name asks for quotes; the second '#' of a "##" does
        // not, because that pair is left for JoinTokens.
        const bool stringize = !out.empty() && out.back() == '#' && (out.size() < 2 || out[out.size() - 2] != '#');
        if (stringize) {
          out.back() = '"';
          for (char a : arg) {
            // Escaping keeps the result one string constant when it is read back: the argument x
            // "y" turns into "x \"y\"".
            if (a == '"' || a == '\\') out.push_back('\\');
            out.push_back(a);
          }
          out.push_back('"');
        } else {
          out += arg;
        }
      }
      i = k;
    } else {
      out.push_back(c);
      ++i;
    }
    if (out.size() > kMaxBody) return false;
  }
  return true;
}

// Drops each "##" with the blanks on both sides, so "a ## b" becomes "ab". It runs after the
// arguments are in place, so the joined text is looked up as one name.
std::string JoinTokens(const std::string& body) {
  std::string out;
  size_t i = 0;
  while (i < body.size()) {
    const size_t hash = body.find("##", i);
    if (hash == std::string::npos) {
      out.append(body, i, std::string::npos);
      break;
    }
    out.append(body, i, hash - i);
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    i = hash + 2;
    while (i < body.size() && (body[i] == ' ' || body[i] == '\t')) ++i;
  }
  return out;
}

}  // namespace

bool ExpressionReader::Expand(uint16_t name) {
  // Counts expansions over the whole expression, not nesting depth: the 1024th still passes and
  // the next is refused.
  if (++expansions_ > kMaxExpansions) {
    SetError(err::kExpansionTooLarge);
    return false;
  }
  const Macro* macro = spellings_.FindMacro(name);
  const std::string replacement = macro ? macro->replacement : std::string();
  std::string body = replacement;
  // Only a '(' as the very first character opens a parameter list; with a blank before it the text
  // is an ordinary body.
  if (!replacement.empty() && replacement[0] == '(') {
    const size_t close = replacement.find(')');
    if (close == std::string::npos) {
      SetError(err::kDefineSyntax);
      return false;
    }
    std::vector<std::string> params;
    const std::string list = replacement.substr(1, close - 1);
    if (!Trim(list).empty()) {
      size_t from = 0;
      for (;;) {
        const size_t comma = list.find(',', from);
        params.push_back(Trim(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from)));
        if (comma == std::string::npos) break;
        from = comma + 1;
      }
    }
    if (params.size() > kMaxParameters) {
      SetError(err::kDefineSyntax);
      return false;
    }
    while (Cur() == ' ' || Cur() == '\t' || IsLineEnd(Cur())) ++pos_;
    if (Cur() != '(' || pos_ >= input_.size()) {
      SetError(err::kMacroNeedsParameters);
      return false;
    }
    ++pos_;
    std::vector<std::string> args;
    std::string arg;
    int depth = 0;
    bool quoted = false;
    // Splits the arguments at commas outside parentheses and double quotes, so "(1,2)" is one
    // argument. Each character is consumed as it is read, which leaves the position just past the
    // closing parenthesis.
    for (;;) {
      if (pos_ >= input_.size()) {
        SetError(err::kEndInDefine);
        return false;
      }
      const char c = input_[pos_++];
      if (quoted) {
        if (c == '"') quoted = false;
      } else if (c == '"') {
        quoted = true;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' || c == ',') {
        if (depth == 0) {
          args.push_back(Trim(arg));
          arg.clear();
          if (c == ')') break;
          continue;
        }
        if (c == ')') --depth;
      }
      arg.push_back(c);
    }
    // Empty parentheses produce one empty argument; for a macro without parameters it must go, or
    // the count check below would refuse the call.
    if (params.empty() && args.size() == 1 && args[0].empty()) args.clear();
    if (args.size() > params.size()) {
      SetError(err::kDefineSyntax);
      return false;
    }
    if (!Substitute(replacement.substr(close + 1), params, args, spellings_, body)) {
      SetError(err::kExpansionTooLarge);
      return false;
    }
  }
  body = JoinTokens(body);
  if (body.size() > kMaxBody) {
    SetError(err::kExpansionTooLarge);
    return false;
  }
  // The call is replaced by its expansion and whatever came before it is dropped. With SQ defined
  // as (x) ((x)*(x)), "SQ(2)+1" becomes " ((2)*(2))+1".
  input_ = body + input_.substr(std::min(pos_, input_.size()));
  pos_ = 0;
  return true;
}

}  // namespace jx::watch
