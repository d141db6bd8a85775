/*
 * Turns the reader's characters into tokens, keeping one look-ahead token in ctx.tok. GetToken
 * copies out the look-ahead and then calls NextTokenFromSource, which repeats ScanOne until the
 * code is something other than tk::kNothing. Blanks, comments, expanded macros and strings joined
 * to the one before use tk::kNothing to ask for another round. ScanOne switches on one taken
 * character and hands words, numbers and literals to their own scanners. Scanning depends on two
 * reader modes: line_mode, set for a directive's condition, and assembler_mode. The small query
 * functions at the end read the same context.
 */
#include "compiler/frontend/source/jx_lexer.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/paths/jx_paths.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/source/jx_directives.h"
#include "common/picfloat/jx_picfloat.h"

namespace jx::fe {

namespace {

struct Keyword {
  const char* word;
  uint8_t code;
};

// KeywordCode searches the words by exact match, so their order is free, but they must be in
// capitals because the key is upper-cased first. TokenName searches the same table by code.
constexpr Keyword kKeywords[] = {
    {"AUTO", 2},      {"BREAK", 30},    {"CASE", 38},     {"CHAR", 16},     {"CONST", 8},
    {"CONTINUE", 31}, {"DEFAULT", 39},  {"DO", 35},       {"DOUBLE", 18},   {"ELSE", 33},
    {"ENTRY", 40},    {"ENUM", 23},     {"EXTERN", 6},    {"FLOAT", 17},    {"FOR", 34},
    {"GOTO", 27},     {"IF", 32},       {"INLINE", 91},   {"INT", 9},       {"INT1", 12},
    {"INT8", 13},     {"INT16", 14},    {"INT32", 15},    {"LONG", 10},     {"REGISTER", 4},
    {"RETURN", 28},   {"SEPARATE", 92}, {"SHORT", 11},    {"SIGNED", 22},   {"SIZEOF", 29},
    {"STATIC", 7},    {"STRUCT", 19},   {"SWITCH", 37},   {"TYPEDEF", 26},  {"TYPEMOD", 25},
    {"UNION", 20},    {"UNSIGNED", 21}, {"VOID", 24},     {"VOLATILE", 5},  {"WHILE", 36},
};

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
// Gives -1 for anything but a hex digit, so the scanning loops use the result both as their stop
// test and as the digit's value.
int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The next character, not yet taken; GetChar takes it. The scanners decide on Cur first, so a
// character that belongs to the next token stays in the reader.
int Cur(CompileContext& ctx) { return ctx.reader.current; }

// Sets the code and value alone. number_size, text and the fraction fields keep what an earlier
// token left there, so a scanner that yields a number sets its size itself.
void SetToken(CompileContext& ctx, uint8_t code, uint32_t value = 0) {
  ctx.tok.code = code;
  ctx.tok.value = value;
}

}  // namespace

uint8_t KeywordCode(const CompileContext& ctx, const std::string& word) {
  // The longest keywords, such as CONTINUE and VOLATILE, have eight letters, so a longer word
  // needs no search.
  if (word.size() > 8) return 0;
  std::string key;
  if (ctx.names.CaseSensitive()) {
    for (char c : word)
      if (c >= 'A' && c <= 'Z') return 0;  // with #CASE on keywords are lower case only
  }
  key = ToUpperAscii(word);
  for (const Keyword& k : kKeywords) {
    if (key != k.word) continue;
    uint8_t code = k.code;
    // The plain words INT, LONG and SHORT take the codes set in ctx.tok. This has to come before
    // the sized words are mapped below: in the other order INT8 would first turn into kInt8Type
    // and then follow a changed INT. With int_code at kInt16Type, INT gives kInt16Type while INT8
    // still gives kInt8Type.
    if (code == tk::kInt8Type) code = ctx.tok.int_code;
    else if (code == tk::kInt16Type) code = ctx.tok.long_code;
    else if (code == tk::kInt1Type) code = ctx.tok.short_code;
    if (code == tk::kKwInt1) code = tk::kInt1Type;
    else if (code == tk::kKwInt8) code = tk::kInt8Type;
    else if (code == tk::kKwInt16) code = tk::kInt16Type;
    return code;
  }
  return 0;
}

namespace {

// Tries the meanings of a word in a set order: DEFINED in a condition, assembler operands and
// mnemonics, keywords, then macros and plain names. An earlier meaning hides a later one, so a
// macro that has a keyword's name is not expanded here.
void ScanIdentifier(CompileContext& ctx, int first) {
  std::string name(1, static_cast<char>(first));
  while (IsWordChar(Cur(ctx))) {
    int c = GetChar(ctx);
    // Characters past the 64th are still taken, or they would start a second word. Two names that
    // differ only after that point are therefore the same name.
    if (name.size() < 64) name.push_back(static_cast<char>(c));
  }
  // The operand is read here as raw characters, so a macro named in it is tested and not expanded.
  // The parentheses are optional. LookupName is used without InternName, so asking about a name
  // does not enter it in the table.
  if (ctx.reader.line_mode && ToUpperAscii(name) == "DEFINED") {
    SkipSpaces(ctx);
    bool paren = Cur(ctx) == '(';
    if (paren) {
      GetChar(ctx);
      SkipSpaces(ctx);
    }
    std::string target = IsWordStart(Cur(ctx)) ? ReadWord(ctx) : std::string();
    if (paren) {
      SkipSpaces(ctx);
      if (Cur(ctx) == ')') GetChar(ctx);
    }
    uint16_t id = target.empty() ? 0 : ctx.names.LookupName(false, target);
    SetToken(ctx, tk::kNumber, ctx.names.IsMacro(id) ? 1 : 0);
    ctx.tok.number_size = 8;
    return;
  }
  if (ctx.reader.assembler_mode) {
    std::string up = ToUpperAscii(name);
    if (up == "ASIS" || up == "W" || up == "F") {
      SetToken(ctx, tk::kNumber, up == "ASIS" ? 0x8010 : up == "F" ? 1 : 0);
      ctx.tok.number_size = 16;
      return;
    }
    // The host may leave this hook empty; mnemonics are then treated like other words. A negative
    // index means the word is no instruction.
    if (ctx.host.find_instruction) {
      int index = ctx.host.find_instruction(up);
      if (index >= 0) {
        SetToken(ctx, tk::kAsmMnemonic, static_cast<uint32_t>(index));
        return;
      }
    }
  }
  if (uint8_t code = KeywordCode(ctx, name)) {
    SetToken(ctx, code);
    return;
  }
  uint16_t id = ctx.names.LookupName(false, name);
  // The first sight of a name enters it in the table. Id 0 stands for no name, so a 0 from
  // InternName as well is reported as error 99 with the tag "names".
  if (id == 0) {
    id = ctx.names.InternName(name);
    if (id == 0) {
      SetInternalErrorTag(ctx, "names");
      ReportTokenError(ctx, 99, kAtScanningToken);
      return;
    }
  }
  if (ctx.names.IsMacro(id)) {
    // The getenv macro is expanded only when a '(' follows; without one the word is an ordinary
    // identifier.
    if (id == ctx.macros.getenv_id) {
      SkipSpaces(ctx);
      if (Cur(ctx) != '(') {
        SetToken(ctx, tk::kIdentifier, id);
        return;
      }
    }
    ExpandMacroAtInput(ctx, id);
    // The expansion is read as input, so the macro's name itself yields tk::kNothing and the loop
    // in NextTokenFromSource goes on. An error token left by the expansion must survive, hence the
    // test.
    if (ctx.tok.code != tk::kError) SetToken(ctx, tk::kNothing, ctx.tok.value);
    return;
  }
  SetToken(ctx, tk::kIdentifier, id);
}

// After '\' in a literal: the character's value, or -2 for a line continuation.
int ReadEscape(CompileContext& ctx) {
  int c = GetChar(ctx);
  switch (c) {
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    case '\\': return 92;
    case '?': return 63;
    case '\'': return 39;
    case '"': return 34;
    case kEof: return kEof;
    default: break;
  }
  if (c == '\n') return -2;
  // The reader delivers a CR as a blank with taken_from_cr set. The line feed behind it is taken
  // too, so that CR LF counts as one continuation. A real blank after the backslash falls through
  // and gives a blank.
  if (c == ' ' && ctx.reader.taken_from_cr && IsLineEnd(Cur(ctx))) {
    GetChar(ctx);  // CR LF after the backslash
    return -2;
  }
  if (c == 'x' || c == 'X') {
    int v = 0;
    // At most two hex digits belong to the escape: \x412 gives 0x41 and leaves the 2 as the next
    // character. With no digit the value is 0.
    for (int k = 0; k < 2 && HexValue(Cur(ctx)) >= 0; ++k) v = v * 16 + HexValue(GetChar(ctx));
    return v;
  }
  if (c >= '0' && c <= '7') {
    int v = c - '0';
    // Up to three octal digits in all, kept to one byte: \101 goes 1, 8, 65, and \777 is 511,
    // which becomes 255.
    for (int k = 0; k < 2 && Cur(ctx) >= '0' && Cur(ctx) <= '7'; ++k) v = v * 8 + (GetChar(ctx) - '0');
    return v % 256;
  }
  return c;
}

void ScanCharLiteral(CompileContext& ctx) {
  int c = GetChar(ctx);
  int value = c;
  if (c == '\\') value = ReadEscape(ctx);
  // Exactly one character must stand before the closing quote. In 'ab' the current character is b,
  // so error 2 is raised with the b still in the reader. The test for a negative value also
  // refuses a line continuation.
  if (c == kEof || value < 0 || Cur(ctx) != '\'') {
    ReportTokenError(ctx, 2, kAtScanningToken);
    return;
  }
  GetChar(ctx);
  SetToken(ctx, tk::kNumber, static_cast<uint32_t>(value & 0xFF));
  ctx.tok.number_size = 8;
}

void ScanString(CompileContext& ctx) {
  std::string text;
  for (;;) {
    int c = GetChar(ctx);
    if (c == kEof) break;
    if (c == '"') {
      ReaderState& r = ctx.reader;
      // Looks past the closing quote for a literal to join. In line_mode the search stops at the
      // line end, so a directive's string cannot pull in text from the next line.
      while (r.current == ' ' || r.current == '\t' || (IsLineEnd(r.current) && !r.line_mode))
        GetChar(ctx);
      if (r.current == '"') {
        GetChar(ctx);
        continue;
      }
      break;
    }
    if (c == '\\') {
      int v = ReadEscape(ctx);
      if (v == kEof) break;
      if (v != -2) text.push_back(static_cast<char>(v));
      continue;
    }
    text.push_back(static_cast<char>(c));
  }
  TokenState& t = ctx.tok;
  // Joins literals that the search above could not reach, such as two with a comment between them.
  // The first was already handed out by GetToken, and the second is added to t.text while the
  // look-ahead is scanned. The full text is therefore there only after GetToken has returned the
  // string, not while it is merely peeked at.
  if (t.last_returned == tk::kString) {
    t.text += text;
    SetToken(ctx, tk::kNothing);
  } else {
    t.text = std::move(text);
    SetToken(ctx, tk::kString);
  }
}

// Reads one number whose first character, a digit or '.', is already taken. The prefix selects
// hex, binary, octal or decimal; point, exponent and an F suffix then turn it into a float. v
// holds the integer value, and text collects the decimal spelling for the float conversion.
void ScanNumber(CompileContext& ctx, int first) {
  ReaderState& r = ctx.reader;
  const uint64_t kLimit = 1ULL << 32;
  uint64_t v = 0;
  bool faulty = false;
  bool decimal = false;
  bool is_float = false;
  bool hex = false;
  std::string text;  // decimal digits, point and exponent, for the float value
  if (first == '0' && (Cur(ctx) == 'x' || Cur(ctx) == 'X')) {
    GetChar(ctx);
    hex = true;
    int n = 0;
    // Stops once v has reached 2^32, which keeps v far below the 64-bit limit. The digits left
    // over start a new token: 0x1000000000 gives two numbers.
    while (HexValue(Cur(ctx)) >= 0 && v < kLimit) {
      v = v * 16 + HexValue(GetChar(ctx));
      ++n;
    }
    faulty = n == 0;
  } else if (first == '0' && (Cur(ctx) == 'b' || Cur(ctx) == 'B')) {
    GetChar(ctx);
    int n = 0;
    while ((Cur(ctx) == '0' || Cur(ctx) == '1') && v < kLimit) {
      v = v * 2 + (GetChar(ctx) - '0');
      ++n;
    }
    faulty = n == 0;
  } else if (first == '0' && IsDigit(Cur(ctx))) {
    while (Cur(ctx) >= '0' && Cur(ctx) <= '7' && v < kLimit) v = v * 8 + (GetChar(ctx) - '0');
    // An 8 or 9 right after the octal digits makes the number faulty: 089 stops after the 0.
    faulty = Cur(ctx) == '8' || Cur(ctx) == '9';
  } else if (first != '.') {
    decimal = true;
    v = static_cast<uint64_t>(first - '0');
    text.push_back(static_cast<char>(first));
    while (IsDigit(Cur(ctx))) {
      int d = GetChar(ctx);
      // Beyond 64 bits the value stays at the largest one, so it cannot wrap back into range.
      const uint64_t digit = static_cast<uint64_t>(d - '0');
      v = v > (UINT64_MAX - digit) / 10 ? UINT64_MAX : v * 10 + digit;
      text.push_back(static_cast<char>(d));
    }
  }
  uint32_t fraction_digits = 0;
  uint64_t fraction_value = 0;
  // In assembler mode the point is left in the reader, so a location such as 5.3 comes out as a
  // number, a '.' token and another number.
  if (first == '.' || (decimal && Cur(ctx) == '.' && !r.assembler_mode)) {
    if (first != '.') GetChar(ctx);
    if (text.empty()) text = "0";
    text.push_back('.');
    is_float = true;
    while (IsDigit(Cur(ctx))) {
      const int d = GetChar(ctx);
      text.push_back(static_cast<char>(d));
      ++fraction_digits;
      const uint64_t digit = static_cast<uint64_t>(d - '0');
      fraction_value = fraction_value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : fraction_value * 10 + digit;
    }
  }
  if ((decimal || first == '.') && (Cur(ctx) == 'e' || Cur(ctx) == 'E')) {
    GetChar(ctx);
    is_float = true;
    text.push_back('e');
    if (Cur(ctx) == '+' || Cur(ctx) == '-') text.push_back(static_cast<char>(GetChar(ctx)));
    bool any = false;
    while (IsDigit(Cur(ctx))) {
      text.push_back(static_cast<char>(GetChar(ctx)));
      any = true;
    }
    // An exponent without digits counts as 0, so 1e reads as 1e0 and from_chars gets a complete
    // number.
    if (!any) text.push_back('0');
  }
  // F is a digit in hex, so the suffix is looked for in the other bases only. 2F is the float 2.0.
  if (!hex && (Cur(ctx) == 'F' || Cur(ctx) == 'f')) {
    GetChar(ctx);
    is_float = true;
  }
  if (faulty) {
    ReportTokenError(ctx, 43, kAtScanningToken);
    return;
  }
  TokenState& t = ctx.tok;
  if (is_float) {
    double x = static_cast<double>(v);
    // A binary or octal number with an F suffix has no decimal text, so x keeps the value
    // converted from v.
    if (decimal || first == '.') {
      if (text.back() == '.') text.push_back('0');
      auto res = std::from_chars(text.data(), text.data() + text.size(), x);
      // from_chars leaves x unchanged when the result is out of range, so 1e-400 would otherwise
      // pass as 1. Infinity makes the range test below refuse it, whether it was too large or too
      // small.
      if (res.ec == std::errc::result_out_of_range) x = HUGE_VAL;
    }
    if (Cur(ctx) == 'F' || Cur(ctx) == 'f' || Cur(ctx) == 'L' || Cur(ctx) == 'l') GetChar(ctx);
    if (!(std::fabs(x) <= FLT_MAX)) {
      SetInternalErrorTag(ctx, "Real must be 1.5E-45 to 3.4E38");
      ReportTokenError(ctx, 90, kAtScanningToken);
      return;
    }
    SetToken(ctx, tk::kFloat, RealToPicFloat(x));
    t.number_size = 0;
    t.fraction_digits = fraction_digits;
    t.fraction_value = fraction_value;
    return;
  }
  bool long_suffix = false;
  if (Cur(ctx) == 'U' || Cur(ctx) == 'u') GetChar(ctx);
  if (Cur(ctx) == 'L' || Cur(ctx) == 'l') {
    GetChar(ctx);
    long_suffix = true;
    if (Cur(ctx) == 'U' || Cur(ctx) == 'u') GetChar(ctx);
  }
  SetToken(ctx, tk::kNumber, static_cast<uint32_t>(v));
  // The size follows from the value, and L only raises the smallest class: 255 is 8 bits, 255L and
  // 256 are 16, 65536 is 32. A U changes nothing.
  t.number_size = v < 256 ? (long_suffix ? 16 : 8) : v < 65536 ? 16 : 32;
  t.number_full = v;
  // The token's value has lost the high bits here: 4294967296 gives 0 with size 32. number_full
  // and this count are what still show it.
  if (v >= kLimit) ++t.wide_numbers;
}

void ReportIllegalChar(CompileContext& ctx, int c, const char* suffix) {
  char detail[32];
  std::snprintf(detail, sizeof detail, "0x%02X%s", static_cast<unsigned>(c & 0xFF), suffix);
  // The tag has to be set before the report, since it supplies the detail at the end of the
  // message, such as 0x40.
  SetInternalErrorTag(ctx, detail);
  ReportTokenError(ctx, 0, kAtScanningToken);
}

// One or two-character operator: C, then the second character SECOND gives code WITH.
bool Take(CompileContext& ctx, int second) {
  // Takes the character only on a match, so calls can be chained and a failed one leaves the input
  // as it was for the next.
  if (Cur(ctx) != second) return false;
  GetChar(ctx);
  return true;
}

// Scans from C, which is already taken, and either sets the token or reports an error. The
// operator codes 45 to 89 written here as numbers must agree with the order of kOperators in
// TokenName.
void ScanOne(CompileContext& ctx, int c) {
  ReaderState& r = ctx.reader;
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
      SkipBlanks(ctx);
      SetToken(ctx, tk::kNothing);
      return;
    case kEof:
      SetToken(ctx, tk::kEndOfFile);
      return;
    case '!': SetToken(ctx, Take(ctx, '=') ? 66 : 65); return;
    case '%': SetToken(ctx, Take(ctx, '=') ? 54 : 67); return;
    case '&': SetToken(ctx, Take(ctx, '&') ? 58 : Take(ctx, '=') ? 47 : 61); return;
    case '*': SetToken(ctx, Take(ctx, '=') ? 46 : 57); return;
    case '+': SetToken(ctx, Take(ctx, '+') ? 63 : Take(ctx, '=') ? 49 : 64); return;
    case '-':
      SetToken(ctx, Take(ctx, '-') ? 59 : Take(ctx, '=') ? 48 : Take(ctx, '>') ? 62 : 60);
      return;
    case '<':
      // The longest operator wins: for <<= the second '<' is taken first, then the '=', giving 53;
      // << alone gives 78.
      if (Take(ctx, '<')) SetToken(ctx, Take(ctx, '=') ? 53 : 78);
      else SetToken(ctx, Take(ctx, '=') ? 74 : 75);
      return;
    case '>':
      if (Take(ctx, '>')) SetToken(ctx, Take(ctx, '=') ? 52 : 77);
      else SetToken(ctx, Take(ctx, '=') ? 72 : 73);
      return;
    case '=': SetToken(ctx, Take(ctx, '=') ? 68 : 55); return;
    case '^': SetToken(ctx, Take(ctx, '=') ? 50 : 69); return;
    case '|': SetToken(ctx, Take(ctx, '|') ? 70 : Take(ctx, '=') ? 51 : 71); return;
    case '(': SetToken(ctx, 79); return;
    case ')': SetToken(ctx, 80); return;
    case '[': SetToken(ctx, 81); return;
    case ']': SetToken(ctx, 82); return;
    case '{': SetToken(ctx, 83); return;
    case '}': SetToken(ctx, 84); return;
    case ',': SetToken(ctx, 87); return;
    case ':': SetToken(ctx, 86); return;
    case '?': SetToken(ctx, 85); return;
    case '~': SetToken(ctx, 76); return;
    case '/':
      if (Take(ctx, '*')) {
        int prev = 0;
        for (;;) {
          int d = GetChar(ctx);
          if (d == kEof) {
            ReportTokenError(ctx, 20, kAtScanningToken);
            return;
          }
          if (prev == '*' && d == '/') break;
          prev = d;
        }
        SetToken(ctx, tk::kNothing);
      } else if (Take(ctx, '/')) {
        // The line end stays in the reader, where a condition read in line_mode still needs to
        // find it.
        while (Cur(ctx) != kEof && !IsLineEnd(Cur(ctx))) {
          if (GetChar(ctx) == kEof) break;
        }
        SetToken(ctx, tk::kNothing);
      } else {
        SetToken(ctx, Take(ctx, '=') ? 45 : 56);
      }
      return;
    case '.':
      if (IsDigit(Cur(ctx)) && !r.assembler_mode) ScanNumber(ctx, '.');
      else SetToken(ctx, 88);
      return;
    case ';':
      if (r.assembler_mode) {
        while (Cur(ctx) != kEof && !IsLineEnd(Cur(ctx))) {
          if (GetChar(ctx) == kEof) break;
        }
        SetToken(ctx, tk::kNothing);
      } else {
        SetToken(ctx, 89);
      }
      return;
    case '"': ScanString(ctx); return;
    case '\'': ScanCharLiteral(ctx); return;
    case '#':
      // Inside an #IF condition a '#' starts no directive (nested conditions would recurse
      // without bound); it is an illegal character there.
      if (r.line_mode) {
        ReportIllegalChar(ctx, c, "");
        return;
      }
      // When DispatchDirective returns true, the token it left in ctx.tok stands; otherwise
      // scanning goes on behind the directive.
      if (!DispatchDirective(ctx)) SetToken(ctx, tk::kNothing);
      return;
    case '\\': {
      SkipSpaces(ctx);
      if (IsLineEnd(r.current)) {
        bool line_mode = r.line_mode;
        // line_mode is off just while the line end is taken and gets its old value back at once,
        // so the join also works inside a condition.
        r.line_mode = false;
        GetChar(ctx);
        r.line_mode = line_mode;
        SetToken(ctx, tk::kNothing);
        return;
      }
      ReportIllegalChar(ctx, r.current == kEof ? 0 : r.current, " after \\");
      return;
    }
    default:
      break;
  }
  if (IsDigit(c)) {
    ScanNumber(ctx, c);
  } else if (IsWordStart(c)) {
    ScanIdentifier(ctx, c);
  } else {
    ReportIllegalChar(ctx, c, "");
  }
}

}  // namespace

bool IsWordStart(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsWordChar(int c) { return IsWordStart(c) || IsDigit(c); }

std::string ReadWord(CompileContext& ctx) {
  std::string word;
  while (IsWordChar(Cur(ctx))) {
    int c = GetChar(ctx);
    if (word.size() < 64) word.push_back(static_cast<char>(c));
  }
  return word;
}

// Records where the next token starts, before its first character is taken. Ended macro expansions
// are removed first. Length 1 stands until CloseTokenLength sets the real one.
void MarkTokenStart(CompileContext& ctx) {
  RemoveEndedExpansions(ctx);
  const CharPos& p = ctx.reader.current_pos;
  SourcePosition& s = ctx.tok.scanning;
  s.length = 1;
  s.file_line = p.line;
  s.running_line = p.running_line;
  s.file_index = p.file_index;
  s.start_column = p.column;
}

void CloseTokenLength(CompileContext& ctx) {
  const ReaderState& r = ctx.reader;
  SourcePosition& s = ctx.tok.scanning;
  int64_t len;
  // Uses the end of the last character taken if it lies on the token's own line and file, else the
  // reader's column. A token from column 4 to end column 7 has length 3. A length that is not
  // between 1 and 200, as can happen when a token runs over several lines, becomes 1.
  if (r.taken_pos.line == s.file_line && r.taken_pos.file_index == s.file_index)
    len = static_cast<int64_t>(r.taken_end_column) - s.start_column;
  else
    len = static_cast<int64_t>(r.column) - s.start_column;
  s.length = (len <= 0 || len > 200) ? 1 : static_cast<uint32_t>(len);
}

void NextTokenFromSource(CompileContext& ctx) {
  TokenState& t = ctx.tok;
  // The old look-ahead is the token now being taken, so its position becomes the error position
  // before scanning is overwritten.
  t.error = t.scanning;
  for (;;) {
    // Marked again on each round, so blanks and comments skipped before a token do not count as
    // part of it.
    MarkTokenStart(ctx);
    t.value = 0;
    int c = GetChar(ctx);
    ScanOne(ctx, c);
    // Checked at the end of the main file only, and not while a condition is read, where the end
    // of input may just be the end of the line.
    if (t.code == tk::kEndOfFile && !ctx.reader.line_mode && ctx.reader.main_file_ended &&
        ctx.cond.open_groups > 0)
      ReportUnclosedGroups(ctx);
    if (t.code != tk::kNothing) break;
  }
  CloseTokenLength(ctx);
}

void GetToken(CompileContext& ctx, uint8_t& code, uint32_t& value, uint8_t& status) {
  TokenState& t = ctx.tok;
  // The order matters. before_error must be saved, the look-ahead copied out and last_returned set
  // before the next scan, which overwrites the first two and reads the last in ScanString. For an
  // error token, status is the error number held in the value.
  t.before_error = t.error;
  code = t.code;
  value = t.value;
  status = code == tk::kError ? static_cast<uint8_t>(value) : kNoError;
  t.last_returned = code;
  NextTokenFromSource(ctx);
}

uint8_t PeekTokenKind(const CompileContext& ctx) { return ctx.tok.code; }
uint32_t PeekTokenValue(const CompileContext& ctx) { return ctx.tok.value; }
void GetTokenText(const CompileContext& ctx, std::string& text) { text = ctx.tok.text; }
uint8_t GetNumberSize(const CompileContext& ctx) { return ctx.tok.number_size; }
uint32_t GetFractionDigits(const CompileContext& ctx) { return ctx.tok.fraction_digits; }

uint16_t GetMainNameId(CompileContext& ctx) {
  // An id of 0 means not found yet, so the search is repeated on the next call. Once found, the id
  // is kept, even if #CASE changes later.
  if (ctx.settings.main_name_id == 0)
    ctx.settings.main_name_id =
        ctx.names.LookupName(false, ctx.names.CaseSensitive() ? "main" : "MAIN");
  return ctx.settings.main_name_id;
}

void NameText(const CompileContext& ctx, uint16_t id, std::string& s) { s = ctx.names.NameText(id); }

uint32_t GetCurrentLine(const CompileContext& ctx) { return ctx.tok.error.running_line + 1; }
uint32_t GetPreviousTokenLine(const CompileContext& ctx) {
  return ctx.tok.before_error.running_line + 1;
}

void GetSourceTotals(const CompileContext& ctx, uint32_t& files, uint32_t& lines,
                     uint32_t& statements) {
  files = static_cast<uint32_t>(ctx.reader.files.size());
  lines = ctx.reader.running_line;
  statements = 0;
  for (const SourceFileEntry& e : ctx.reader.files) statements += e.statements;
}

void GetSourceFileEntry(const CompileContext& ctx, uint32_t index, std::string& name,
                        uint32_t& lines, std::string& function_map, uint32_t& statements) {
  // Every output is cleared, so no value from an earlier call is left in the caller's variables.
  if (index >= ctx.reader.files.size()) {
    name.clear();
    lines = 0;
    function_map.clear();
    statements = 0;
    return;
  }
  const SourceFileEntry& e = ctx.reader.files[index];
  name = e.name;
  lines = e.lines;
  function_map = e.function_map;
  statements = e.statements;
}

void GetOptionSignature(const CompileContext& ctx, std::string& s) {
  s.clear();
  // This byte is 0 with #CASE off, so the signature has to be handled by its length and not as a C
  // string.
  s.push_back(static_cast<char>(ctx.names.CaseSensitive() ? 1 : 0));
  s.push_back(static_cast<char>(ctx.Device().PointerBits()));
  s.push_back(static_cast<char>(ctx.tok.short_code));
  s.push_back(static_cast<char>(ctx.tok.int_code));
  s.push_back(static_cast<char>(ctx.tok.long_code));
}

void MarkPredefinedNames(CompileContext& ctx) { ctx.names.MarkPredefinedNames(); }

void TokenName(uint8_t code, std::string& s) {
  static const char* const kOperators[] = {
      "/=", "*=", "&=", "-=", "+=", "^=", "|=", ">>=", "<<=", "%=", "=",  "/",  "*",
      "&&", "--", "-",  "&",  "->", "++", "+",  "!",   "!=",  "%",  "==", "^",  "||",
      "|",  ">=", ">",  "<=", "<",  "~",  ">>", "<<",  "(",   ")",  "[",  "]",  "{",
      "}",  "?",  ":",  ",",  ".",  ";"};
  // The top bit is ignored: 233 is named like 105, Eof.
  code &= 0x7F;
  if (code == 0) s = "Error";
  else if (code == 1) s = "Nothing";
  else if (code == 9) s = "INT";
  else if (code == 10) s = "LONG";
  else if (code == 11) s = "SHORT";
  else if (code == 41) s = "Id";
  else if (code == 42) s = "Number:";
  else if (code == 44) s = "String:";
  else if (code == 105) s = "Eof";
  else if (code >= 45 && code <= 89) s = kOperators[code - 45];
  else {
    s = "? Unknown token";
    // The ranges leave out 12 to 15 and the codes above 40, so INT32, though in kKeywords, is
    // named as unknown.
    if (code == 2 || (code >= 4 && code <= 8) || (code >= 16 && code <= 40)) {
      for (const Keyword& k : kKeywords)
        if (k.code == code) s = k.word;
    }
  }
}

}  // namespace jx::fe
