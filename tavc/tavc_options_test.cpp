/*
 * Checks how command-line words and option files become the fields of an OptionSet. Words pass
 * through Parse, which runs a fresh parser over a fresh set, so no test sees another's options.
 * The parser first applies the option file found in the install base, then the words from left to
 * right, so a later word overrides an earlier one. Bad words do not stop it: they add a message to
 * errors, which is why tests of valid words also expect that list to be empty.
 */
#include "tavc/tavc_options.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/testsupport/jx_golden.h"

namespace jx::tavc {
namespace {

// The default base is a folder that should not exist, so no install option file can change the
// results. A base given by a test must end in a slash, as this one does. The parser holds on to
// the set it is given and fills it in place, so the set is read only after ParseCommandLine
// returns.
OptionSet Parse(const std::vector<std::string>& args, const std::string& base = "/nonexistent/") {
  OptionSet options;
  OptionParser(options).ParseCommandLine(base, args);
  return options;
}

TEST(TavcOptions, DefaultsWithOnlyAFile) {
  OptionSet o = Parse({"file.c"});
  EXPECT_EQ(o.source_file, "file.c");
  EXPECT_EQ(o.family, "JXM");
  EXPECT_EQ(o.debug_format, 3);
  EXPECT_EQ(o.error_format, 1);
  EXPECT_EQ(o.hex_format, 0);
  EXPECT_EQ(o.list_format, 0);
  EXPECT_EQ(o.opt_level, 9);
  EXPECT_EQ(o.hex_ext, "HEX");
  EXPECT_EQ(o.list_ext, "LST");
  EXPECT_EQ(o.option_bits, 0);
  EXPECT_EQ(o.hold_flags, 0);
  EXPECT_TRUE(o.errors.empty());
}

struct WordCase {
  std::vector<std::string> words;
  // A pointer to member lets one table check different fields; it accepts only the uint16_t ones,
  // so the text fields have tests of their own.
  uint16_t OptionSet::*field;
  uint16_t expected;
};

class NumericWords : public ::testing::TestWithParam<WordCase> {};

TEST_P(NumericWords, SetTheirField) {
  const WordCase& c = GetParam();
  OptionSet o = Parse(c.words);
  EXPECT_EQ(o.*c.field, c.expected);
  // errors.front() is evaluated only when the check fails, that is, when the list has an element;
  // on an empty list it would be undefined.
  EXPECT_TRUE(o.errors.empty()) << o.errors.front();
}

// Rows with several words show what a later word keeps or clears. +EA gives 0xC000 and -EW then
// clears 0x4000, leaving 0x8000. -J and -M set bits while their plus forms clear them, the reverse
// of +A and +T. The pause number goes into the high byte of hold_flags modulo 256, beside the bit
// 0x20: 257 becomes 1, hence 0x0120, and the long run of threes ends in the byte 0x55. +PE adds
// 0x40, and -P drops it and the number again.
INSTANTIATE_TEST_SUITE_P(
    Table, NumericWords,
    ::testing::Values(WordCase{{"+T+A"}, &OptionSet::option_bits, 0x01},
                      WordCase{{"+A", "+T", "+Z", "+ICD", "+ST"}, &OptionSet::option_bits, 0xCB},
                      WordCase{{"+icd"}, &OptionSet::option_bits, 0x40},
                      WordCase{{"+A", "+T", "-A", "-T"}, &OptionSet::option_bits, 0},
                      WordCase{{"-J", "-M"}, &OptionSet::option_bits, 0x30},
                      WordCase{{"-J", "-M", "+J", "+M"}, &OptionSet::option_bits, 0},
                      WordCase{{"+DN"}, &OptionSet::debug_format, 0},
                      WordCase{{"+DS"}, &OptionSet::debug_format, 1},
                      WordCase{{"+DF"}, &OptionSet::debug_format, 4},
                      WordCase{{"+d6"}, &OptionSet::debug_format, 5},
                      WordCase{{"+DN", "+D"}, &OptionSet::debug_format, 3},
                      WordCase{{"-D"}, &OptionSet::debug_format, 0},
                      WordCase{{"+EA"}, &OptionSet::error_format, 0xC000},
                      WordCase{{"+EA", "-EW"}, &OptionSet::error_format, 0x8000},
                      WordCase{{"+EA", "-E"}, &OptionSet::error_format, 0x4000},
                      WordCase{{"+ES", "+EW"}, &OptionSet::error_format, 0x4000},
                      WordCase{{"+EA", "+EO"}, &OptionSet::error_format, 1},
                      WordCase{{"+LSlis"}, &OptionSet::list_format, 1},
                      WordCase{{"-L"}, &OptionSet::list_format, 255},
                      WordCase{{"+OW"}, &OptionSet::hex_format, 1},
                      WordCase{{"-O"}, &OptionSet::hex_format, 255},
                      WordCase{{"+P3"}, &OptionSet::hold_flags, 0x0320},
                      WordCase{{"+P3", "+PE"}, &OptionSet::hold_flags, 0x0360},
                      WordCase{{"+P5"}, &OptionSet::hold_flags, 0x0520},
                      WordCase{{"+P257"}, &OptionSet::hold_flags, 0x0120},
                      WordCase{{"+P3333333333333333333"}, &OptionSet::hold_flags, 0x5520},
                      WordCase{{"+P"}, &OptionSet::hold_flags, 0x00C0},
                      WordCase{{"+PN"}, &OptionSet::hold_flags, 0x0080},
                      WordCase{{"+P3", "+PE", "-P"}, &OptionSet::hold_flags, 0x0020},
                      WordCase{{"+Y5"}, &OptionSet::opt_level, 5},
                      WordCase{{"+Y=12"}, &OptionSet::opt_level, 12},
                      WordCase{{"+Y"}, &OptionSet::opt_level, 9}));

TEST(TavcOptions, TextOptions) {
  OptionSet o = Parse({"+LSlis", "+OBbinx", "+FH", "+gx=1", "#x=1", "I=\"/a b/inc\"", "i+=/more", "-X", "-V"});
  EXPECT_EQ(o.list_ext, "LIS");
  // The extension is cut to three characters and put in upper case, so binx becomes BIN.
  EXPECT_EQ(o.hex_ext, "BIN");
  EXPECT_EQ(o.hex_format, 2);
  EXPECT_EQ(o.family, "JXH");
  // +g puts the macro name in upper case while # keeps it as typed. Each definition ends with a
  // tab, the last one too.
  EXPECT_EQ(o.defines, "X=1\tx=1\t");
  // I= sets the path and i+= appends after a semicolon. The quotes protect the blank and are not
  // stored.
  EXPECT_EQ(o.include_path, "/a b/inc;/more");
  EXPECT_TRUE(o.errors.empty());
  EXPECT_EQ(Parse({"+FQ"}).errors, std::vector<std::string>{"Invalid option: +FQ"});
  EXPECT_EQ(Parse({"+F"}).errors, std::vector<std::string>{"Invalid option: +F"});
}

TEST(TavcOptions, ModeWords) {
  EXPECT_TRUE(Parse({"+SETUP"}).installation_mode);
  EXPECT_TRUE(Parse({"+S"}).installation_mode);
  // +ST shares its first letters with +SETUP but is an ordinary option bit, so it must not be
  // taken for the installation word.
  OptionSet st = Parse({"+ST"});
  EXPECT_FALSE(st.installation_mode);
  EXPECT_EQ(st.option_bits, 0x80);
  EXPECT_TRUE(Parse({"+V"}).show_versions);
  EXPECT_TRUE(Parse({"/X"}).open_in_editor);
  // An absolute path is the source file, not an option.
  OptionSet path = Parse({"/FH", "/tmp/work/prog.c"});
  EXPECT_TRUE(path.errors.empty());
  EXPECT_EQ(path.family, "JXH");
  EXPECT_EQ(path.source_file, "/tmp/work/prog.c");
  OptionSet help = Parse({"+?"});
  EXPECT_TRUE(help.show_help);
  EXPECT_TRUE(help.show_device_list);
  EXPECT_TRUE(Parse({"+Q"}).show_device_list);
  for (const char* word : {"-h", "-H", "--help", "--HELP"}) {
    OptionSet usage = Parse({word});
    EXPECT_TRUE(usage.asked_for_usage) << word;
    EXPECT_FALSE(usage.show_device_list) << word;
    EXPECT_TRUE(usage.errors.empty()) << word;
  }
  // family_option holds the last family word as it was typed, and stays empty when the family is
  // merely the default.
  EXPECT_EQ(Parse({"x.c"}).family_option, "");
  EXPECT_EQ(Parse({"+fh", "+FB"}).family_option, "+FB");
  // A letter no compiler has is refused, and the family chosen before stays.
  OptionSet unknown = Parse({"+fh", "+fx", "/F"});
  EXPECT_EQ(unknown.errors, (std::vector<std::string>{"Invalid option: +fx", "Invalid option: /F"}));
  EXPECT_EQ(unknown.family, "JXH");
}

TEST(TavcOptions, MinusWordsOfNoOptionAreInvalid) {
  // The "-" forms of "+" letters that have nothing to undo are ignored; letters no option has
  // are mistyped options.
  OptionSet ignored = Parse({"-X", "-V", "-Q", "-S", "-F", "-G", "-icd", "-Y", "-#"});
  EXPECT_TRUE(ignored.errors.empty()) << ignored.errors.front();
  // Words beginning with -I that match no known form are reported as unknown, the other mistyped
  // ones as invalid.
  OptionSet o = Parse({"-bogus", "--x", "--", "-K", "-1", "-I/usr/include"});
  EXPECT_EQ(o.errors, (std::vector<std::string>{"Invalid option: -bogus", "Invalid option: --x", "Invalid option: --",
                                                "Invalid option: -K", "Invalid option: -1",
                                                "Unknown option: -I/usr/include"}));
}

TEST(TavcOptions, FatalErrorsAreCollectedAndParsingGoesOn) {
  OptionSet o = Parse({"+K", "+ICE", "a.c", "b.c", "x=1", "+PX", "+P1x", "+DZ", "+Y=ab", "+T"});
  // The messages keep the order of the words. x=1 is refused rather than taken as a file name, and
  // the value in the +Y=ab message appears in upper case. The final +T must still take effect
  // after all these errors.
  EXPECT_EQ(o.errors, (std::vector<std::string>{"Invalid option: +K", "Unknown option: +ICE",
                                                "Duplicate filename on command line. \"a.c\" and \"b.c\"",
                                                "Invalid option: x=1", "Invalid pause setting.",
                                                "Invalid pause number", "Invalid option: +DZ",
                                                "'AB' is not a valid integer value"}));
  EXPECT_EQ(o.option_bits, 0x01);
  // +Y takes one character: a two-digit level without "=" is a mistyped option, not level 1.
  OptionSet y = Parse({"+Y15"});
  EXPECT_EQ(y.errors, (std::vector<std::string>{"Invalid option: +Y15"}));
  EXPECT_EQ(y.opt_level, 9);
  // NONAME.C given explicitly can be followed by another name.
  OptionSet n = Parse({"NONAME.C", "real.c"});
  EXPECT_TRUE(n.errors.empty());
  EXPECT_EQ(n.source_file, "real.c");
}

TEST(TavcOptions, OptionFilesJoinLinesWithoutABlank) {
  std::string dir = test::MakeTempDir("tavc");
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // Parse reads it.
  std::ofstream(dir + "/opts") << "+FH +T\r\n+A I=\"/with blank/inc\"";
  OptionSet o = Parse({"@" + dir + "/opts"});
  EXPECT_EQ(o.family, "JXH");
  EXPECT_EQ(o.option_bits, 0x01);  // "+T+A" is one word
  EXPECT_EQ(o.include_path, "/with blank/inc");
  // Only blanks outside quotes separate words, and a run of them counts once. Line ends and tabs
  // vanish without separating, so the quoted part and c become one word, its quotes still in
  // place.
  EXPECT_EQ(OptionParser::SplitOptionFileWords("+FH +T\r\n+A  \"a b\"\tc"),
            (std::vector<std::string>{"+FH", "+T+A", "\"a b\"c"}));
  OptionSet missing = Parse({"@" + dir + "/none"});
  EXPECT_EQ(missing.errors, std::vector<std::string>{"File not found: " + dir + "/none"});
}

TEST(TavcOptions, InstallBaseOptionFileComesFirst) {
  std::string dir = test::MakeTempDir("tavc");
  std::ofstream(dir + "/TAVC.INI") << "+FB +T I=/base/inc";
  // -T undoes the +T of the install file because that file is applied first; the family and
  // include path, which no later word touches, remain.
  OptionSet o = Parse({"-T", "x.c"}, dir + "/");
  EXPECT_EQ(o.family, "JXB");
  EXPECT_EQ(o.option_bits, 0);
  EXPECT_EQ(o.include_path, "/base/inc");
}

// The include folders tavc.ini names without a leading '/' are folders of the install tree, so a
// moved or copied tree compiles with its own headers; those of the command line and of an
// @file are taken as they are given.
TEST(TavcOptions, RelativeFoldersOfTheInstallOptionFileAreTheInstallTrees) {
  std::string dir = test::MakeTempDir("tavc") + "/";
  std::ofstream(dir + "tavc.ini") << "I=\"devices/;/elsewhere/inc;;drivers/\" I+=extra/";
  // Each entry between semicolons is treated by itself: devices/ and drivers/ get the base in
  // front, the absolute folder is unchanged and the empty entry stays empty. I+= in the same file
  // follows the same rule.
  EXPECT_EQ(Parse({"x.c"}, dir).include_path, dir + "devices/;/elsewhere/inc;;" + dir + "drivers/;" + dir + "extra/");
  std::ofstream(dir + "more.opt") << "I+=mine/";
  // Lying in the install folder does not matter: more.opt is named with @, so its mine/ stays
  // relative.
  EXPECT_EQ(Parse({"x.c", "@" + dir + "more.opt", "I+=here/"}, dir).include_path,
            dir + "devices/;/elsewhere/inc;;" + dir + "drivers/;" + dir + "extra/;mine/;here/");
  // I= on the command line replaces the whole path from the install file instead of adding to it.
  EXPECT_EQ(Parse({"x.c", "I=inc"}, dir).include_path, "inc");
}

}  // namespace
}  // namespace jx::tavc
