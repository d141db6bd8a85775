/*
 * Reads the text of the BUILD, EXPORT and IMPORT directives up to the closing parenthesis, cuts it
 * into items at the commas and each item into words, and lets the character that ended a word
 * decide what comes next. BUILD and EXPORT write into the shared record_, which is how each can
 * refuse to follow the other; IMPORT leaves it alone and hands the file to a bound service. An
 * error stops the item loop, settings already stored stay, and one report goes out at the end. The
 * word readers shorten the text they are given, so calls must follow its order.
 */
#include "compiler/frontend/directives/jx_build_control.h"

#include <cerrno>
#include <cstring>

#include <exception>

#include "common/paths/jx_paths.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/directives/jx_directive_errors.h"
#include "compiler/frontend/source/jx_conditional.h"

namespace jx::fe {

namespace {

// Internal status codes, not the numbers a user sees: the tests find 120 reported as E135, 121 as
// E136, 122 as E137 and 13 as E18.
constexpr uint8_t kUnknownLinkerKeyword = 120;
constexpr uint8_t kIncompatibleLinker = 121;
constexpr uint8_t kNotAvailable = 122;
constexpr uint8_t kFileNotOpened = 13;

bool IsIn(char c, const char* set) {
  for (const char* p = set; *p; ++p)
    if (*p == c) return true;
  return false;
}

// The word up to the first of STOPS; the stop becomes the delimiter and is deleted, then every
// following character of STOPS is deleted, each one that is not a blank becoming the delimiter.
void TakeWord(std::string& text, const char* stops, char end_delimiter, char& delimiter,
              std::string& word) {
  // In "RESET = 0x10" the blank ends the word, '=' then replaces it as the delimiter and the blank
  // after it goes too, leaving "0x10". A blank stays the delimiter only when no other stop follows
  // in the same run.
  size_t i = 0;
  while (i < text.size() && !IsIn(text[i], stops)) ++i;
  word = text.substr(0, i);
  if (i >= text.size()) {
    delimiter = end_delimiter;
    text.clear();
    return;
  }
  delimiter = text[i];
  ++i;
  while (i < text.size() && IsIn(text[i], stops)) {
    if (text[i] != ' ') delimiter = text[i];
    ++i;
  }
  text.erase(0, i);
}

void SkipLeadingSpace(std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  text.erase(0, i);
}

// The item up to the next ',' (INCLUDE_COMMA: the comma stays in the item); item and comma
// leave TEXT.
std::string TakeItem(std::string& text, bool include_comma) {
  size_t comma = text.find(',');
  std::string item;
  if (comma == std::string::npos) {
    item = text;
    text.clear();
  } else {
    item = text.substr(0, include_comma ? comma + 1 : comma);
    text.erase(0, comma + 1);
  }
  return item;
}

}  // namespace

bool ParseDirectiveInteger(const std::string& text, int64_t& value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Nothing is left after the sign or prefix: "", "-" and "0x" are not numbers.
  if (i >= text.size()) return false;
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    // The limit is tested after each digit. Before a step v is at most 0xFFFFFFFF, so v * 16 + 15
    // stays far inside 64 bits and a long row of digits cannot wrap back into range.
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    if (v > 0xFFFFFFFFull) return false;  // more than 32 bits
  }
  if (negative && v > 0x80000000ull) return false;
  value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return true;
}

void NextBuildWord(std::string& text, char& delimiter, std::string& word) {
  SkipLeadingSpace(text);
  // DELIMITER is passed as its own end value, so it stays as it was when the text runs out; a
  // caller must set it first.
  TakeWord(text, " +,-:=", delimiter, delimiter, word);
}

void NextLinkerWord(std::string& text, char& delimiter, std::string& word) {
  SkipLeadingSpace(text);
  // '-' and ':' are not stops here, so a name such as my-lib stays one word.
  TakeWord(text, " +,=", ')', delimiter, word);
}

// A quoted word keeps the blanks and stops inside it and loses its quotes. Leading blanks are not
// skipped here, so a caller must remove them or the quote is missed.
void NextExportWord(std::string& text, char& delimiter, std::string& word) {
  if (!text.empty() && text[0] == '"') {
    size_t close = text.find('"', 1);
    if (close == std::string::npos) {
      word = text.substr(1);
      text.clear();
      delimiter = ',';
      return;
    }
    word = text.substr(1, close - 1);
    text.erase(0, close + 1);
    if (text.empty()) {
      delimiter = ',';
      return;
    }
    delimiter = text[0];
    size_t i = 1;
    while (i < text.size() && IsIn(text[i], " +,=")) {
      if (text[i] != ' ') delimiter = text[i];
      ++i;
    }
    text.erase(0, i);
    return;
  }
  TakeWord(text, " +,=", ',', delimiter, word);
}

// Reads one term and recurses after '+' or '-', so a chain groups from the right: with halving,
// 0x20-8+4 is 16 - (4 + 2) = 10. On return DELIMITER is what ended the last term, which is how a
// caller sees the ':' of a range.
int64_t BuildDirectives::ParseBuildNumber(std::string& text, char& delimiter, uint8_t& status) {
  std::string word;
  NextBuildWord(text, delimiter, word);
  word = ToUpperAscii(word);
  // Returned before the halving, since -1 / 2 would give 0, a real address.
  if (word == "NONE") return -1;
  int64_t value = 0;
  if (!ParseDirectiveInteger(word, value)) {
    value = 0;
    if (status == kNoError) status = kNumberExpected;
  }
  // Each term is halved on its own: 3+3 gives 1 + 1 = 2, not 3.
  if (rules_.halve_numbers) value /= 2;  // byte to word address, truncating toward zero
  if (delimiter == '+') {
    value += ParseBuildNumber(text, delimiter, status);
  } else if (delimiter == '-') {
    value -= ParseBuildNumber(text, delimiter, status);
  }
  return value;
}

namespace {

// The text up to ')' with expansion; it may run over several lines, whose ends count as blanks.
void ReadLinkText(CompileContext& ctx, std::string& text) {
  ReadDirectiveText(ctx, text, ")", true);
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
}

// Reads the directive's text up to ')' with expansion; status 40 unless it starts with '('.
// The first character goes and a ',' closes the text.
void ReadOpening(CompileContext& ctx, std::string& text, uint8_t& status) {
  ReadLinkText(ctx, text);
  SkipLeadingSpace(text);
  if (!(text.size() >= 2 && text[0] == '(')) status = kExpectingParen;
  if (!text.empty()) text.erase(0, 1);
  text += ',';
}

void TakeCloseParen(CompileContext& ctx, uint8_t& status) {
  if (CurrentChar(ctx) == ')') GetChar(ctx);
  else status = kExpectingCloseParen;
}

}  // namespace

void BuildDirectives::DirectiveBuild() {
  ctx_.tok.code = tk::kNothing;
  uint8_t status = kNoError;
  // Set before any check, so even a BUILD that fails makes a later EXPORT in the same compile
  // incompatible.
  record_.BuildGiven = true;
  std::string text;
  ReadOpening(ctx_, text, status);
  if (status == kNoError && !record_.OutputFile.empty()) status = kIncompatibleLinker;
  bool memory_changed = false;
  while (!text.empty() && status == kNoError) {
    // The item keeps its comma so that its last word ends at a stop. Without it, the 8 of 0x10-8
    // would leave '-' in the delimiter and ParseBuildNumber would go on asking for terms in an
    // empty text.
    std::string item = TakeItem(text, true);
    char delimiter = ',';
    std::string keyword;
    NextBuildWord(item, delimiter, keyword);
    keyword = ToUpperAscii(keyword);
    if ((keyword == "RESET" || keyword == "INTERRUPT") && delimiter == '=') {
      int64_t address = ParseBuildNumber(item, delimiter, status);
      int64_t end = 0;
      // In 0x200:0x2FF the first number ends at ':' and a second one is read; with halving, 0x100
      // and 0x17F are stored. Without ':' the end stays 0.
      bool end_given = delimiter == ':';
      if (end_given) end = ParseBuildNumber(item, delimiter, status);
      if (status != kNoError) break;
      // -1 is NONE and passes. The bound applies to the halved value, so 0x10000 fails as 32768
      // against 32767.
      if (address != -1 && (address < 0 || address > rules_.vector_upper_bound)) {
        SetInternalErrorTag(ctx_, std::to_string(static_cast<uint32_t>(address)) + " is not 0.." +
                                      std::to_string(rules_.vector_upper_bound));
        status = kOutOfRange;
        break;
      }
      // An end before its start (NONE included) would make the reserved range wrap.
      if (end_given && (end < 0 || end > 0xFFFFFFFFll || (end != 0 && end < address))) {
        SetInternalErrorTag(ctx_, std::to_string(address) + " is not less than " +
                                      std::to_string(end));
        status = kOutOfRange;
        break;
      }
      if (keyword == "RESET") {
        record_.ResetAddress = static_cast<int32_t>(address);
        record_.ResetEnd = static_cast<uint32_t>(end);
      } else {
        record_.InterruptAddress = static_cast<int32_t>(address);
        record_.InterruptEnd = static_cast<uint32_t>(end);
      }
    } else if (keyword == "UPPER" && delimiter == '=') {
      int64_t n = ParseBuildNumber(item, delimiter, status);
      if (status != kNoError) break;
      // This limit keeps the block in 32 bits: 0xFFFF * 65536 + 0xFFFF is exactly 0xFFFFFFFF. The
      // number is halved like an address, so UPPER=0x20 selects 0x100000 to 0x10FFFF.
      if (n < 0 || n > 0xFFFF) {
        SetInternalErrorTag(ctx_, std::to_string(n) + " is not 0..65535");
        status = kOutOfRange;
        break;
      }
      record_.MemoryStart = static_cast<uint32_t>(n) * 65536u;
      record_.MemoryEnd = static_cast<uint32_t>(n) * 65536u + 0xFFFFu;
      memory_changed = true;
    } else if (keyword == "MEMORY" && delimiter == '=') {
      int64_t start = ParseBuildNumber(item, delimiter, status);
      int64_t end = ParseBuildNumber(item, delimiter, status);
      if (status != kNoError) break;
      if (start < 0 || end < start || end > 0xFFFFFFFFll) {
        SetInternalErrorTag(ctx_, std::to_string(start) + " is not less than " +
                                      std::to_string(end));
        status = kOutOfRange;
        break;
      }
      record_.MemoryStart = static_cast<uint32_t>(start);
      record_.MemoryEnd = static_cast<uint32_t>(end);
      memory_changed = true;
    } else if (keyword == "NOSLEEP") {
      record_.SleepAtEnd = false;
    } else {
      // An empty item, as from two commas in a row, ends here too, and so does RESET without '='.
      status = kUnknownLinkerKeyword;
    }
  }
  // Runs once after the items, also when a later one failed, because the stored range stays in
  // force.
  if (memory_changed && services_.init_rom_segments) services_.init_rom_segments();
  // The ')' goes with the directive also after an error, so the parser does not meet it.
  uint8_t paren = kNoError;
  TakeCloseParen(ctx_, paren);
  if (status == kNoError) status = paren;
  if (status != kNoError) ReportTokenError(ctx_, status, kAtScanningToken);
}

void BuildDirectives::DirectiveExport() {
  ctx_.tok.code = tk::kNothing;
  uint8_t status = kNoError;
  std::string text;
  ReadLinkText(ctx_, text);
  // Unlike in BUILD, the ')' is taken before the items are read, so when it is missing no item is
  // applied.
  TakeCloseParen(ctx_, status);
  SkipLeadingSpace(text);
  if (!(text.size() >= 2 && text[0] == '(') && status == kNoError) status = kExpectingParen;
  if (!text.empty()) text.erase(0, 1);
  text += ',';
  if (status == kNoError && record_.BuildGiven) status = kIncompatibleLinker;
  // Stored even when the status is already an error. A COFF or HEX item may still change the kind,
  // and the last one wins.
  record_.BuildKind = 1;
  record_.ExportAt = ctx_.tok.scanning;  // the directive word
  while (!text.empty() && status == kNoError) {
    std::string item = TakeItem(text, true);
    char delimiter = ',';
    std::string keyword;
    SkipLeadingSpace(item);
    NextExportWord(item, delimiter, keyword);
    keyword = ToUpperAscii(keyword);
    if (keyword == "FILE" && delimiter == '=') {
      std::string name;
      NextExportWord(item, delimiter, name);
      record_.OutputFile = name;
    } else if ((keyword == "ONLY" || keyword == "EXCEPT") && delimiter == '=') {
      // 2 means no list yet. The mode outlives the directive, so a second list is refused even in
      // another EXPORT.
      if (record_.ExportMode != 2) {
        status = kIncompatibleLinker;
        break;
      }
      record_.ExportMode = keyword == "ONLY" ? 0 : 1;
      while (!item.empty()) {
        std::string name;
        NextExportWord(item, delimiter, name);
        if (!name.empty()) record_.ExportNames.push_back(name);
        if (delimiter == ',') break;
      }
    } else if (keyword == "COFF") {
      record_.BuildKind = 2;
    } else if (keyword == "HEX") {
      record_.BuildKind = 0;
    } else {
      status = kUnknownLinkerKeyword;
    }
  }
  if (status != kNoError) ReportTokenError(ctx_, status, kAtScanningToken);
}

void BuildDirectives::DirectiveImport() {
  ctx_.tok.code = tk::kNothing;
  uint8_t status = kNoError;
  std::string text;
  ReadLinkText(ctx_, text);
  TakeCloseParen(ctx_, status);
  SkipLeadingSpace(text);
  if (!(text.size() >= 2 && text[0] == '(') && status == kNoError) status = kExpectingParen;
  if (!text.empty()) text.erase(0, 1);
  text += ',';

  std::string mode, duplicates = "ERROR", file;
  bool coff = false;
  std::vector<std::string> names;
  while (!text.empty() && status == kNoError) {
    std::string item = TakeItem(text, false);
    char delimiter = ')';
    std::string keyword;
    NextLinkerWord(item, delimiter, keyword);
    keyword = ToUpperAscii(keyword);
    if (keyword == "FILE" && delimiter == '=') {
      // The rest of the item is taken raw, not as a word, so blanks or '+' inside a file name
      // survive.
      file = item;
    } else if ((keyword == "ONLY" || keyword == "EXCEPT") && delimiter == '=') {
      if (!mode.empty()) {
        status = kIncompatibleLinker;
        break;
      }
      mode = keyword;
      while (!item.empty()) {
        std::string name;
        NextLinkerWord(item, delimiter, name);
        if (!name.empty()) names.push_back(name);
      }
    } else if (keyword == "DUPLICATES" && delimiter == '=') {
      std::string choice;
      NextLinkerWord(item, delimiter, choice);
      choice = ToUpperAscii(choice);
      if (choice == "IGNORE" || choice == "OVERRIDE" || choice == "RENAME" || choice == "ERROR")
        duplicates = choice;
      else
        status = kUnknownLinkerKeyword;
    } else if (keyword == "COFF") {
      coff = true;
    } else {
      status = kUnknownLinkerKeyword;
    }
  }
  // Trailing blanks of the file name are not part of it.
  while (!file.empty() && (file.back() == ' ' || file.back() == '\t')) file.pop_back();
  // Done even after an earlier error, whose code kFileNotOpened then replaces. An IMPORT without
  // FILE= also ends here.
  if (file.empty() || !FindIncludeFile(ctx_, file, '"')) {
    ctx_.reader.failed_file = "D" + file;
    if (!file.empty()) SetErrorDetail(ctx_, file + ": " + WhyNoIncludeFile(ctx_, file));
    status = kFileNotOpened;
  }
  if (status == kNoError) {
    // Faults thrown by the reader become a status here and are reported at the directive like
    // other errors. An Ecerror keeps its own code; other standard exceptions become kInternal with
    // the tag BUILD.
    try {
      if (coff) {
        if (services_.import_coff_module) services_.import_coff_module(file, duplicates);
        else throw Ecerror(kFileNotOpened, file);  // no reader for the object yet
      } else {
        // Reached only once the file was found, so a missing file is reported as such even without
        // COFF.
        throw Ecerror(kNotAvailable, "");
      }
    } catch (const Ecerror& e) {
      status = e.Code();
      if (status == kFileNotOpened) ctx_.reader.failed_file = "D" + file;
    } catch (const std::exception&) {
      status = kInternal;
      SetInternalErrorTag(ctx_, "BUILD");
    }
  }
  if (status != kNoError) ReportTokenError(ctx_, status, kAtScanningToken);
}

}  // namespace jx::fe
