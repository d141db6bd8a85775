/*
 * Checks the reading of a HEX file's comment lines, the burn-time value's path from its source to
 * field bytes, and the log of written IDs. Parsing and byte layout are tested on text in memory
 * through Read. Tests that move a source on work in a temporary folder, because the counter lives
 * in the HEX file or a value file. Those tests load, take the value, advance the source and
 * compare the file left on disk. The link tests end with a step that needs root and is skipped
 * otherwise, after their other checks have run.
 */
#include "common/hexcomment/jx_hex_comment_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"

namespace jx {
namespace {

// The stream is a temporary, so it is flushed and closed at the end of its statement and the file
// is complete before the path is returned. Binary mode keeps CR LF in TEXT as given, which the
// line-end comparison relies on.
std::string Write(const std::string& dir, const std::string& name, const std::string& text) {
  const std::string path = dir + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The HEX file need not exist, since only its folder is used: relative names in a directive
// resolve under /nowhere.
THexCommentInfo Read(const std::string& text, bool* ok = nullptr) {
  THexCommentInfo info;
  const bool loaded = info.LoadFromText(text, "/nowhere/prog.hex");
  if (ok) *ok = loaded;
  return info;
}

// Only a lower-case x splits off a prefix: "2x7" gives 7, while "X10" is taken whole and fails on
// the X. Empty text is 0, not an error. "ffffffff" is the largest value accepted; "100000000"
// needs a 33rd bit and gives -1.
TEST(ParseHexNumber, Table) {
  struct Case {
    const char* text;
    int64_t value;
  } cases[] = {{"x02", 2}, {"0x1F", 31}, {"  ff ", 255}, {"1,", -1}, {"G", -1}, {"", 0},
               {"X10", -1}, {"ffffffff", 0xFFFFFFFF}, {"100000000", -1}, {"2x7", 7}};
  for (const Case& c : cases) EXPECT_EQ(ParseHexNumber(c.text), c.value) << c.text;
}

TEST(HexComments, BlocksDescriptionHeaderAndTarget) {
  const THexCommentInfo info = Read(
      "; First line\n;second ; line\n  ;third\n;$\n;FIRMWARE_MAJOR = x02\n; TARGET_TYPES=3\n"
      ":020000040000FA\n;a note\n;LINKHEX other.hex\n;PIC16F877\n:00000001FF\n;PIC18F452\n");
  // Description lines are joined with CR, and a ';' inside a line is dropped while the blanks
  // around it stay, hence the two blanks after "second".
  EXPECT_EQ(info.GetDescription(), "First line\rsecond  line\rthird");
  EXPECT_EQ(info.HeaderValue("firmware_major"), "x02");
  EXPECT_EQ(info.HeaderValue("TARGET_TYPES"), "3");
  EXPECT_EQ(info.HeaderValue("MISSING"), "");
  EXPECT_EQ(info.GetTargetChip(), "PIC18F452");
  EXPECT_EQ(info.LinkHexFiles, std::vector<std::string>{"other.hex"});
  // Lines taken as a directive or a target name are not kept among the other comments.
  EXPECT_EQ(info.OtherComments, std::vector<std::string>{";a note"});
  EXPECT_EQ(info.DescriptionComments.size(), 3u);
}

TEST(HexComments, AnEmptyLineEndsTheDescriptionAndAHeaderFollows) {
  const THexCommentInfo info = Read(";Only this\n\n;KEY=VALUE\n:00000001FF\n");
  EXPECT_EQ(info.GetDescription(), "Only this");
  EXPECT_EQ(info.Header, std::vector<std::string>{"KEY=VALUE"});
  // A compiler output: no description, the part on the last line.
  const THexCommentInfo compiled = Read(":020000040000FA\r\n:00000001FF\r\n;PIC16F877A\r\n");
  EXPECT_EQ(compiled.GetDescription(), "");
  EXPECT_EQ(compiled.GetTargetChip(), "PIC16F877A");
}

TEST(BurnTime, DirectiveGrammar) {
  bool ok = false;
  THexCommentInfo info = Read(";BURNTIME 10,11 binary eeprom NEXT=\"41\" LOG=\"my log.txt\" PROMPT=\"Serial number?\"\n", &ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(info.BurnTimeValid);
  // The range is hexadecimal and includes both ends: "10,11" is a two-byte field at 0x10 and 0x11.
  EXPECT_EQ(info.FieldStart, 0x10u);
  EXPECT_EQ(info.FieldEnd, 0x11u);
  EXPECT_TRUE(info.Binary);
  EXPECT_TRUE(info.InEeprom);
  EXPECT_EQ(info.SourceKind, BurnSourceKind::kNext);
  EXPECT_EQ(info.SourceText, "41");
  EXPECT_EQ(info.PromptText, "Serial number?");
  EXPECT_EQ(info.LogFile, "/nowhere/my log.txt");
  // The source as the last token without quotes.
  info = Read(";BURNTIME 0,3 STRING NEXT=5", &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(info.SourceText, "5");
  EXPECT_FALSE(info.Binary);
  ASSERT_TRUE(info.GetBurnTimeValue());
  EXPECT_EQ(info.CurrentValue, "5");
}

TEST(BurnTime, MalformedDirectivesStopReadingAndClearTheFields) {
  // Each line breaks one rule. The sizes are hexadecimal too: "0,100" spans 0x101 = 257 bytes, one
  // more than kMaxFieldSize. A missing value file already fails the load, not just the later read
  // of the value.
  for (const char* line : {";BURNTIME 10 BINARY NEXT=1", ";BURNTIME 10,11 WORDS NEXT=1", ";BURNTIME 10,11 BINARY",
                           ";BURNTIME 10,11 BINARY COUNT=1", ";BURNTIME 10,11 BINARY NEXT=\"zz\"",
                           ";BURNTIME 10,11 BINARY NEXTFILE=missing.txt", ";BURNTIME 10,11 BINARY NEXT=1 PROMPT=\"\"",
                           // A reversed, unreadable or oversized range, or EEPROM beyond 16 bits.
                           ";BURNTIME 11,10 BINARY NEXT=1", ";BURNTIME -1,10 BINARY NEXT=1",
                           ";BURNTIME 0,100 STRING NEXT=1", ";BURNTIME 10000,10001 BINARY EEPROM NEXT=1"}) {
    bool ok = true;
    const THexCommentInfo info = Read(std::string(line) + "\n;PIC18F452\n", &ok);
    EXPECT_FALSE(ok) << line;
    EXPECT_FALSE(info.BurnTimeValid) << line;
    EXPECT_EQ(info.BurnTimeText, "") << line;
    // Reading stopped at the directive.
    EXPECT_EQ(info.GetTargetChip(), "") << line;
  }
}

TEST(BurnTime, ValueFitsAndFieldBytes) {
  THexCommentInfo info = Read(";BURNTIME 0,1 BINARY NEXT=1");
  // Two bytes hold at most 65535, so 70000 is refused.
  EXPECT_FALSE(info.BurnTimeValueFits("70000"));
  EXPECT_TRUE(info.BurnTimeValueFits("65535"));
  EXPECT_FALSE(info.BurnTimeValueFits("12a"));
  // Binary values go low byte first: 258 is 0x0102, so 0x02 precedes 0x01. Outside the PIC18 each
  // byte is followed by 0x34, which doubles the length.
  EXPECT_EQ(info.FieldBytes("258", false), (std::vector<uint8_t>{0x02, 0x34, 0x01, 0x34}));
  EXPECT_EQ(info.FieldBytes("258", true), (std::vector<uint8_t>{0x02, 0x01}));
  info = Read(";BURNTIME 0,5 BINARY NEXT=1");
  EXPECT_TRUE(info.BurnTimeValueFits("4000000000"));
  // 4000000000 is 0xEE6B2800; the field is wider than the number, so the high bytes are filled
  // with zero.
  EXPECT_EQ(info.FieldBytes("4000000000", true), (std::vector<uint8_t>{0x00, 0x28, 0x6B, 0xEE, 0, 0}));
  info = Read(";BURNTIME 0,3 STRING NEXT=1");
  EXPECT_TRUE(info.BurnTimeValueFits("1234"));
  EXPECT_FALSE(info.BurnTimeValueFits("12345"));
  // Padding of a short string depends on the target: plain bytes get '0' characters in front,
  // RETLW words get zero bytes behind.
  EXPECT_EQ(info.FieldBytes("12", true), (std::vector<uint8_t>{'0', '0', '1', '2'}));
  EXPECT_EQ(info.FieldBytes("12", false), (std::vector<uint8_t>{0x31, 0x34, 0x32, 0x34, 0x00, 0x34, 0x00, 0x34}));
  info = Read(";BURNTIME 0,3 STRING EEPROM NEXT=1");
  // EEPROM holds plain bytes on every core, so the non-PIC18 target gets no 0x34 here.
  EXPECT_EQ(info.FieldBytes("12", false), (std::vector<uint8_t>{'0', '0', '1', '2'}));
}

TEST(BurnTime, NextIsCountedUpInTheHexFileKeepingItsLineEnds) {
  const std::string dir = test::MakeTempDir("hexcomment");
  const std::string hex =
      Write(dir, "prog.hex", ";BURNTIME 0,1 BINARY NEXT=\"41\" LOG=burn.log\r\n:00000001FF\r\n;PIC16F877A\r\n");
  // Advancing replaces the file through a temporary one, so the mode has to be carried over; 0640
  // is set to make a lost mode show.
  chmod(hex.c_str(), 0640);
  THexCommentInfo info;
  ASSERT_TRUE(info.LoadFromFile(hex));
  ASSERT_TRUE(info.GetBurnTimeValue());
  EXPECT_EQ(info.CurrentValue, "41");
  info.AdvanceBurnTimeSource(std::nullopt);
  EXPECT_EQ(test::ReadText(hex), ";BURNTIME 0,1 BINARY NEXT=\"42\" LOG=burn.log\r\n:00000001FF\r\n;PIC16F877A\r\n");
  struct stat st {};
  ASSERT_EQ(stat(hex.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A value typed by the user counts on from there.
  ASSERT_TRUE(info.LoadFromFile(hex));
  info.AdvanceBurnTimeSource(std::string("100"));
  EXPECT_NE(test::ReadText(hex).find("NEXT=\"101\""), std::string::npos);
  // The log file sits beside the HEX file.
  EXPECT_EQ(info.LogFile, dir + "/burn.log");
}

TEST(BurnTime, NextFileAndListFile) {
  const std::string dir = test::MakeTempDir("hexcomment");
  Write(dir, "serial.txt", "  17 \nrest\n");
  Write(dir, "list.txt", "A100\n");
  const std::string hex = Write(dir, "prog.hex", ";BURNTIME 0,3 STRING NEXTFILE=serial.txt\n:00000001FF\n");
  THexCommentInfo info;
  ASSERT_TRUE(info.LoadFromFile(hex));
  ASSERT_TRUE(info.GetBurnTimeValue());
  EXPECT_EQ(info.CurrentValue, "17");
  info.AdvanceBurnTimeSource(std::nullopt);
  // Only the first line is rewritten: "  17 " is trimmed, counted to 18 and written without its
  // blanks, and the following line stays.
  EXPECT_EQ(test::ReadText(dir + "/serial.txt"), "18\nrest\n");

  const std::string listed = Write(dir, "list.hex", ";BURNTIME 0,3 STRING LISTFILE=\"list.txt\"\n:00000001FF\n");
  ASSERT_TRUE(info.LoadFromFile(listed));
  EXPECT_EQ(info.SourceKind, BurnSourceKind::kListFile);
  ASSERT_TRUE(info.GetBurnTimeValue());
  EXPECT_EQ(info.CurrentValue, "A100");
  info.AdvanceBurnTimeSource(std::nullopt);
  // A list entry is used up rather than counted, so it need not be a number; taking the last one
  // leaves an empty file.
  EXPECT_EQ(test::ReadText(dir + "/list.txt"), "");
  // The next download finds no value.
  ASSERT_TRUE(info.LoadFromFile(listed));
  EXPECT_FALSE(info.GetBurnTimeValue());
}

// A value file is read and moved on through the user's own link, as every save follows it;
// another user's link (which only root can make here) is refused.
TEST(BurnTime, AValueFileBehindALinkFollowsTheRuleOfEverySave) {
  const std::string dir = test::MakeTempDir("hexcomment");
  Write(dir, "real.txt", "5\n");
  ASSERT_EQ(symlink((dir + "/real.txt").c_str(), (dir + "/link.txt").c_str()), 0);
  THexCommentInfo info;
  ASSERT_TRUE(info.LoadFromFile(Write(dir, "prog.hex", ";BURNTIME 0,3 STRING NEXTFILE=link.txt\n")));
  ASSERT_TRUE(info.GetBurnTimeValue());
  EXPECT_EQ(info.CurrentValue, "5");
  info.AdvanceBurnTimeSource(std::nullopt);
  EXPECT_EQ(test::ReadText(dir + "/real.txt"), "6\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link.txt"));
  // lchown changes the owner of the link itself, not of the file it leads to.
  if (lchown((dir + "/link.txt").c_str(), 65534, 65534) != 0) GTEST_SKIP() << "only root can give a link to another user";
  // The source is checked while loading, so a refused link fails here, before a value is asked
  // for.
  EXPECT_FALSE(info.LoadFromFile(dir + "/prog.hex"));
}

TEST(BurnLog, AppendsOneLinePerIdAndFollowsOnlyTheUsersOwnLink) {
  const std::string dir = test::MakeTempDir("burnlog");
  TBurnLog log;
  log.SetFile(dir + "/burn.log");
  ASSERT_TRUE(log.Append("42", "/p/prog.hex"));
  ASSERT_TRUE(log.Append("43", "/p/prog.hex", "\tNOT PROGRAMMED"));
  const std::vector<std::string> lines = SplitLines(test::ReadText(dir + "/burn.log"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("\t/p/prog.hex\tID value: 42"), std::string::npos) << lines[0];
  // The time varies from run to run, so only the line's length is compared, against a sample with
  // a 19-character time.
  EXPECT_EQ(lines[0].size(), std::string("2024-01-01 10:00:00\t/p/prog.hex\tID value: 42").size());
  EXPECT_NE(lines[1].find("ID value: 43\tNOT PROGRAMMED"), std::string::npos);
  EXPECT_EQ(TBurnLog::Line("T", "7", "a.hex"), "T\ta.hex\tID value: 7");
  // The user's own link leads to the log; another user's is refused, naming it and its owner.
  ASSERT_EQ(symlink((dir + "/burn.log").c_str(), (dir + "/link.log").c_str()), 0);
  log.SetFile(dir + "/link.log");
  ASSERT_TRUE(log.Append("44", "x.hex"));
  EXPECT_EQ(SplitLines(test::ReadText(dir + "/burn.log")).size(), 3u);
  if (lchown((dir + "/link.log").c_str(), 65534, 65534) != 0) GTEST_SKIP() << "only root can give a link to another user";
  std::string why;
  EXPECT_FALSE(log.Append("45", "x.hex", "", &why));
  // The message names the owner of user ID 65534, so this expects the system to call that user
  // nobody.
  EXPECT_EQ(why, dir + "/link.log is a symbolic link of another user (nobody): it is not followed");
  EXPECT_EQ(SplitLines(test::ReadText(dir + "/burn.log")).size(), 3u);
}

// The RETLW words a 14-bit field holds decode as such by an independent disassembler.
TEST(BurnTime, FieldWordsOfA14BitPartAreRetlwInstructions) {
  if (!test::ToolOnPath("gpdasm")) JX_MISSING_TOOL() << "gputils missing";
  const THexCommentInfo info = Read(";BURNTIME 0,1 BINARY NEXT=1");
  const std::vector<uint8_t> bytes = info.FieldBytes("258", false);
  // A data record of four bytes at address 0. The length is the only header byte that isn't zero,
  // so the sum starts at 4.
  std::string record = ":04000000";
  unsigned sum = 4;
  char hex[8];
  for (uint8_t b : bytes) {
    std::snprintf(hex, sizeof hex, "%02X", b);
    record += hex;
    sum += b;
  }
  // The checksum brings the record's byte sum to zero modulo 256: 4 + 0x02 + 0x34 + 0x01 + 0x34 is
  // 0x6F, giving 0x91. The outer mask turns 0x100 into 00 when the sum's low byte is zero.
  std::snprintf(hex, sizeof hex, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  record += hex;
  const std::string dir = test::MakeTempDir("burnfield");
  const std::string file = Write(dir, "field.hex", record + "\n:00000001FF\n");
  const test::ToolRun run = test::RunTool({"gpdasm", "-p", "p16f877a", file}, dir + "/gpdasm.log");
  ASSERT_TRUE(run.ok) << run.output;
  // Words are stored low byte first, so the bytes 02 34 read back as 0x3402, a RETLW of 0x02.
  EXPECT_TRUE(std::regex_search(run.output, std::regex("0000: +3402 +retlw +0x02"))) << run.output;
  EXPECT_TRUE(std::regex_search(run.output, std::regex("0001: +3401 +retlw +0x01"))) << run.output;
}

}  // namespace
}  // namespace jx
