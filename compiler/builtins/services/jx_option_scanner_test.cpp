// The #USE option scanner: words, numbers and times, and the errors with their details.
#include "compiler/builtins/services/jx_option_scanner.h"

#include <gtest/gtest.h>

#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {
namespace {

// One row of a table-driven test. When error is set, value and rest are not looked at, so those
// rows hold 0 and nullptr there.
struct Case {
  const char* text;
  uint32_t value;       // when no error
  const char* error;    // the detail of Ecerror 87, or nullptr
  const char* rest;     // the text left
};

// Expected values are in 100-ns units: "0x10ms" is 16 ms, 16 * 10000 = 160000, and "250NS" is 250
// / 100 = 2 after truncation. "500S" would be 5000000000 units, above the 32-bit limit of
// 4294967295.
const Case kTimes[] = {
    {"5US)", 50, nullptr, ""},
    {"250NS,X", 2, nullptr, "X"},
    {"10MS,", 100000, nullptr, ""},
    {"10,", 100000, nullptr, ""},
    {"10)", 100000, nullptr, ""},
    {"10000us", 100000, nullptr, ""},
    {"2s)", 20000000, nullptr, ""},
    {"0x10ms", 160000, nullptr, ""},
    {"$10MS", 160000, nullptr, ""},
    {"77", 77, nullptr, ""},  // the text ran out: 100-ns units as they stand
    {"3MX", 0, "Expect S,MS,US or NS", nullptr},
    {"3M", 0, "Expect S,MS,US or NS", nullptr},
    {",", 0, "Expecting Number", nullptr},
    {"-1MS", 0, "Not a number: -1", nullptr},
    {"1.5MS", 0, "Not a number: 1.5", nullptr},
    {"500S", 0, "Time out of range: 500", nullptr},
};

TEST(OptionScanner, Times) {
  for (const Case& c : kTimes) {
    std::string text = c.text;
    if (c.error) {
      try {
        ParseOptionTime(text);
        // Reached when the parser returned instead of throwing. The failure is not fatal, so the
        // remaining rows still run, and the row's text in the message tells which one failed.
        ADD_FAILURE() << c.text << ": no error";
      } catch (const jx::fe::Ecerror& e) {
        EXPECT_EQ(e.Code(), 87) << c.text;
        EXPECT_STREQ(e.what(), c.error) << c.text;
      }
      continue;
    }
    EXPECT_EQ(ParseOptionTime(text), c.value) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
}

// The delimiters are "," and ")". "31766,31767)" shows that one call takes one number and leaves
// the next in place. "B0" fails because hexadecimal needs a prefix, and "0x" is reported as "0X"
// because the message quotes the upper-cased word. The pair around 4294967295 marks the 32-bit
// limit.
const Case kNumbers[] = {
    {"0x1F,", 31, nullptr, ""},
    {"0X1f)", 31, nullptr, ""},
    {"$FF", 255, nullptr, ""},
    {"31766,31767)", 31766, nullptr, "31767)"},
    {"4294967295", 4294967295u, nullptr, ""},
    {"4294967296", 0, "Not a number: 4294967296", nullptr},
    {"-1", 0, "Not a number: -1", nullptr},
    {"B0,", 0, "Not a number: B0", nullptr},
    {"0x", 0, "Not a number: 0X", nullptr},
    {")", 0, "Expecting Number", nullptr},
    {"", 0, "Expecting Number", nullptr},
};

TEST(OptionScanner, Numbers) {
  for (const Case& c : kNumbers) {
    std::string text = c.text;
    if (c.error) {
      try {
        ParseOptionNumber(text, ",)");
        ADD_FAILURE() << c.text << ": no error";
      } catch (const jx::fe::Ecerror& e) {
        EXPECT_EQ(e.Code(), 87) << c.text;
        EXPECT_STREQ(e.what(), c.error) << c.text;
      }
      continue;
    }
    EXPECT_EQ(ParseOptionNumber(text, ",)"), c.value) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
}

TEST(OptionScanner, WordsAndTheEndOfADirective) {
  std::string text = "rs232(baud=9600)";
  // A character that neither call below uses as a delimiter, so an untouched variable can be told
  // from a written one.
  char delimiter = '?';
  std::string word;
  NextOptionWord(text, "(", delimiter, word);
  EXPECT_EQ(word, "RS232");
  EXPECT_EQ(delimiter, '(');
  EXPECT_EQ(text, "baud=9600)");
  // Set back to the marker, since the first call left "(" here.
  delimiter = '?';
  std::string tail = "abc";
  NextOptionWord(tail, ",", delimiter, word);
  EXPECT_EQ(word, "ABC");
  EXPECT_EQ(delimiter, '?');  // the text ran out: the delimiter stays
  EXPECT_TRUE(tail.empty());

  std::string blanks = " \t ";
  CheckEndOfDirective(blanks);
  EXPECT_TRUE(blanks.empty());
  // The two leading blanks are dropped before the rest is quoted, so the detail is "x)" without
  // them.
  std::string extra = "  x)";
  try {
    CheckEndOfDirective(extra);
    ADD_FAILURE() << "no error";
  } catch (const jx::fe::Ecerror& e) {
    EXPECT_EQ(e.Code(), 91);
    EXPECT_STREQ(e.what(), "\"x)\"");
  }
}

}  // namespace
}  // namespace jx::builtins
