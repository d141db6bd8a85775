/*
 * Turns option words into the fields of one OptionSet. ParseCommandLine resets the set, then feeds
 * ParseOption the words of the settings file and after them the arguments, so order decides which
 * value stands. ParseOption picks a parser by the word's first character: signed words go
 * upper-cased to ParseMinus or ParsePlus, the rest unchanged to ParsePlain. A bad word adds a
 * message to the set's error list and parsing goes on, so one run can report several mistakes.
 * Messages and relative include folders depend on given_ and relative_base_, which must be set
 * before a word is dispatched.
 */
#include "tavc/tavc_options.h"

#include <sys/stat.h>

#include <charconv>
#include <filesystem>

#include "common/dirs/jx_dirs.h"
#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"

namespace jx::tavc {

namespace {

void Set(uint16_t& flags, uint16_t bits) { flags = static_cast<uint16_t>(flags | bits); }
void Clear(uint16_t& flags, uint16_t bits) { flags = static_cast<uint16_t>(flags & ~bits); }

// Removes one leading and one trailing double quote, each only when the text is longer than one
// character.
std::string Unquote(std::string text) {
  if (text.size() > 1 && text.front() == '"') text.erase(0, 1);
  if (text.size() > 1 && text.back() == '"') text.pop_back();
  return text;
}

// The whole text must be one number that fits a long: "12" gives 12, while "12X", an empty text or
// an overflowing number gives no value.
std::optional<long> Decimal(std::string_view text) {
  long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

// Only the third character counts, in either case: "+FM", "+fm" and "+FMX" all give JXM, and a
// bare "+F" gives the empty result.
std::string OptionParser::FamilyOfOption(const std::string& word) {
  if (word.size() <= 2) return {};
  switch (ToUpperAscii(word.substr(2, 1))[0]) {
    case 'B': return "JXB";
    case 'D': return "JXDSP";
    case 'G': return "JXG";
    case 'H': return "JXH";
    case 'M': return "JXM";
    case 'S': return "SQT";
    case 'U': return "UVQ";
    default: return {};
  }
}

// The letter's position in LETTERS is the value stored in the option set, so reordering such a
// string changes what its options mean. With "NSMCF6", "+DC" gives 3 and "+D6" gives 5; a bare
// "+D" gives DEFAULT_INDEX. An unknown letter records an error and yields 0 merely as a filler.
int OptionParser::OptionLetterIndex(const std::string& word, const std::string& letters, int default_index) {
  if (word.size() <= 2) return default_index;
  size_t at = letters.find(word[2]);
  if (at == std::string::npos) {
    Fatal("Invalid option: " + given_);
    return 0;
  }
  return static_cast<int>(at);
}

// An extension can follow only after a letter: "+LSTXT" gives index 1 and extension "TXT", but
// "+LST" is read as letter S with extension "T". At most three characters are taken, and without
// any the earlier extension stays.
int OptionParser::OptionLetterAndExtension(const std::string& word, const std::string& letters,
                                           int default_index, std::string& extension) {
  int index = OptionLetterIndex(word, letters, default_index);
  if (word.size() > 3) extension = word.substr(3, 3);
  return index;
}

// Line ends are among the dropped characters, so "+A" and "+J" on two lines with no blank between
// them become the single word "+A+J". An unclosed quote keeps blanks in the word up to the end of
// the text.
std::vector<std::string> OptionParser::SplitOptionFileWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == ' ' && !quoted) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else if (c == '"') {
      quoted = !quoted;
      word.push_back(ch);
    } else if ((c >= 33 && c <= 126) || c == ' ') {
      word.push_back(ch);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// Words go straight to ParseOption, which gives '@' no special meaning, so an option file cannot
// pull in another one.
void OptionParser::ReadOptionFile(const std::string& file_name, const std::string& relative_base) {
  std::string why;
  std::optional<std::string> text = ReadNamedFile(file_name, bounds::kSettings, &why);
  if (!text) {
    struct stat st {};
    // A name that reaches nothing keeps its message; anything else says why it is not read.
    if (::lstat(file_name.c_str(), &st) != 0) Fatal("File not found: " + file_name);
    else Fatal("Cannot read " + file_name + ": " + why);
    return;
  }
  relative_base_ = relative_base;
  for (const std::string& word : SplitOptionFileWords(*text)) ParseOption(word);
  // Without this reset, include folders given later on the command line would also be resolved
  // against this file's base.
  relative_base_.clear();
}

void OptionParser::ParseCommandLine(const std::string& base_dir, const std::vector<std::string>& args) {
  // Earlier results and errors are discarded, so the same parser can be run again from the
  // defaults.
  options_ = OptionSet{};
  std::error_code ec;
  std::string ini = WithTrailingSlash(base_dir) + "tavc.ini";
  if (std::optional<fs::path> found = FindCaseInsensitive(WithTrailingSlash(base_dir), "tavc.ini"))
    ini = found->string();
  // Anything at the name, a link to nothing too, is read or said why not.
  if (std::filesystem::exists(std::filesystem::symlink_status(ini, ec))) ReadOptionFile(ini, WithTrailingSlash(ToSlash(base_dir)));
  for (const std::string& arg : args) {
    if (!arg.empty() && arg.front() == '@')
      ReadOptionFile(arg.substr(1));
    else
      ParseOption(arg);
  }
}

namespace {

// "/" also introduces an option, as "+" does; a word with a second "/" (or one that names an
// existing file) is an absolute path, such as the source file's.
bool IsAbsolutePath(const std::string& word) {
  std::error_code ec;
  // The search starts after the first character, so the leading '/' does not count: "/home/a.c" is
  // a path, while "/A" is an option unless something of that name exists.
  return word.find('/', 1) != std::string::npos || std::filesystem::exists(word, ec);
}

}  // namespace

void OptionParser::ParseOption(const std::string& word) {
  // Options act upper-cased, but a message quotes the word as it was given.
  given_ = word;
  // Plain words keep their case because file names and folders may depend on it. A lone "-", "+"
  // or "/" is too short for an option and is treated as a plain word.
  if (word.size() >= 2 && word.front() == '-')
    ParseMinus(ToUpperAscii(word));
  else if (word.size() >= 2 && (word.front() == '+' || (word.front() == '/' && !IsAbsolutePath(word))))
    ParsePlus(ToUpperAscii(word));
  else
    ParsePlain(word);
}

void OptionParser::ParseMinus(const std::string& word) {
  OptionSet& o = options_;
  switch (word[1]) {
    case '?':
      o.show_help = true;
      o.show_device_list = true;
      break;
    case 'A': Clear(o.option_bits, 0x02); break;
    case 'D': o.debug_format = 0; break;
    case 'E':
      if (word.size() > 2 && word[2] == 'W')
        Clear(o.error_format, 0x4000);
      else
        Clear(o.error_format, 0x8000);
      break;
    // J and M work the other way round from A, T and Z: the "-" form sets the bit and the "+" form
    // clears it.
    case 'J': Set(o.option_bits, 0x10); break;
    // 255 lies outside the indexes 0 to 3 that "+L" can store, so the two forms never give the
    // same value.
    case 'L': o.list_format = 255; break;
    case 'M': Set(o.option_bits, 0x20); break;
    case 'O': o.hex_format = 255; break;
    // Drops bits 0x40 and 0x80 together with the seconds in the high byte; 0x0520 becomes 0x0020.
    case 'P': o.hold_flags &= 0x3F; break;
    case 'T': Clear(o.option_bits, 0x01); break;
    case 'Z': Clear(o.option_bits, 0x08); break;
    case 'H': o.asked_for_usage = true; break;
    case '-':
      if (word == "--HELP")
        o.asked_for_usage = true;
      else
        Fatal("Invalid option: " + given_);
      break;
    // As with "+": only the debugger build's word is an option.
    case 'I':
      if (word != "-ICD") Fatal("Unknown option: " + given_);
      break;
    // Letters of "+" options that have no "-" form: nothing to undo.
    case '#':
    case 'F':
    case 'G':
    case 'Q':
    case 'S':
    case 'V':
    case 'X':
    case 'Y': break;
    // A letter no option has is a mistyped option, which must not pass unnoticed.
    default: Fatal("Invalid option: " + given_); break;
  }
}

void OptionParser::ParsePlus(const std::string& word) {
  OptionSet& o = options_;
  switch (word[1]) {
    case '#':
    // The word is already upper-cased, so "+Gdebug=1" stores "DEBUG=1", whereas the "#debug=1"
    // form in ParsePlain keeps its case.
    case 'G': o.defines += word.substr(2) + "\t"; break;
    case '?':
      o.show_help = true;
      o.show_device_list = true;
      break;
    case 'A': Set(o.option_bits, 0x02); break;
    case 'D': o.debug_format = static_cast<uint16_t>(OptionLetterIndex(word, "NSMCF6", 3)); break;
    // "+EW" adds one bit, but the other forms assign the whole value, so order matters: "+ES +EW"
    // ends as 0x4000, "+EW +ES" as 0.
    case 'E':
      if (word == "+EA")
        o.error_format = 0xC000;
      else if (word.size() > 2 && word[2] == 'W')
        Set(o.error_format, 0x4000);
      else
        o.error_format = static_cast<uint16_t>(OptionLetterIndex(word, "SO", 1));
      break;
    case 'F':
      // A letter no compiler has is a mistyped option, not a compiler that is missing.
      if (FamilyOfOption(word).empty()) {
        Fatal("Invalid option: " + given_);
        break;
      }
      o.family = FamilyOfOption(word);
      o.family_option = word;
      break;
    case 'I':
      if (word == "+ICD")
        Set(o.option_bits, 0x40);
      else
        Fatal("Unknown option: " + given_);
      break;
    case 'J': Clear(o.option_bits, 0x10); break;
    case 'L': o.list_format = static_cast<uint16_t>(OptionLetterAndExtension(word, "NSOY", 0, o.list_ext)); break;
    case 'M': Clear(o.option_bits, 0x20); break;
    case 'O': o.hex_format = static_cast<uint16_t>(OptionLetterAndExtension(word, "8WB", 0, o.hex_ext)); break;
    case 'P': {
      std::string rest = word.substr(2);
      if (rest.empty()) {
        Set(o.hold_flags, 0xC0);
      } else if (rest == "N") {
        Set(o.hold_flags, 0x80);
      } else if (rest == "E") {
        Set(o.hold_flags, 0x40);
      } else if (rest.size() == 1 && !(rest[0] >= '0' && rest[0] <= '9')) {
        Fatal("Invalid pause setting.");
      } else if (std::optional<long> seconds = Decimal(rest)) {
        // Kept to 16 bits, as the word the driver takes.
        o.hold_flags = static_cast<uint16_t>(((o.hold_flags | 0x20u) & 0xFFu) + (static_cast<uint32_t>(*seconds) << 8));
      } else {
        Fatal("Invalid pause number");
      }
      break;
    }
    case 'Q': o.show_device_list = true; break;
    case 'S':
      if (word.size() > 2 && word[2] == 'T')
        Set(o.option_bits, 0x80);
      else
        o.installation_mode = true;
      break;
    case 'T': Set(o.option_bits, 0x01); break;
    case 'V': o.show_versions = true; break;
    case 'X': o.open_in_editor = true; break;
    case 'Y':
      if (word.size() > 2 && word[2] == '=') {
        // At most two digits are read, so "+Y=123" sets 12; "+Y=" leaves an empty text, which is
        // reported.
        std::string digits = word.substr(3, 2);
        if (std::optional<long> level = Decimal(digits))
          o.opt_level = static_cast<uint16_t>(*level);
        else
          Fatal("'" + digits + "' is not a valid integer value");
      } else if (word.size() == 3) {
        // Characters past '9' continue the count: "+Y7" gives 7 and "+YA" gives 17. A bare "+Y"
        // leaves the level alone.
        o.opt_level = static_cast<uint16_t>(static_cast<unsigned char>(word[2]) - 48);
      } else if (word.size() > 3) {
        // +Y takes one character; a longer level is written +Y=NN.
        Fatal("Invalid option: " + given_);
      }
      break;
    case 'Z': Set(o.option_bits, 0x08); break;
    default: Fatal("Invalid option: " + given_); break;
  }
}

void OptionParser::ParsePlain(const std::string& word) {
  OptionSet& o = options_;
  // This test must precede the one for '=', or "#NAME=1" would be rejected as an invalid option.
  if (!word.empty() && word.front() == '#') {
    o.defines += word.substr(1) + "\t";
  } else if (word.size() >= 2 && (word[0] == 'I' || word[0] == 'i') && word[1] == '=') {
    // "I=" replaces the whole list, "I+=" below appends to it. Quotes are stripped here because
    // the option file splitter leaves them in the word.
    o.include_path = ResolvedInstallPathList(Unquote(word.substr(2)), relative_base_);
  } else if (word.size() >= 3 && (word[0] == 'I' || word[0] == 'i') && word[1] == '+' && word[2] == '=') {
    std::string more = ResolvedInstallPathList(Unquote(word.substr(3)), relative_base_);
    o.include_path = o.include_path.empty() ? more : o.include_path + ";" + more;
  } else if (word.find('=') != std::string::npos) {
    Fatal("Invalid option: " + given_);
  } else if (o.source_file == "NONAME.C") {
    // The default name doubles as the mark for "none given yet". A source file named in tavc.ini
    // therefore takes the place, and another on the command line is a duplicate.
    o.source_file = word;
  } else {
    Fatal("Duplicate filename on command line. \"" + o.source_file + "\" and \"" + word + "\"");
  }
}

}  // namespace jx::tavc
