// The debug windows' logic without a display: watch suffixes and the watch list, the symbol-list
// split, the register description interpreter and the port lines (addresses checked against the
// gputils register headers), the Break Log's lines and breakpoint choice, the RTOS task block,
// and the snapshot's profiles, unique names and report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

#include "common/interrupts/gputils_header_reader.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "devicedb/jx_devdb.h"
#include "ide/debugger/jxw_dbg_breaklog.h"
#include "ide/debugger/jxw_dbg_sfr.h"
#include "ide/debugger/jxw_dbg_snapshot.h"
#include "ide/debugger/jxw_dbg_tasks.h"
#include "ide/debugger/jxw_dbg_watches.h"

namespace jx::ide {
namespace {

// --- Watches ---------------------------------------------------------------------------------------

TEST(WatchText, SuffixesGoBothWays) {
  struct Case {
    std::string text, expression;
    int format, places;
  };
  // The float rows cover the fallbacks: no digits or a letter give 0 places, and 12 is clamped to
  // 9. The last row has a comma inside the expression and an unknown suffix, so only ",q" may go.
  const Case cases[] = {
      {"flags", "flags", kWatchDecimal, 4},  {"flags,h", "flags", kWatchHex, 4},
      {"x,b", "x", kWatchBinary, 4},         {"c,c", "c", kWatchCharacter, 4},
      {"s,s", "s", kWatchString, 4},         {"f,.2", "f", kWatchFloat, 2},
      {"f,.", "f", kWatchFloat, 0},          {"f,.x", "f", kWatchFloat, 0},
      {"f,.12", "f", kWatchFloat, 9},        {"a[1,2],q", "a[1,2]", kWatchDecimal, 4},
  };
  for (const Case& c : cases) {
    const WatchText w = ParseWatchText(c.text);
    EXPECT_EQ(w.expression, c.expression) << c.text;
    EXPECT_EQ(w.format, c.format) << c.text;
    // Places mean something for the float format alone; the 4 in the other rows is just the
    // default.
    if (c.format == kWatchFloat) { EXPECT_EQ(w.places, c.places) << c.text; }
  }
  EXPECT_EQ(WatchFormatSuffix(kWatchDecimal, 4), "");
  EXPECT_EQ(WatchFormatSuffix(kWatchHex, 4), ",h");
  EXPECT_EQ(WatchFormatSuffix(kWatchFloat, 2), ",.2");
  // A text ending in an unknown suffix comes back from the dialog without it.
  const WatchText unknown = ParseWatchText("flags,z");
  EXPECT_EQ(unknown.expression + WatchFormatSuffix(unknown.format, unknown.places), "flags");
}

TEST(WatchList, TheEmptyLastRowNumbersNewWatchesAndCannotBeDeleted) {
  WatchList list;
  EXPECT_EQ(list.ElementCount(), 1);
  EXPECT_EQ(list.RowLimit(), 2);
  list.DeleteElement(0);
  EXPECT_EQ(list.ElementCount(), 1);
  // Row 0 is the empty row here. The edit numbers it 1, appends a new empty row and raises the row
  // limit from 2 to 3.
  list.EndEdit(0, 1, "counter");
  ASSERT_EQ(list.ElementCount(), 2);
  EXPECT_EQ(list.Element(0).Count, "1");
  EXPECT_EQ(list.Element(1).Expression, "");
  EXPECT_EQ(list.RowLimit(), 3);
  list.AddWatchExpression("total,h");
  EXPECT_EQ(list.Element(1).Count, "2");
  list.EvaluateAll([](const std::string& e) { return "<" + e + ">"; });
  EXPECT_EQ(list.Element(1).Value, "<total,h>");
  EXPECT_EQ(list.Element(2).Value, "");
  // After the first deletion the second watch has moved to index 0, so the same call removes both.
  // The row limit goes 4, 3, 2.
  list.DeleteElement(0);
  list.DeleteElement(0);
  EXPECT_EQ(list.ElementCount(), 1);
  EXPECT_EQ(list.RowLimit(), 2);
  // Numbers are not given again after a deletion.
  list.AddWatchExpression("a");
  list.AddWatchExpression("b");
  list.DeleteElement(0);
  list.AddWatchExpression("c");
  EXPECT_EQ(list.Element(1).Count, "2");
}

TEST(WatchList, SettingsSkipEmptiedWatchesAndLoadingReplaces) {
  const std::string dir = test::MakeTempDir("watchsettings");
  IniFile ini(dir + "/p.pjt");
  WatchList list;
  for (const char* e : {"a", "b", "c"}) list.AddWatchExpression(e);
  // Emptying the middle watch leaves a row without an expression; saving must close the gap, so
  // "c" is stored as e2.
  list.SetExpression(1, "");
  ASSERT_TRUE(list.SaveSettings(ini, 90));
  EXPECT_EQ(ini.ReadInteger("debugwatch", "count", 0), 2);
  EXPECT_EQ(ini.ReadString("debugwatch", "e1", ""), "a");
  EXPECT_EQ(ini.ReadString("debugwatch", "e2", ""), "c");
  EXPECT_EQ(ini.ReadInteger("jxwdebug", "watchcol0", 0), 90);
  // Loaded twice over a list of its own, it holds the stored watches once.
  WatchList loaded;
  loaded.AddWatchExpression("x");
  int width = 0;
  // Each pass opens the file again and loads into the same list. Both "x" and the first pass's
  // watches must be gone after the second, leaving two watches and the empty row.
  for (int pass = 0; pass < 2; ++pass) loaded.LoadSettings(IniFile(dir + "/p.pjt"), width);
  EXPECT_EQ(width, 90);
  ASSERT_EQ(loaded.ElementCount(), 3);
  EXPECT_EQ(loaded.Element(0).Expression, "a");
  EXPECT_EQ(loaded.Element(1).Count, "2");
  EXPECT_EQ(loaded.Element(1).Expression, "c");
  EXPECT_EQ(loaded.Element(2).Expression, "");
}

TEST(SymbolText, LinesAreItemsAndNothingPastTheZeroIsRead) {
  char buffer[64] = {};
  // The literal has a zero in its middle, so memcpy with a fixed length is needed; strcpy would
  // stop there. 14 + 13 characters, the zero, 10 of stale text and the closing zero make 39.
  std::memcpy(buffer, "counter int8\r\ntotal int16\r\n\0stale text", 39);
  const std::vector<std::string> items = SplitSymbolText(buffer, sizeof buffer);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], "counter int8");
  EXPECT_EQ(FirstWord(items[1]), "total");
  EXPECT_EQ(SecondWord("#define LIMIT 10"), "LIMIT");
  EXPECT_EQ(SecondWord("alone"), "");
}

// --- Register description -----------------------------------------------------------------------------

std::vector<std::string> Report(std::vector<std::string> lines, const std::vector<std::string>& conditions,
                                std::map<unsigned, uint8_t> ram, std::vector<std::string>* ignored = nullptr) {
  std::vector<std::string> out;
  ProcessRegisterDescription(
      [&ram](unsigned a) -> std::optional<uint8_t> {
        // The fake image ends at 0x200: addresses from there on have no value, while lower ones
        // not named in the map read as 0. The count test avoids adding entries to the map.
        if (a >= 0x200) return std::nullopt;
        return ram.count(a) ? ram[a] : 0;
      },
      conditions, lines, out, ignored);
  return out;
}

TEST(RegisterDescription, FixedColumnsForRegistersAndBitGroups) {
  // 0x38 is 00111000. RP takes two bits from bit 5 up, 01, which selects "Bank 1"; Z is bit 2,
  // which is 0 and selects "not zero".
  const auto out = Report({":STATUS,3,FF  // the status register", "!RP,STATUS.5:2", "0:Bank 0", "1:Bank 1", "2: Bank 2",
                           "3:Bank 3", "!Z,STATUS.2", "0:not zero", "1:zero"},
                          {"PIC16"}, {{3, 0x38}});
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0], "STATUS     03    00111000   0x38  ");
  EXPECT_EQ(out[1], "");
  EXPECT_EQ(out[2], "");
  EXPECT_EQ(out[3], "RP         03.5-6          1   Bank 1");
  EXPECT_EQ(out[4], "Z          03.2            0   not zero");
}

TEST(RegisterDescription, ConditionsMasksAndLaterDefinitions) {
  // ADCON0 is defined once for each family, and the groups must use the definition whose condition
  // holds. The lower-case "pic18" has to match the keyword "PIC18".
  const std::vector<std::string> lines = {
      ":ADCON0,1F,FF(PIC16)", ":ADCON0,FC2,FF(pic18)", ":TRISA,85,3F", ":ONLY,10,FF(!PIC16)",
      "!GO,ADCON0.2(!PIC18)", "1:converting", "!CHS,ADCON0.3:3,TRISA.0", "9:nine", "!NONE,MISSING.1",
  };
  const auto pic16 = Report(lines, {"PIC16", "INTS"}, {{0x1F, 0x0C}, {0x85, 0xFF}});
  EXPECT_EQ(pic16[0], "ADCON0     1F    00001100   0x0C  ");
  // Mask 3F leaves bits 6 and 7 out of the binary column as X, but the hex column still shows the
  // whole byte.
  EXPECT_EQ(pic16[1], "TRISA      85    XX111111   0xFF  ");
  EXPECT_EQ(pic16[2], "");
  // 0x0C is 00001100, so bit 2 is 1. The condition !PIC18 holds because the keywords given here do
  // not include PIC18.
  EXPECT_EQ(pic16[4], "GO         1F.2            1   converting");
  // CHS: bits 3-5 of ADCON0 (1) then bit 0 of TRISA (1) above them: 1 + 8 = 9.
  EXPECT_EQ(pic16[5], "CHS        1F.3-5,85.0     9   nine");
  // A group on an undefined register still gets its line, with value 0 and neither address nor
  // meaning.
  EXPECT_EQ(pic16[6], "NONE                       0   ");
  const auto pic18 = Report(lines, {"PIC18"}, {});
  // The PIC18 line names an address outside the image.
  EXPECT_EQ(pic18[0], "ADCON0     FC2   ????????   0x??  ");
  EXPECT_EQ(pic18[4].rfind("CHS", 0), 0u);
  // GO carries !PIC18, so it must not show up in the PIC18 report. The blank after the name keeps
  // the search from matching longer names.
  for (const std::string& line : pic18) EXPECT_EQ(line.rfind("GO ", 0), std::string::npos);
}

TEST(RegisterDescription, MalformedLinesAreLeftOutAndNamed) {
  std::vector<std::string> ignored;
  // The seven definitions ahead of ":R,5,FF" are each broken in another way: a missing comma,
  // name, closing bracket, hex address, source, bit separator or bit number. The good definition
  // after them must still be taken.
  const auto out = Report({":NOCOMMA", ":,1,FF", ":R,1,FF(PIC16", ":R,ZZ,FF", "!G", "!G,R", "!G,R.", ":R,5,FF",
                           "!BIG,R.6:4", "!OK,R.0", "70000:too far", "1:one", "no colon ends", "0:not read"},
                          {"PIC16"}, {{5, 1}}, &ignored);
  EXPECT_EQ(ignored.size(), 7u);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].rfind("R ", 0), 0u);
  // R.6:4 would need bits 6 to 9 of an 8-bit register; the line stays, with value 0 and no
  // address.
  EXPECT_EQ(out[3], "BIG                        0   ");
  // Register 5 holds 1, so bit 0 selects "1:one". The out-of-range key 70000 before it does not
  // stop the search for a meaning.
  EXPECT_EQ(out[4], "OK         05.0            1   one");
}

TEST(RegisterDescription, ASectionEndsAtAnEmptyLineOrTheNextKey) {
  const std::string dir = test::MakeTempDir("sfrsection");
  // The file mixes both line endings, repeats #TIMER0 and has #ADCX, a key that starts like #ADC.
  // The temporary stream is closed at the end of this statement, so the reads below see the whole
  // text.
  std::ofstream(dir + "/sfr.txt") << "#ADC\r\n:A,1,FF\r\n\r\n:B,2,FF\n#TIMER0\n:T,3,FF\n#ADCX\n:X,4,FF\n#TIMER0\n:U,5,FF\n";
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadRegisterSection(dir + "/sfr.txt", "#ADC", lines));
  // The line holding only CR LF counts as empty and ends the section, so ":B" is not part of it.
  EXPECT_EQ(lines, std::vector<std::string>{":A,1,FF"});
  lines.clear();
  ASSERT_TRUE(ReadRegisterSection(dir + "/sfr.txt", "#TIMER0", lines));
  // The next key ends this section, and the second #TIMER0 further down adds nothing.
  EXPECT_EQ(lines, std::vector<std::string>{":T,3,FF"});
  lines.clear();
  // An unknown key is no error: the call succeeds with no lines. Only the missing file below makes
  // it fail.
  ASSERT_TRUE(ReadRegisterSection(dir + "/sfr.txt", "#USB", lines));
  EXPECT_TRUE(lines.empty());
  EXPECT_FALSE(ReadRegisterSection(dir + "/missing.txt", "#ADC", lines));
}

std::vector<uint8_t> Record(const std::string& part) {
  DeviceDb db(std::string(JX_STAGE_DIR) + "/utils/devices.dat");
  TDeviceRecord rec;
  // EXPECT and not ASSERT, as ASSERT can only be used in a function returning void. An unknown
  // part fails the test, but the function still goes on to return a record.
  EXPECT_TRUE(db.FindDevice(part, rec)) << part;
  return std::vector<uint8_t>(rec.bytes, rec.bytes + sizeof rec.bytes);
}

// The register addresses of a gputils header ("p18f8722.inc"), by name.
// The address the gputils header of PART ("16f877a") gives register NAME, or -1 when it names no
// such register.
long HeaderAddress(const std::string& part, const std::string& name) {
  // Static, so that a part's header is loaded once for the run although the tests ask for many of
  // its registers.
  static std::map<std::string, test::GputilsHeader> headers;
  auto it = headers.find(part);
  if (it == headers.end()) {
    test::GputilsHeader header;
    header.Load(part);
    it = headers.emplace(part, std::move(header)).first;
  }
  const std::optional<uint32_t> address = it->second.Register(name);
  return address ? static_cast<long>(*address) : -1;
}

TEST(PortLines, AddressesAreTheRegisterHeaders) {
  if (!std::filesystem::exists("/usr/share/gputils/header/p18f8722.inc")) {
    // With CI set to "true" the missing headers are a failure, so that the comparison cannot drop
    // out of the automated run unnoticed; elsewhere the test is skipped.
    if (std::getenv("CI") && std::string(std::getenv("CI")) == "true") FAIL() << "gputils headers missing";
    GTEST_SKIP() << "gputils headers missing";
  }
  for (const auto& [part, header] : std::map<std::string, std::string>{
           {"PIC16F877A", "16f877a"}, {"PIC18F452", "18f452"}, {"PIC18F8722", "18f8722"}}) {
    const std::vector<std::string> lines = PortLines(Record(part));
    ASSERT_FALSE(lines.empty()) << part;
    for (const std::string& line : lines) {
      // A line has the form ":NAME,ADDRESS,MASK". For ":PORTA,05,3F" the commas are at 6 and 9, so
      // the name is characters 1 to 5 and the address "05" is read as hex.
      const size_t c1 = line.find(','), c2 = line.find(',', c1 + 1);
      const std::string name = line.substr(1, c1 - 1);
      EXPECT_EQ(std::stol(line.substr(c1 + 1, c2 - c1 - 1), nullptr, 16), HeaderAddress(header, name)) << part << " " << line;
    }
  }
  const auto pic16 = PortLines(Record("PIC16F877A"));
  EXPECT_EQ(pic16[0], ":PORTA,05,3F");
  EXPECT_EQ(pic16[1], ":TRISA,85,3F");
  const auto pic18 = PortLines(Record("PIC18F452"));
  EXPECT_EQ(pic18[1], ":TRISA,F92,7F");
  EXPECT_EQ(pic18[2], ":LATA,F89,7F");
  std::vector<std::string> out;
  std::vector<std::string> l = pic16;
  // 512 bytes reach past TRISA at 0x85. With every bit set, the X columns in the line below can
  // only come from the mask 3F.
  const std::vector<uint8_t> ram(512, 0xFF);
  ProcessRegisterDescription(ram.data(), ram.size(), {}, l, out);
  EXPECT_EQ(out[0], "PORTA      05    XX111111   0xFF  ");
}

// Every register line of the shipped sfr.txt that applies to a part names the address the
// part's gputils header gives that register.
TEST(RegisterDescription, TheShippedFileAgreesWithTheRegisterHeaders) {
  if (!std::filesystem::exists("/usr/share/gputils/header/p18f452.inc")) {
    if (std::getenv("CI") && std::string(std::getenv("CI")) == "true") FAIL() << "gputils headers missing";
    GTEST_SKIP() << "gputils headers missing";
  }
  const std::string sfr = std::string(JX_STAGE_DIR) + "/dorn/sfr.txt";
  ASSERT_TRUE(std::filesystem::exists(sfr));
  std::vector<std::vector<uint8_t>> records;
  DeviceDb db(std::string(JX_STAGE_DIR) + "/utils/devices.dat");
  db.ForEachDevice(
      [&](const TDeviceRecord& rec) {
        // The bytes are copied, so the loop below works on records of its own after the database
        // walk is over.
        records.emplace_back(rec.bytes, rec.bytes + sizeof rec.bytes);
        return true;
      },
      0xFF);
  int parts = 0;
  for (const std::vector<uint8_t>& rec : records) {
    const std::vector<std::string> conditions = ConditionKeywords(rec);
    // The last keyword is the part's name; PeripheralList.GroupsAndKeywordsComeFromTheRecord
    // checks this order.
    const std::string part = conditions.back();
    if (part.rfind("PIC", 0) != 0) continue;
    // "PIC18F452" becomes "18f452", which gives the header file p18f452.inc. The cast to unsigned
    // char is needed because tolower is undefined for negative values.
    std::string header = part.substr(3);
    for (char& c : header) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Parts without an installed header are passed over; the count at the end makes sure that
    // enough were compared.
    if (!std::filesystem::exists("/usr/share/gputils/header/p" + header + ".inc")) continue;
    int compared = 0;
    for (const PeripheralGroup& g : PeripheralGroups(rec)) {
      std::vector<std::string> lines, out;
      ASSERT_TRUE(ReadRegisterSection(sfr, g.key, lines));
      // The port lines are built from the device record, so they replace whatever the file gave
      // for this key.
      if (g.key == "#PORTS") lines = PortLines(rec);
      // 4096 bytes cover addresses up to 0xFFF, so the PIC18 registers at the top, such as TRISA
      // at F92, lie inside the image.
      const std::vector<uint8_t> ram(4096, 0);
      ProcessRegisterDescription(ram.data(), ram.size(), conditions, lines, out);
      for (const std::string& line : out) {
        // The first empty line ends the registers; the bit groups follow it and have no single
        // address to compare.
        if (line.empty()) break;
        const std::string name = line.substr(0, line.find(' '));
        // The address column starts at character 11, as in "STATUS     03    00111000". stol stops
        // at the blanks that pad it.
        const long address = std::stol(line.substr(11, 5), nullptr, 16);
        const long expected = HeaderAddress(header, name);
        // A name the header does not know proves nothing either way, so it is neither compared nor
        // counted.
        if (expected < 0) continue;
        EXPECT_EQ(address, expected) << part << " " << g.key << " " << name;
        ++compared;
      }
    }
    // The 12-bit parts have their four core registers only.
    EXPECT_GE(compared, 4) << part;
    ++parts;
  }
  // Without this floor the test would pass even if the loop had skipped every part.
  EXPECT_GE(parts, 10);
}

TEST(PeripheralList, GroupsAndKeywordsComeFromTheRecord) {
  const auto names = [](const std::vector<PeripheralGroup>& groups) {
    std::vector<std::string> captions;
    for (const auto& g : groups) captions.push_back(g.caption);
    return captions;
  };
  const auto small = names(PeripheralGroups(Record("PIC12F509")));
  // The small part must not offer the converter group, while the groups in the loop below must be
  // there for it too.
  EXPECT_EQ(std::find(small.begin(), small.end(), "Analog/Digital Conv"), small.end());
  for (const char* always : {"I/O Ports", "Timer 0", "Misc MPU Registers", "Interrupts"})
    EXPECT_NE(std::find(small.begin(), small.end(), always), small.end()) << always;
  const auto big = names(PeripheralGroups(Record("PIC16F877A")));
  EXPECT_EQ(big.front(), "Analog/Digital Conv");
  const auto keywords = ConditionKeywords(Record("PIC18F452"));
  // The family comes first and the part's full name last; the comparison with the shipped register
  // file takes its part name from the back.
  EXPECT_EQ(keywords.front(), "PIC18");
  EXPECT_EQ(keywords.back(), "PIC18F452");
  EXPECT_NE(std::find(keywords.begin(), keywords.end(), "CCP2"), keywords.end());
  // Built as the Peripherals window builds it: a "!PIC18" group applies to the 14-bit part only.
  std::vector<std::string> out, lines = {":R,5,FF", "!G,R.0(!PIC18)"};
  const std::vector<uint8_t> ram(16, 0);
  ProcessRegisterDescription(ram.data(), ram.size(), ConditionKeywords(Record("PIC16F877A")), lines, out);
  // One register, two empty lines and the group make 4. For the PIC18 keywords below the group
  // falls away and 3 are left.
  EXPECT_EQ(out.size(), 4u);
  // The lines are set up afresh for the second call, but out is not emptied: the size of 3 also
  // shows that the call does not add to earlier output.
  lines = {":R,5,FF", "!G,R.0(!PIC18)"};
  ProcessRegisterDescription(ram.data(), ram.size(), keywords, lines, out);
  EXPECT_EQ(out.size(), 3u);
}

// --- Break Log --------------------------------------------------------------------------------------

TEST(BreakLog, FlagsExpressionsAndErrorsMakeOneLine) {
  BreakLogModel log;
  // A fixed clock makes the line predictable.
  log.clock = [] { return "12:34"; };
  // Semicolons part the entries, and the blanks around them are dropped, as is the empty entry.
  // Flags depend on case: "%time" gives the clock's text, "%DATE" is not supported.
  log.expressions = " %time ; x ;%DATE;; bad ";
  const std::string line = log.BuildLine([](const std::string& e, std::string& value) {
    // For a failed evaluation the value is set as well, to show that the log writes its own error
    // text and not this one.
    value = e == "x" ? "7" : "ERROR";
    return e == "x";
  });
  EXPECT_EQ(line, "12:34\t7\t[Error: unsupported flag]\t[Error evaluating the expression]");
}

// A log that cannot be saved says why (a full disk, a folder that is gone).
TEST(BreakLog, ASaveThatFailsGivesTheReason) {
  BreakLogModel log;
  log.results = {"12:34\t7"};
  std::string why;
  // On Linux /dev/full can be opened but every write to it fails for lack of space, so the save
  // must notice errors that come after the opening.
  EXPECT_FALSE(log.Save("/dev/full", &why));
  EXPECT_NE(why.find("No space left on device"), std::string::npos) << why;
  const std::string dir = jx::test::MakeTempDir("breaklog");
  EXPECT_FALSE(log.Save(dir + "/gone/log.txt", &why));
  EXPECT_NE(why.find("No such file or directory"), std::string::npos) << why;
  ASSERT_TRUE(log.Save(dir + "/log.txt", &why)) << why;
  // The earlier failures do not spoil a later save: each result is written as one line ended by
  // LF.
  EXPECT_EQ(ReadFileBytes(dir + "/log.txt").value_or(""), "12:34\t7\n");
}

TEST(BreakLog, OnlyTheChosenBreakpointLogs) {
  BreakLogModel log;
  const std::vector<TBreakItem> breaks = {{0, "a.c", 1, 0, 0x10}, {0, "a.c", 2, 0, 0x20}, {0, "a.c", 3, 0, 0x30}};
  log.SetBreakpointCount(3);
  // The choice counts from 1, so 2 means the entry at 0x20.
  log.breakpoint = 2;
  EXPECT_FALSE(log.IsLogBreakpoint(breaks, 0x20));  // not ticked
  log.logging = true;
  EXPECT_TRUE(log.IsLogBreakpoint(breaks, 0x20));   // at it
  // The next instruction (two bytes on PIC18, one word on the other cores) is not the breakpoint.
  EXPECT_FALSE(log.IsLogBreakpoint(breaks, 0x22));
  EXPECT_FALSE(log.IsLogBreakpoint(breaks, 0x21));
  // 0x12 lies just after the first breakpoint, which is not the chosen one; 0x40 belongs to no
  // breakpoint at all.
  EXPECT_FALSE(log.IsLogBreakpoint(breaks, 0x12));
  EXPECT_FALSE(log.IsLogBreakpoint(breaks, 0x40));
  // With a single breakpoint left the choice 2 is pulled back to 1, and the number can no longer
  // be edited.
  log.SetBreakpointCount(1);
  EXPECT_EQ(log.breakpoint, 1);
  EXPECT_TRUE(log.spin_read_only);
  // Without breakpoints there is nothing to log at, so the tick goes too.
  log.SetBreakpointCount(0);
  EXPECT_FALSE(log.logging);
  EXPECT_FALSE(log.IsLogBreakpoint(breaks, 0x12));
}

// The debugger stops and starts again (the reload after a compile): the Breaks list stores its
// breakpoints away one by one and brings them back; the log's tick and breakpoint come back with
// them. The user removing the last breakpoint unticks it for good.
TEST(BreakLog, TheChoiceComesBackWithTheBreakpointsAfterAReload) {
  struct Case {
    const char* what;
    bool stopping;      // the breakpoints go because the debugger stops
    bool ticked_after;  // ticked once three breakpoints are back
  };
  const Case cases[] = {{"a reload", true, true}, {"the user removes them", false, false}};
  for (const Case& c : cases) {
    // Adds the case's name to a failure message, since both cases run through the same checks.
    SCOPED_TRACE(c.what);
    BreakLogModel log;
    log.SetBreakpointCount(3);
    log.breakpoint = 2;
    log.logging = true;
    // The count passes through 2, 1 and 0, as when the breakpoints go one by one. Only the
    // stopping flag tells the reload from the user's own deletions.
    for (int n = 2; n >= 0; --n) log.SetBreakpointCount(n, c.stopping);
    EXPECT_FALSE(log.choice_enabled);
    EXPECT_FALSE(log.logging);
    // The count comes back in steps too, so the kept choice 2 must outlast the moment when there
    // is only one breakpoint.
    for (int n = 1; n <= 3; ++n) log.SetBreakpointCount(n);
    EXPECT_TRUE(log.choice_enabled);
    EXPECT_EQ(log.logging, c.ticked_after);
    EXPECT_EQ(log.breakpoint, c.ticked_after ? 2 : 1);
    // What the user chooses next holds over anything kept.
    log.ChoiceChanged();
    log.logging = false;
    // One more breakpoint must not bring the old tick back: ChoiceChanged has put an end to the
    // kept choice.
    log.SetBreakpointCount(4);
    EXPECT_FALSE(log.logging);
  }
}

// --- RTOS Tasks -------------------------------------------------------------------------------------

TEST(RtosTasks, SymbolsAndBlockText) {
  // The byte 0x01 sits inside a name and is skipped without ending the line, so the second symbol
  // reads "@TASKINFOXy". The lines for counter and @CURRENT_TASK must not be taken.
  const char text[] = "counter int8\r\n@TASKINFO1_2_0_0_0 int8[7]\r\n@TASKINFOX\x01y\n@CURRENT_TASK int8\r\n";
  const auto symbols = TaskSymbols(text, sizeof text);
  ASSERT_EQ(symbols.size(), 2u);
  EXPECT_EQ(symbols[1], "@TASKINFOXy");
  // Each byte equals its index, so a swapped pair of bytes would show up in the text. State 0 is
  // "Ready".
  const uint8_t ready[7] = {0, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(TaskBlockText(ready),
            "Process State:Ready\r\nLower Minor Cycle Per Run:1\r\nUpper Minor Cycle Per Run:2\r\n"
            "Lower Minor Cycle Counter:3\r\nUpper Minor Cycle Counter:4\r\nLower PC:5\r\nUpper PC:6\r\n");
  const uint8_t other[7] = {7, 0, 0, 0, 0, 0, 0};
  // State 7 has no text, so its line is left out and the block starts with the second byte's line.
  EXPECT_EQ(TaskBlockText(other).rfind("Lower Minor Cycle Per Run:0", 0), 0u);
}

// --- Snapshots -------------------------------------------------------------------------------------

TEST(Snapshot, UniqueNamesCountUpPastNines) {
  // This is not plain counting: nines at the end of the number stay, and the digit before them
  // goes up, or a 1 is put there if none is left. So log9 gives log19, then log29, and 99 gives
  // 199. A name without a number gets a 1 before its extension.
  const std::pair<std::string, std::string> cases[] = {
      {"debuglog.txt", "debuglog1.txt"}, {"debuglog1.txt", "debuglog2.txt"}, {"log9", "log19"},
      {"log19", "log29"},               {"99", "199"},                     {".txt", "1.txt"},
      {"a8.sna", "a9.sna"},
  };
  for (const auto& [name, next] : cases) EXPECT_EQ(NextSnapshotName(name), next) << name;
  const std::string dir = test::MakeTempDir("snapunique");
  // With debuglog.txt and debuglog1.txt taken, the first free name is debuglog2.txt.
  std::ofstream(dir + "/debuglog.txt") << "x";
  std::ofstream(dir + "/debuglog1.txt") << "x";
  Snapshot s;
  s.settings.where = kSnapUnique;
  s.settings.filename = dir + "/debuglog.txt";
  EXPECT_EQ(s.TargetFile(), dir + "/debuglog2.txt");
  // A name without a folder is taken in the snapshot's folder and keeps its form in the edit.
  s.settings.filename = "debuglog.txt";
  s.folder = dir;
  EXPECT_EQ(s.TargetFile(), dir + "/debuglog2.txt");
  EXPECT_EQ(s.settings.filename, "debuglog2.txt");
}

TEST(Snapshot, ProfilesKeepEveryKeyInOrderAndRefuseOtherFiles) {
  const std::string dir = test::MakeTempDir("snapprofile");
  SnapshotSettings s;
  s.where = kSnapOverwrite;
  s.filename = "state.txt";
  s.ram = true;
  s.ramend = 0x1FF;
  s.nextc = true;
  IniFile ini(dir + "/a.sna");
  ASSERT_TRUE(SaveSnapshotSettings(ini, s));
  const std::string text = test::ReadText(dir + "/a.sna");
  const std::string keys[] = {"status", "watches", "breaks", "ram", "eeprom", "rompc", "rompcpm6", "romrange",
                              "perifs", "stack", "eval", "monitorall", "monitornew", "logall", "lognew", "errors",
                              "config", "whenbreak", "whenstep", "lastc", "nextc", "romstart", "romend",
                              "ramstart", "ramend", "where", "filename"};
  // Each search starts after the previous find, which checks the order as well as the presence.
  // The line end before the key and the sign after it keep "ram" from matching "ramstart".
  size_t at = 0;
  for (const std::string& key : keys) {
    const size_t found = text.find("\n" + key + "=", at);
    ASSERT_NE(found, std::string::npos) << key;
    at = found + 1;
  }
  EXPECT_NE(text.find("ram=1"), std::string::npos);
  // Numbers are stored in decimal: 0x1FF is written as 511.
  EXPECT_NE(text.find("ramend=511"), std::string::npos);
  SnapshotSettings back;
  std::string error;
  ASSERT_TRUE(LoadSnapshotSettings(IniFile(dir + "/a.sna"), back, error)) << error;
  EXPECT_EQ(back.where, kSnapOverwrite);
  EXPECT_EQ(back.ramend, 0x1FF);
  EXPECT_TRUE(back.nextc);
  EXPECT_FALSE(back.whenbreak);
  // A missing key reads as its default.
  std::ofstream(dir + "/b.sna") << "[snapshot]\nram=1\n";
  // back still holds the values of the first profile, so the checks below show that missing keys
  // are reset to their defaults and do not keep what was there.
  ASSERT_TRUE(LoadSnapshotSettings(IniFile(dir + "/b.sna"), back, error));
  EXPECT_FALSE(back.status);
  EXPECT_EQ(back.romend, 8191);
  EXPECT_EQ(back.where, 0);
  EXPECT_EQ(back.filename, "debuglog.txt");
  // Another file, or one of another layout, leaves the settings as they were and says why.
  std::ofstream(dir + "/c.sna") << "[snap]\nram=1\n";
  // The first file has another section name; the second has the right section but a value of where
  // that is refused.
  std::ofstream(dir + "/d.sna") << "[snapshot]\nwhere=7\n";
  for (const char* name : {"c.sna", "d.sna"}) {
    SnapshotSettings keep;
    // A value that is not the default, so a load that changed the settings before failing would be
    // seen.
    keep.ramend = 77;
    error.clear();
    EXPECT_FALSE(LoadSnapshotSettings(IniFile(dir + "/" + name), keep, error)) << name;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(keep.ramend, 77);
  }
}

TEST(Snapshot, CommentsGoToTheLogWhetherASnapshotMadeItOrNot) {
  const std::string dir = test::MakeTempDir("snapcomment");
  Snapshot s;
  s.settings.filename = dir + "/log.txt";
  std::string error;
  // Before any snapshot: the comment starts the log.
  ASSERT_TRUE(s.AppendComment({"one"}, error)) << error;
  EXPECT_EQ(test::ReadText(dir + "/log.txt"), "\nComments:\n     one\n");
  // Opening without append replaces the log, so it holds just the report line; the comment must
  // then follow it after an empty line.
  std::ofstream(dir + "/log.txt") << "report\n";
  ASSERT_TRUE(s.AppendComment({"one", "two"}, error));
  EXPECT_EQ(test::ReadText(dir + "/log.txt"), "report\n\nComments:\n     one\n     two\n");
  // A folder where the log should be, or a folder that is not there: refused with a message.
  for (const std::string& bad : {dir, dir + "/none/log.txt"}) {
    s.settings.filename = bad;
    error.clear();
    EXPECT_FALSE(s.AppendComment({"x"}, error)) << bad;
    // The message has to name the path, so the user can tell which log was refused.
    EXPECT_NE(error.find(bad), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace jx::ide
