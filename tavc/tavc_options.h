// Tavc's option set: built-in defaults, then "tavc.ini" in the install base, then the command
// line (where "@file" names a further option file). Every word goes through one parser, so a
// later word overrides an earlier one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jx::tavc {

struct OptionSet {
  std::string source_file = "NONAME.C";
  std::string family = "JXM";
  std::string family_option;  // the "+F" word that chose the family; empty: the default
  uint16_t debug_format = 3;
  uint16_t error_format = 1;
  uint16_t hex_format = 0;
  uint16_t list_format = 0;
  uint16_t opt_level = 9;
  std::string hex_ext = "HEX";
  std::string list_ext = "LST";
  uint16_t option_bits = 0;
  uint16_t hold_flags = 0;
  std::string include_path;
  std::string defines;  // name=value items, each followed by a TAB
  bool installation_mode = false;
  bool show_versions = false;
  bool show_device_list = false;
  bool show_help = false;
  bool asked_for_usage = false;  // "-h" or "--help": the option summary, and no action
  bool open_in_editor = false;

  // Fatal option errors, in the order found; the program carries out no action when there is
  // one.
  std::vector<std::string> errors;
};

class OptionParser {
 public:
  explicit OptionParser(OptionSet& options) : options_(options) {}

  // Defaults, then BASE_DIR + "tavc.ini" when it exists, then ARGS in order. The include
  // folders that tavc.ini names relative are folders of the install tree (BASE_DIR), so a
  // moved or copied tree uses its own.
  void ParseCommandLine(const std::string& base_dir, const std::vector<std::string>& args);
  // Cuts an option file into words and parses each; relative include folders are taken in
  // RELATIVE_BASE when it is given (ending with '/').
  void ReadOptionFile(const std::string& file_name, const std::string& relative_base = {});
  // Applies one word.
  void ParseOption(const std::string& word);

  // Option-file words: a blank outside double quotes ends a word; quotes stay in it; characters
  // other than 33-126 (and blanks inside quotes) are dropped without ending the word.
  static std::vector<std::string> SplitOptionFileWords(const std::string& text);
  // The family (library name) of a "+F" word's letter; empty for an unknown letter (which the
  // parser reports as an invalid option).
  static std::string FamilyOfOption(const std::string& word);

 private:
  int OptionLetterIndex(const std::string& word, const std::string& letters, int default_index);
  int OptionLetterAndExtension(const std::string& word, const std::string& letters, int default_index,
                               std::string& extension);
  void Fatal(const std::string& text) { options_.errors.push_back(text); }
  void ParseMinus(const std::string& word);
  void ParsePlus(const std::string& word);
  void ParsePlain(const std::string& word);

  OptionSet& options_;
  std::string given_;          // the word being parsed, as it was given
  std::string relative_base_;  // where the option file being read has its relative folders
};

}  // namespace jx::tavc
