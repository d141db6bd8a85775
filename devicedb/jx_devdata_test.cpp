// Cross-checks the device data set against gputils' register headers (.inc) and linker scripts
// (.lkr) for every part gputils knows: memory sizes, RAM, special-register addresses, port pins,
// configuration addresses and fuse bits, and the processor id gpasm writes into COFF objects.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/paths/jx_paths.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "devicedb/jx_devfields.h"
#include "devicedb/jx_devheader.h"
#include "devicedb/jx_devtext.h"

namespace jx {
namespace {

namespace fs = std::filesystem;

// Holds device records against independent readings of the same parts. Two line parsers turn a
// part's gputils text files into facts, while the fixture imports the device texts into a
// temporary database once and keeps the resulting records and name table for the whole suite. The
// fixture's tests walk those records and compare memories, registers, fuses and generated header
// text with the facts or with values written in the test. The DeviceHeaders tests work without the
// fixture: one compiles small programs and reads registers back from a simulator, the others build
// records by hand and search the header text.
const char kGputils[] = "/usr/share/gputils";

// Filled by ReadInc. An absent register or bit simply has no entry, so lookups must ask count or
// find first, as at() throws on a name that was not read.
struct IncFacts {
  std::map<std::string, int> regs;                          // register name -> address
  std::map<std::string, std::map<std::string, int>> bits;   // register -> bit name -> bit
  std::map<std::string, uint32_t> config_addr;              // "CONFIG1H" -> 0x300001
  std::map<std::string, uint32_t> config_varying;           // register -> bits its settings set
};

// Filled by ReadLkr. The defaults stand for a script that lists no such range: zero sizes, and -1
// for the two addresses, because 0 could be a real address.
struct LkrFacts {
  uint32_t code_end = 0;  // first address past program memory
  uint32_t ee_size = 0;
  int64_t idloc = -1;
  int access_sfr = -1;
  // Both ends of a pair are inclusive, so loops over it run with <=. Ranges may overlap or repeat;
  // the readers only mark addresses or banks, which makes duplicates harmless.
  std::vector<std::pair<int, int>> ram;  // unprotected general-purpose RAM
};

// Takes both the bare digits of the headers and the 0x-prefixed numbers of the linker scripts,
// since stoul in base 16 accepts either. Text that starts with no hex digit throws and ends the
// test.
uint32_t Hex(const std::string& s) { return static_cast<uint32_t>(std::stoul(s, nullptr, 16)); }

// Reads the header line by line in two phases, split by the first line that mentions the
// configuration bits. Before it, an EQU is a register address or a bit position; after it, a
// configuration address or a setting. The width argument masks the bits a configuration register
// has: 8, 12 or 14 of them. A file that cannot be opened gives empty facts.
IncFacts ReadInc(const std::string& path, uint32_t width) {
  IncFacts f;
  std::ifstream in(path);
  std::string line, section, config_section;
  bool in_config = false;
  // Matches a definition at the start of a line, such as STATUS EQU H'0003', with the name in
  // group 1 and the hex digits in group 2.
  const std::regex equ(R"(^(\w+)\s+EQU\s+H'([0-9A-Fa-f]+)')");
  const std::regex bits_head(R"(^;\s*-+\s*(\w+) Bits)");
  const std::regex options_head(R"(^;\s*-+\s*(CONFIG\w*) Options)");
  std::smatch m;
  while (std::getline(in, line)) {
    // The flag is not reset, so from this line to the end of the file definitions are read as
    // configuration data.
    if (line.find("Configuration Bits") != std::string::npos) in_config = true;
    if (!in_config) {
      // A heading for one register's bits makes that register the owner of the definitions below
      // it, until the next such heading. The return to a register list on the next line must clear
      // it, or register addresses would be filed as bit numbers.
      if (std::regex_search(line, m, bits_head)) section = m[1];
      if (line.find("Register Files") != std::string::npos) section.clear();
      if (std::regex_search(line, m, equ)) {
        // With no current bit section the value is an address. emplace keeps the first address
        // given for a name, while the bit map below keeps the last.
        if (section.empty()) f.regs.emplace(m[1], Hex(m[2]));
        else f.bits[section][m[1]] = static_cast<int>(Hex(m[2]));
      }
      continue;
    }
    // The heading names the configuration register whose settings follow. Without this, settings
    // of different registers would be merged into one mask.
    if (std::regex_search(line, m, options_head)) config_section = m[1];
    if (!std::regex_search(line, m, equ)) continue;
    const std::string name = m[1];
    const uint32_t v = Hex(m[2]);
    // Names that begin with _CONFIG hold the register's address, not a setting. Dropping the
    // underscore gives the key the fuse checks use, such as CONFIG1H.
    if (std::regex_match(name, std::regex("_CONFIG\\w*"))) {
      f.config_addr[name.substr(1)] = v;
      continue;
    }
    // These are addresses too. Read as settings, their inverted bits would make configuration bits
    // look changeable.
    if (name.rfind("_DEVID", 0) == 0 || name.rfind("_IDLOC", 0) == 0) continue;
    std::string reg = config_section;
    // Some headers have no options heading before their settings. Those settings go to the first
    // configuration register by name order, which is the right one when the part has a single
    // register.
    if (reg.empty() && !f.config_addr.empty()) reg = f.config_addr.begin()->first;
    // A setting is written with ones in the bits it leaves alone, so its zeros are the bits it
    // controls. With width 0x3FFF, the value 0x3FFB adds 0x0004. ORing over the settings collects
    // each bit that at least one of them clears; a bit that stays one throughout is not recorded.
    f.config_varying[reg] |= ~v & width;
  }
  return f;
}

// Picks out memory ranges by the kind and name of each linker script line and ignores lines of
// other forms. A file that cannot be opened leaves the defaults.
LkrFacts ReadLkr(const std::string& path) {
  LkrFacts f;
  std::ifstream in(path);
  std::string line;
  // The fields must come in this order, split by white space. Group 5 is optional and takes part
  // in the match only when PROTECTED follows the end address.
  const std::regex re(R"(^(CODEPAGE|DATABANK|SHAREBANK|ACCESSBANK)\s+NAME=(\S+)\s+START=(\w+)\s+END=(\w+)(\s+PROTECTED)?)");
  std::smatch m;
  while (std::getline(in, line)) {
    if (!std::regex_search(line, m, re)) continue;
    const std::string kind = m[1], name = m[2];
    const uint32_t start = Hex(m[3]), end = Hex(m[4]);
    const bool prot = m[5].matched;
    if (kind == "CODEPAGE") {
      // END is inclusive, hence the + 1 in sizes and in the end of code: a page that ends at 0x7FF
      // gives 0x800. Pages can come in any order because the maximum is kept, and .oscval counts
      // as program memory so that a word listed apart from the pages is not lost.
      if (name.find("idlocs") != std::string::npos) f.idloc = start;
      else if (name.find("eedata") != std::string::npos) f.ee_size = end - start + 1;
      else if (name.rfind("page", 0) == 0 || name == ".oscval") f.code_end = std::max(f.code_end, end + 1);
    } else if ((kind == "DATABANK" && !prot && name.find("gpr") != std::string::npos) ||
               (kind == "SHAREBANK" && !prot)) {
      f.ram.emplace_back(start, end);
    } else if (kind == "ACCESSBANK" && name == "accesssfr") {
      // Where the special registers begin within the access bank; the RAM below it is what the
      // record's last access location describes.
      f.access_sfr = static_cast<int>(start);
    }
  }
  return f;
}

// The processor id gpasm writes into a COFF object's optional header.
int64_t GpasmProcessorId(const std::string& part, const std::string& dir) {
  // Both names lie in the caller's work directory and carry the part's name, so one directory can
  // serve a whole run of parts.
  const std::string src = dir + "/" + part + ".asm", obj = dir + "/" + part + ".o";
  // The smallest source that selects a processor. The temporary stream is destroyed at the end of
  // this statement, which flushes and closes the file before gpasm opens it.
  std::ofstream(src) << "\tlist p=" << part << "\n\tend\n";
  ProcessOptions opt;
  opt.stdout_file = dir + "/gpasm.out";
  opt.stderr_file = "&1";
  const ProcessResult r = RunProcess({"gpasm", "-c", "-o", obj, src}, opt);
  // A start failure, an error exit and an output too short to hold the field all give -1. The id
  // itself is built as an unsigned 32-bit value and widened, so it cannot collide with -1.
  if (!r.started || r.exit_code != 0) return -1;
  // An unreadable object file becomes an empty string, which the size check then rejects. The
  // limit 0x1E is one past the last byte read, 0x1D.
  const std::string data = ReadFileBytes(obj).value_or("");
  if (data.size() < 0x1E) return -1;
  // The cast through uint8_t keeps a byte of 0x80 or more from being sign-extended into the higher
  // bits of the result.
  auto byte = [&](int i) { return static_cast<uint32_t>(static_cast<uint8_t>(data[i])); };
  // A COFF file header takes 20 bytes, so 0x1A lies six bytes into the optional header. The field
  // is little-endian: bytes 34 12 00 00 give 0x1234.
  return byte(0x1A) | byte(0x1B) << 8 | byte(0x1C) << 16 | byte(0x1D) << 24;
}

// Builds a fresh database from the text files and returns copies of its records, which outlive it.
// The name table has to come from the same database, because fuse name indexes in the records are
// looked up in it; name_table must not be null.
std::vector<TDeviceRecord> DataSetDevices(std::string* name_table) {
  const std::string path = test::MakeTempDir("devdata") + "/devices.dat";
  DeviceDb::CreateDatabase(path, false);
  DeviceDb db(path);
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(test::SourcePath("devicedb/data")))
    if (e.path().extension() == ".txt") files.push_back(e.path().string());
  // Directory iteration has no defined order. Sorting makes the import order, and whatever depends
  // on it, the same on each machine.
  std::sort(files.begin(), files.end());
  for (const auto& f : files) ImportDeviceText(db, *ReadFileBytes(f));
  std::vector<TDeviceRecord> out;
  // The comma expression stores the record and then yields the bool the callback has to return.
  db.ForEachDevice([&](const TDeviceRecord& r) { return out.push_back(r), true; }, kMicrocontrollerFamilies);
  *name_table = db.NameTableText();
  return out;
}

// Importing the data set is done once for the suite, not per test, so records and name table are
// static. The tests only read them; a change made in one would show in the next.
class DataSetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One call fills both members, which keeps the records and the name table in step.
    devices_ = new std::vector<TDeviceRecord>(DataSetDevices(&table_));
  }
  static void TearDownTestSuite() { delete devices_; }
  // Owned by the suite: allocated in SetUpTestSuite and deleted in TearDownTestSuite, so it is
  // valid only while the suite's tests run.
  static std::vector<TDeviceRecord>* devices_;
  static std::string table_;
};
std::vector<TDeviceRecord>* DataSetTest::devices_ = nullptr;
std::string DataSetTest::table_;

// Parts the data set must hold.
TEST_F(DataSetTest, HoldsTheListedParts) {
  std::set<std::string> names;
  std::set<int> families;
  for (const auto& d : *devices_) names.insert(d.Name()), families.insert(d.Family());
  for (const char* p : {"PIC10F200", "PIC10F202", "PIC12F508", "PIC12F509", "PIC16F505", "PIC12F675", "PIC16F84A",
                        "PIC16F628A", "PIC16F876A", "PIC16F877A", "PIC16F887", "PIC16F917", "PIC18F452",
                        "PIC18F2550", "PIC18F4520", "PIC18F4550", "PIC18F4620", "PIC18F8722"})
    EXPECT_TRUE(names.count(p)) << p;
  // The dsPIC family is asked for as a whole: one record of it is enough.
  EXPECT_TRUE(families.count(kFamilyDsPic));
}

// Compares each record in turn with the two gputils files of its part. Checks that later steps
// depend on are ASSERTs, and a failing one ends the test for the remaining devices as well; the
// others are EXPECTs, so one run can report many differences.
TEST_F(DataSetTest, MatchesGputils) {
  if (!fs::exists(kGputils)) JX_MISSING_TOOL() << "gputils is not installed";
  const std::string work = test::MakeTempDir("devdata-gpasm");
  int checked = 0;
  for (const TDeviceRecord& d : *devices_) {
    std::string part = ToLowerAscii(d.Name());
    // PIC16F877A becomes 16f877a, as the gputils file names have it. A name that does not begin
    // with PIC, such as DSPIC30F2010, keeps its full lower-case form.
    if (part.rfind("pic", 0) == 0) part = part.substr(3);
    const std::string inc_path = std::string(kGputils) + "/header/p" + part + ".inc";
    const std::string lkr_path = std::string(kGputils) + "/lkr/" + part + "_g.lkr";
    // Both files are needed. A device without them is passed over uncounted, which is why the test
    // ends with a minimum for checked.
    if (!fs::exists(inc_path) || !fs::exists(lkr_path)) continue;
    SCOPED_TRACE(d.Name());
    ++checked;
    const uint8_t family = d.Family();
    const IncFacts inc = ReadInc(inc_path, family == kFamilyPic18 ? 0xFF : family == kFamily12Bit ? 0xFFF : 0x3FFF);
    // Addresses in the script count bytes on the PIC18 and words elsewhere. A PIC18 whose pages
    // end at 0x7FFF has code_end 0x8000 and therefore 0x8000 / 2 = 16384 program words.
    const LkrFacts lkr = ReadLkr(lkr_path);

    // Memories.
    EXPECT_EQ(d.ProgramWords(), family == kFamilyPic18 ? lkr.code_end / 2 : lkr.code_end);
    EXPECT_EQ(static_cast<uint32_t>(d.DataEepromBytes()), lkr.ee_size);
    if (family != kFamilyPic18) {
      EXPECT_EQ(d.U16(devrec::kIdLocation), lkr.idloc);
    }
    if (family == kFamilyPic18) {
      // The subtraction below needs a real address, so a script without an accesssfr line stops
      // here.
      ASSERT_GT(lkr.access_sfr, 0);
      // With special registers from 0xF80 in the access bank, the last RAM location is 0xF80 -
      // 0xF00 - 1 = 0x7F.
      EXPECT_EQ(d.U8(devrec::kLastAccessLoc), lkr.access_sfr - 0xF00 - 1);
      // A PIC18 bank is 256 bytes, so the address shifted right by 8 is the bank: 0x5FF lies in
      // bank 5. One general-purpose address is enough to count a bank as present.
      std::set<int> banks;
      for (auto [s, e] : lkr.ram)
        for (int a = s; a <= e; ++a) banks.insert(a >> 8);
      // The record's sense is inverted: a zero byte means the bank has usable RAM. The check works
      // in both directions, for missing banks and for extra ones.
      for (int b = 0; b < 15; ++b) EXPECT_EQ(d.U8(devrec::kRamBanks + b) == 0, banks.count(b) == 1) << "bank " << b;
      EXPECT_NE(d.U8(devrec::kRamBanks + 15), 0) << "bank 15 holds the special registers";
    } else {
      // On the other families the record starts with a map of one byte per RAM address, again with
      // zero for usable RAM. Addresses past the map's size are left out so that the vector is not
      // indexed beyond its end.
      std::vector<bool> free(devrec::kRamMapSize, false);
      for (auto [s, e] : lkr.ram)
        for (int a = s; a <= e && a < devrec::kRamMapSize; ++a) free[a] = true;
      // ASSERT stops at the first wrong address, since one shifted range would otherwise print a
      // failure for each byte.
      for (int a = 0; a < devrec::kRamMapSize; ++a)
        ASSERT_EQ(d.U8(a) == 0, free[a]) << "RAM address 0x" << std::hex << a;
    }

    // Special registers named by the record.
    auto reg = [&](const char* name) { return inc.regs.count(name) ? inc.regs.at(name) : -1; };
    if (family != kFamilyPic18) {
      // reg gives -1 for a register the header does not define, while the record uses 0 for none;
      // max brings the two together.
      EXPECT_EQ(d.U8(devrec::kOsccal), std::max(reg("OSCCAL"), 0));
    }
    // The byte is a choice in a list, and its entry holds hex addresses split by commas in the
    // order ADCON0, ADCON1, a third control register, ADRESL, ADRESH. Zero means that the record
    // names no entry, so there is nothing to compare.
    if (d.U8(devrec::kAdcRegs) != 0) {
      const std::string entry = ListEntry(kAdcRegsList, d.U8(devrec::kAdcRegs));
      std::vector<int> fields;
      std::stringstream ss(entry);
      for (std::string f; std::getline(ss, f, ',');) fields.push_back(static_cast<int>(Hex(f)));
      // The first five fields are indexed below. A shorter entry has to stop the test rather than
      // be read past its end.
      ASSERT_GE(fields.size(), 5u) << entry;
      EXPECT_EQ(fields[0], reg("ADCON0")) << entry;
      // Zero in this field means the entry claims no such register.
      if (fields[1] != 0) {
        EXPECT_EQ(fields[1], reg("ADCON1")) << entry;
      }
      // The third field is compared only where the header defines ADCON2; on other parts it is not
      // checked here.
      if (reg("ADCON2") >= 0) {
        EXPECT_EQ(fields[2], reg("ADCON2")) << entry;
      }
      EXPECT_EQ(fields[3], reg("ADRESL")) << entry;
      EXPECT_EQ(fields[4], reg("ADRESH")) << entry;
    }
    if (d.U8(devrec::kVoltageRef) != 0) {
      const std::string entry = ListEntry(kVoltageRefList, d.U8(devrec::kVoltageRef));
      // The address is the text before the first space; an entry without a space is used whole.
      const int address = static_cast<int>(Hex(entry.substr(0, entry.find(' '))));
      EXPECT_TRUE(address == reg("CVRCON") || address == reg("VRCON")) << entry;
    }

    // The peripheral fields the built-ins read: the registers they imply exist on the part, and
    // the part's registers are there only when the record names the peripheral.
    auto has = [&](std::initializer_list<const char*> names) {
      // True when at least one of the names is a register of the part, which lets a caller list
      // the alternative names of one peripheral.
      for (const char* n : names)
        if (reg(n) >= 0) return true;
      return false;
    };
    // Gives the position of the first listed name the register has, and -1 both for an unknown
    // register and for one without such a bit. The order of names matters only if two of them are
    // present at different positions.
    auto bit_of = [&](const char* reg_name, std::initializer_list<const char*> names) {
      auto r = inc.bits.find(reg_name);
      if (r == inc.bits.end()) return -1;
      for (const char* n : names)
        if (r->second.count(n)) return r->second.at(n);
      return -1;
    };
    // Zero means no data EEPROM. The other values tell the register layouts apart, so the address
    // of the data register shows whether the right one was chosen.
    const uint8_t ee = d.U8(devrec::kDataEeType);
    EXPECT_EQ(ee != 0, has({"EEDATA", "EEDAT"})) << "data EEPROM";
    if (ee != 0) {
      // Headers use one name or the other. An absent one is -1, so max picks the address that
      // exists.
      const int eedata = std::max(reg("EEDATA"), reg("EEDAT"));
      if (family == kFamilyPic18) {
        EXPECT_EQ(eedata, 0xFA8);
      } else if (ee == 1) {
        EXPECT_EQ(eedata, 0x08);  // "84 Sytle"
      } else if (ee == 2) {
        EXPECT_EQ(eedata, 0x10C);  // "Normal"
      } else if (ee == 3) {
        EXPECT_EQ(eedata, 0x9A);  // "62x Style"
      }
    }
    // Comparing two truth values fails in both directions: a timer the record claims without a
    // register, and a register the record does not mention.
    EXPECT_EQ(d.U8(devrec::kTimer1) != 0, has({"T1CON"}));
    EXPECT_EQ(d.U8(devrec::kTimer2) != 0, has({"T2CON"}));
    EXPECT_EQ(d.U8(devrec::kTimer3) != 0, has({"T3CON"}));
    EXPECT_EQ(d.U8(devrec::kTimer4) != 0, has({"T4CON"}));
    EXPECT_EQ(d.U8(devrec::kTimer5) != 0, has({"T5CON"}));
    int ccp_units = 0, eccp_units = 0;
    for (int n = 1; n <= 5; ++n) {
      const std::string k = std::to_string(n);
      // A unit counts once per number, whether its control register has the CCP or the ECCP
      // spelling. The temporary strings behind c_str() live until the end of the whole condition,
      // so the pointers stay valid during the call.
      if (has({("CCP" + k + "CON").c_str(), ("ECCP" + k + "CON").c_str()})) ++ccp_units;
      // The ECCP<n>AS register is taken as the mark of an enhanced unit, separately from the count
      // of control registers.
      if (has({("ECCP" + k + "AS").c_str()})) ++eccp_units;
    }
    // Where no numbered register was found, the unnumbered ECCPAS stands for a single enhanced
    // unit.
    if (eccp_units == 0 && has({"ECCPAS"})) eccp_units = 1;
    // The 28-pin PIC18 parts share their family's register map: the enhanced outputs (port D)
    // and so the enhanced unit are missing there.
    if (family == kFamilyPic18 && d.PortMask('D') == 0) eccp_units = 0;
    EXPECT_EQ(d.U8(devrec::kCcpUnits), ccp_units) << "CCP units";
    EXPECT_EQ(d.U8(devrec::kEccpCount), eccp_units) << "ECCP units";
    // Shutdown goes with the enhanced units, so this uses the count after the port D correction
    // above.
    EXPECT_EQ(d.U8(devrec::kPwmShutdown) != 0, eccp_units > 0) << "PWM shutdown";
    if (family != kFamilyDsPic) {
      EXPECT_EQ(d.U8(devrec::kHasSpi) != 0, has({"SSPCON1", "SSPCON"})) << "SPI";
    }
    // The mode bit is in TRISE on some parts and in PSPCON on others. The name alone does not
    // count; it has to stand at bit 4.
    EXPECT_EQ(d.U8(devrec::kParSlavePort) != 0,
              bit_of("TRISE", {"PSPMODE"}) == 4 || bit_of("PSPCON", {"PSPMODE"}) == 4) << "PSP";
    EXPECT_EQ(d.U8(devrec::kOscconFormat) != 0, has({"OSCCON"})) << "OSCCON";
    EXPECT_EQ(d.U8(devrec::kVoltageDetect) != 0, has({"LVDCON", "HLVDCON"})) << "LVD";
    // Of the nonzero values, 2 is reserved for the parts with HLVDCON; a part with LVDCON must
    // have another one.
    EXPECT_EQ(d.U8(devrec::kVoltageDetect) == 2, has({"HLVDCON"})) << "HLVD";
    // A comparator module has one control register (CMCON, CMCON0) or one per comparator.
    EXPECT_EQ(d.U8(devrec::kComparator) != 0, has({"CMCON", "CMCON0", "CM1CON0", "CM1CON"})) << "comparator";
    EXPECT_EQ(d.U8(devrec::kVoltageRef) != 0, has({"VRCON", "CVRCON"})) << "voltage reference";
    EXPECT_EQ(d.U8(devrec::kDirectLcd) != 0, has({"LCDCON"})) << "LCD";
    EXPECT_EQ(d.U8(devrec::kAdcChannels) != 0, has({"ADCON0"})) << "A/D converter";
    if (d.U8(devrec::kAdcChannels) != 0) {
      // GO/DONE, the lowest channel-select bit and the result-justify bit where the record says.
      EXPECT_EQ(bit_of("ADCON0", {"GO", "GO_DONE", "GO_NOT_DONE", "NOT_DONE"}),
                d.U8(devrec::kGoDoneBit) == 1 ? 1 : 2) << "GO/DONE";
      // A header without CHS0 gives -1 here and so fails against the recorded bit position.
      EXPECT_EQ(bit_of("ADCON0", {"CHS0"}), d.U8(devrec::kChannelLsb)) << "CHS0";
      const uint8_t format = d.U8(devrec::kResultFormat);  // n/a, C2:7, C1:7, C0:7
      if (format != 0) {
        // The record's value selects the register that holds the bit: 1 for ADCON2, 2 for ADCON1,
        // anything else for ADCON0. In each of them the bit must be number 7.
        const char* adfm_reg = format == 1 ? "ADCON2" : format == 2 ? "ADCON1" : "ADCON0";
        EXPECT_EQ(bit_of(adfm_reg, {"ADFM"}), 7) << adfm_reg;
      }
      // The clock-select field is the part's ADCSn bits and the pin-select field its ANSn,
      // PCFGn and VCFGn bits, in the registers the record's A/D register list names; no ADCS
      // or ANS bit of the part is left out.
      std::vector<int> regs_list;
      {
        std::stringstream ss(ListEntry(kAdcRegsList, d.U8(devrec::kAdcRegs)));
        for (std::string f; std::getline(ss, f, ',');) regs_list.push_back(static_cast<int>(Hex(f)));
      }
      auto register_of = [&](const std::string& prefix) -> int {
        // Turns the register prefix of a bit item into a field of the address list: C0, C1 and C2
        // are fields 0 to 2, S and S0 share field 2, and S1 is the sixth field. An unknown prefix
        // gets 99, past the end of the list, and so comes back as -1, as does S1 on a five-field
        // list.
        size_t field = prefix == "S" || prefix == "S0" || prefix == "C2" ? 2 : prefix == "S1" ? 5 : prefix == "C0" ? 0 : prefix == "C1" ? 1 : 99;
        return field < regs_list.size() ? regs_list[field] : -1;
      };
      // One address can have several register names and one bit several names, so the result is a
      // set over the aliases.
      auto names_at = [&](int address, int bit) {
        std::set<std::string> names;
        for (const auto& [reg_name, reg_address] : inc.regs) {
          if (reg_address != address || !inc.bits.count(reg_name)) continue;
          for (const auto& [bit_name, position] : inc.bits.at(reg_name))
            if (position == bit) names.insert(bit_name);
        }
        return names;
      };
      // Turns a list entry into register bits. Text from the first underscore on is dropped, items
      // are split at commas, and an item reads as prefix, colon, first bit and optional last bit.
      // For ~S1:0-5 the tilde is removed, S1 selects the sixth address, and bits 0 to 5 are added.
      auto field_bits = [&](uint8_t choice, const char* list) {
        std::set<std::pair<int, int>> bits;  // (register address, bit)
        std::string entry = ListEntry(list, choice);
        entry = entry.substr(0, entry.find('_'));
        std::stringstream items(entry);
        for (std::string item; std::getline(items, item, ',');) {
          if (!item.empty() && item[0] == '~') item.erase(0, 1);
          const size_t colon = item.find(':');
          // An item without a colon names no register bit and adds nothing.
          if (colon == std::string::npos) continue;
          const int address = register_of(item.substr(0, colon));
          EXPECT_GE(address, 0) << item;
          const int first = item[colon + 1] - '0';
          // The last bit stands two characters after the first; the character between them is not
          // looked at. Without it the range is a single bit. One digit is enough, as register bits
          // run from 0 to 7.
          const int last = item.size() > colon + 3 ? item[colon + 3] - '0' : first;
          for (int b = first; b <= last; ++b) bits.insert({address, b});
        }
        return bits;
      };
      // Collects the bits of the part whose full name fits the pattern. Keys are addresses, not
      // names, so aliases of one register fall together and can be compared with field_bits.
      // Sections without a known address are skipped.
      auto all_named = [&](const std::regex& pattern) {
        std::set<std::pair<int, int>> bits;
        for (const auto& [reg_name, names] : inc.bits) {
          if (!inc.regs.count(reg_name)) continue;
          for (const auto& [bit_name, position] : names)
            if (std::regex_match(bit_name, pattern)) bits.insert({inc.regs.at(reg_name), position});
        }
        return bits;
      };
      // regex_match needs the whole name to fit, so ADCS10 would not pass as ADCS1. The optional
      // digit in VCFG\d? also admits the plain VCFG.
      const std::regex adcs(R"(ADCS\d)"), ans(R"(ANS\d+)"), pin_bit(R"(ANS\d+|PCFG\d|VCFG\d?)");
      const std::set<std::pair<int, int>> clock = field_bits(d.U8(devrec::kClockSelect), kClockSelectList);
      const std::set<std::pair<int, int>> pins = field_bits(d.U8(devrec::kPinsSelect), kPinsSelectList);
      // Both sets must hold something, otherwise the loops below would pass without checking a
      // bit.
      EXPECT_FALSE(clock.empty()) << "the A/D clock select";
      EXPECT_FALSE(pins.empty()) << "the A/D pin select";
      // First direction: each bit the record selects must bear a fitting name at that address. One
      // alias with such a name is enough.
      for (const auto& [address, b] : clock) {
        bool named = false;
        for (const std::string& n : names_at(address, b)) named = named || std::regex_match(n, adcs);
        EXPECT_TRUE(named) << "clock-select bit " << b << " of 0x" << std::hex << address;
      }
      for (const auto& [address, b] : pins) {
        bool named = false;
        for (const std::string& n : names_at(address, b)) named = named || std::regex_match(n, pin_bit);
        EXPECT_TRUE(named) << "pin-select bit " << b << " of 0x" << std::hex << address;
      }
      // Second direction: no bit of the header may be left out. It is asked for ADCS and ANS
      // names; PCFG and VCFG bits are accepted above but not required here.
      for (const auto& bit : all_named(adcs)) EXPECT_TRUE(clock.count(bit)) << "ADCS bit " << bit.second << " left out";
      for (const auto& bit : all_named(ans)) EXPECT_TRUE(pins.count(bit)) << "ANS bit " << bit.second << " left out";
    }
    // The header names the values of every peripheral the record gives the part.
    std::set<std::string> titles;
    // The part of a title before the colon identifies the peripheral, and a title without a colon
    // is used whole. Sections with no constants do not count, so an empty heading cannot satisfy
    // the checks below.
    for (const HeaderSection& section : DeviceHeaderSections(d))
      if (!section.constants.empty()) titles.insert(section.title.substr(0, section.title.find(':')));
    if (d.U8(devrec::kAdcChannels) != 0) {
      EXPECT_TRUE(titles.count("A/D converter")) << "setup_adc";
      EXPECT_TRUE(titles.count("A/D converter pins")) << "setup_adc_ports";
    }
    if (d.U8(devrec::kComparator) != 0) EXPECT_TRUE(titles.count("Comparators")) << "setup_comparator";
    if (d.U8(devrec::kVoltageRef) != 0) EXPECT_TRUE(titles.count("Voltage reference")) << "setup_vref";

    // The header's constants for the built-ins set the bits gputils names.
    std::map<std::string, uint32_t> constants;
    // Flattens the sections into one map by name; if a name came twice, the later value would
    // stand.
    for (const HeaderSection& section : DeviceHeaderSections(d))
      for (const HeaderConstant& c : section.constants) constants[c.name] = c.value;
    // Gives the bit as a mask, not as a position, and 0 when the register or bit is absent. Masks
    // can therefore be joined with | without asking first.
    auto bit = [&](const char* reg_name, const char* bit_name) -> uint32_t {
      auto r = inc.bits.find(reg_name);
      if (r == inc.bits.end()) return 0;
      auto b = r->second.find(bit_name);
      return b == r->second.end() ? 0 : 1u << b->second;
    };
    const bool pic18 = family == kFamilyPic18;
    // Timer 0 has its own control register on the PIC18 and shares OPTION_REG on the others, with
    // the same bit names in both.
    const char* t0 = pic18 ? "T0CON" : "OPTION_REG";
    EXPECT_EQ(constants["T0_EXT_RISING"], bit(t0, "T0CS"));
    // T0CS selects the external pin and T0SE the falling edge, so the two edge constants differ by
    // exactly the T0SE bit.
    EXPECT_EQ(constants["T0_EXT_FALLING"], bit(t0, "T0CS") | bit(t0, "T0SE"));
    // PSA set takes the prescaler away from timer 0, which is what dividing by one means.
    EXPECT_EQ(constants["T0_DIV_1"], bit(t0, "PSA"));
    if (pic18) {
      EXPECT_EQ(constants["T0_8_BIT"], bit(t0, "T08BIT"));
      EXPECT_EQ(constants["T0_OFF"], bit(t0, "TMR0ON"));
      // The reset cause is read from RCON here and from STATUS on the smaller parts, so the same
      // constant name has different bits by family.
      EXPECT_EQ(constants["CAUSE_POWER_UP"], bit("RCON", "NOT_TO") | bit("RCON", "NOT_PD"));
      EXPECT_EQ(constants["CAUSE_WDT"], bit("RCON", "NOT_PD") | bit("RCON", "NOT_POR"));
    } else {
      EXPECT_EQ(constants["CAUSE_POWER_UP"], bit("STATUS", "NOT_TO") | bit("STATUS", "NOT_PD"));
      EXPECT_EQ(constants["CAUSE_WDT"], bit("STATUS", "NOT_PD"));
    }
    // Interrupt levels: the enable register (its low byte on the PIC18) and the enable bit.
    auto level = [&](const char* reg_name, const char* bit_name) -> uint32_t {
      // Packs the register's low address byte above the bit mask. PIE1 at 0xF9D with bit 0 gives
      // 0x9D00 | 0x01 = 0x9D01. An unknown register gives 0.
      const int address = reg(reg_name);
      return address < 0 ? 0 : static_cast<uint32_t>(address & 0xFF) << 8 | bit(reg_name, bit_name);
    };
    // count has to be asked before a constant is indexed, because operator[] would add the name
    // with value 0 and make a later count succeed. A part without interrupts has no GLOBAL and
    // skips the whole block.
    if (constants.count("GLOBAL")) {
      // GLOBAL carries two enable bits of one register: with INTCON at 0xFF2, 0xF200 | 0x80 | 0x40
      // = 0xF2C0.
      EXPECT_EQ(constants["GLOBAL"], level("INTCON", "GIE") | bit("INTCON", "PEIE"));
      EXPECT_EQ(constants["INT_RTCC"], level("INTCON", pic18 ? "TMR0IE" : "T0IE"));
      if (constants.count("INT_TIMER1")) {
        EXPECT_EQ(constants["INT_TIMER1"], level("PIE1", "TMR1IE"));
      }
      if (constants.count("INT_EXT")) {
        EXPECT_EQ(constants["INT_EXT"], level("INTCON", pic18 ? "INT0IE" : "INTE"));
      }
      if (constants.count("INT_CCP2")) {
        EXPECT_EQ(constants["INT_CCP2"], level("PIE2", "CCP2IE"));
      }
      if (constants.count("INT_EXT3")) {
        EXPECT_EQ(constants["INT_EXT3"], level("INTCON3", "INT3IE"));
      }
    }

    // Port pins: every pin of the masks is a named port bit, and the header's pin numbers use the
    // port register's address.
    const std::string header = DeviceHeaderText(d);
    // The port letters skip I. A port whose mask is zero is passed over below, so its address need
    // not exist in this family.
    for (char port : std::string("ABCDEFGHJK")) {
      const uint8_t mask = d.PortMask(port);
      const int address = PortRegisterAddress(family, port);
      if (mask == 0) continue;
      ASSERT_GE(address, 0) << port;
      std::string reg_name = std::string("PORT") + port;
      // Small parts call their one port GPIO. The name is changed only when the PORT name does not
      // sit at the expected address and GPIO does.
      if (reg(reg_name.c_str()) != address && reg("GPIO") == address) reg_name = "GPIO";
      ASSERT_EQ(reg(reg_name.c_str()), address) << reg_name;
      for (int bit = 0; bit < 8; ++bit) {
        const std::string rx = std::string("R") + port + std::to_string(bit);
        const std::string gp = "GP" + std::to_string(bit);
        // Both arms of the conditional yield a map by value, and the reference keeps that copy
        // alive for the loop body. A register without listed bits gives an empty map, so each pin
        // then counts as absent.
        const auto& names = inc.bits.count(reg_name) ? inc.bits.at(reg_name) : std::map<std::string, int>{};
        // The bit may be named in the R or the GP style, and its position must agree with the pin
        // number.
        const bool exists = (names.count(rx) && names.at(rx) == bit) || (names.count(gp) && names.at(gp) == bit);
        EXPECT_EQ((mask >> bit & 1) == 1, exists) << rx;
        // A pin number is the register address times 8 plus the bit: port C at 7 with bit 6 gives
        // 62. The closing newline is part of the search text, so 62 is not found inside 620.
        const std::string define = std::string("#define PIN_") + port + std::to_string(bit) + "  " +
                                   std::to_string(address * 8 + bit) + "\n";
        EXPECT_EQ(header.find(define) != std::string::npos, exists) << define;
      }
    }

    // Configuration words: every fuse lies in configuration registers gputils knows, within the
    // bits their settings change; the reserved bits of the 14-bit and 12-bit parts are the rest.
    std::map<int, uint32_t> used;  // config word -> mask bits of named fuses
    // Slots count from 1 and are filled without gaps; the first one with an empty name ends the
    // list.
    for (int n = 1; n <= MaxFuseSlots(family); ++n) {
      const std::string name = NameTableEntry(table_, GetFuseNameIndex(d, n));
      if (name.empty()) break;
      const int word = GetFuseConfigWord(d, n);
      const uint16_t mask = GetFuseMask(d, n);
      SCOPED_TRACE(name);
      // A fuse may not ask for a one outside the bits it owns.
      EXPECT_EQ(GetFuseValue(d, n) & ~mask, 0);
      if (family == kFamilyPic18) {
        // A PIC18 fuse word covers two byte registers, L in the low half of the mask and H in the
        // high half. Each half with bits in it is checked against its own register.
        for (int half = 0; half < 2; ++half) {
          const uint32_t bits = (mask >> (8 * half)) & 0xFF;
          if (!bits) continue;
          const std::string reg_name = "CONFIG" + std::to_string(word) + (half ? "H" : "L");
          ASSERT_TRUE(inc.config_addr.count(reg_name)) << reg_name;
          // Each word takes two addresses from 0x300000 on. Word 1 high is 0x300000 + 0 + 1 =
          // 0x300001, word 4 low is 0x300000 + 6 + 0 = 0x300006.
          EXPECT_EQ(inc.config_addr.at(reg_name), 0x300000u + 2 * (word - 1) + half);
          EXPECT_EQ(bits & ~inc.config_varying.at(reg_name), 0u) << reg_name;
        }
      } else {
        ASSERT_TRUE(word == 1 || word == 2);
        // A header with a single configuration word may call it CONFIG1 or plain CONFIG.
        std::string reg_name = word == 2 ? "CONFIG2" : inc.config_addr.count("CONFIG1") ? "CONFIG1" : "CONFIG";
        ASSERT_TRUE(inc.config_addr.count(reg_name)) << reg_name;
        // The 14-bit parts have their words at 0x2007 and 0x2008; the 12-bit parts have a single
        // one at 0xFFF.
        const uint32_t expect_addr = family == kFamily12Bit ? 0xFFF : 0x2007 + (word - 1);
        EXPECT_EQ(inc.config_addr.at(reg_name), expect_addr);
        if (name == "RESERVED") {
          // Reserved bits and setting bits must not overlap, and the next check says that together
          // they fill the word. If the settings change 0x2FFF of a 14-bit word, the reserved mask
          // has to be exactly 0x1000.
          EXPECT_EQ(mask & inc.config_varying.at(reg_name), 0u) << "reserved bits are not settings";
          EXPECT_EQ(mask | inc.config_varying.at(reg_name), family == kFamily12Bit ? 0xFFFu : 0x3FFFu);
        } else {
          EXPECT_EQ(mask & ~inc.config_varying.at(reg_name), 0u) << reg_name;
        }
      }
      used[word] |= mask;
    }
    EXPECT_FALSE(used.empty()) << "no fuses";

    // The processor id gpasm records for the part.
    EXPECT_EQ(d.U16(devrec::kMplabId), GpasmProcessorId(part, work));
  }
  // Devices without gputils files are skipped, so a wrong path or naming rule could leave nothing
  // to compare. This floor turns that into a failure.
  EXPECT_GE(checked, 18);
}

// A fuse that routes a CCP unit to a pin (CCP<n><pin>, as setup_ccp<n> reads the fuses to
// choose the pin it drives) names one of the pins the part's data gives that unit; a unit whose
// pins are routed by fuses has a fuse for each of its pins; and where gputils knows the part, the
// fuse's bits are the multiplexer setting whose comment names that pin, and every multiplexer
// gputils lists for a unit has the unit's fuses.
TEST_F(DataSetTest, CcpFusesRouteEachUnitToAPinOfItsOwn) {
  // CCP2B3 splits into unit 2 and pin B3. Other fuse names do not fit and are passed over.
  const std::regex routing(R"(CCP([1-9])([A-K][0-7]))");
  // Reads a multiplexer setting of the form _CCP2MX_<name>_3H EQU H'FE' ; comment. The groups are
  // the unit, the configuration word, its low or high half, the value and the comment that names
  // the pin.
  const std::regex setting(R"(^_CCP([1-9])MX_\w*_(\d)([LH])\s+EQU\s+H'([0-9A-Fa-f]+)'\s*;(.*))");
  int fuses_checked = 0, settings_checked = 0;
  for (const TDeviceRecord& d : *devices_) {
    SCOPED_TRACE(d.Name());
    const uint8_t family = d.Family();
    // The pins of each unit, from the record's "CCP Pins" entry.
    std::map<int, std::vector<std::string>> pins;
    {
      // Commas split the units and slashes the pins one unit can use: C2,C1/B3 gives unit 1 the
      // pin C2 and unit 2 the pins C1 and B3.
      std::stringstream units(ListEntry(kCcpPinsList, d.U8(devrec::kCcpPins)));
      int unit = 0;
      for (std::string field; std::getline(units, field, ',');) {
        // Counted before the field is looked at, so an empty field still takes up a unit number
        // and the units after it stay in place.
        ++unit;
        std::stringstream alternatives(field);
        for (std::string pin; std::getline(alternatives, pin, '/');) pins[unit].push_back(pin);
      }
    }
    // One fuse's pin with the configuration bits that choose it; mask and value span the whole
    // 16-bit word.
    struct Routing {
      std::string pin;
      int word;
      uint16_t mask, value;
    };
    std::map<int, std::vector<Routing>> routed;  // unit -> its fuses
    for (int n = 1; n <= MaxFuseSlots(family); ++n) {
      const std::string name = NameTableEntry(table_, GetFuseNameIndex(d, n));
      if (name.empty()) break;
      std::smatch m;
      if (!std::regex_match(name, m, routing)) continue;
      SCOPED_TRACE(name);
      ++fuses_checked;
      const int unit = std::stoi(m[1]);
      EXPECT_LE(unit, d.U8(devrec::kCcpUnits)) << "a unit the part has";
      // A unit that is not in the list gets an empty entry here, and the search below then fails
      // for it. References into a std::map stay valid when other units are added.
      const std::vector<std::string>& own = pins[unit];
      EXPECT_NE(std::find(own.begin(), own.end(), m[2].str()), own.end()) << "a pin of CCP" << unit;
      routed[unit].push_back({m[2], GetFuseConfigWord(d, n), GetFuseMask(d, n), GetFuseValue(d, n)});
    }
    for (const auto& [unit, fuses] : routed) {
      std::set<std::string> named;
      for (const Routing& r : fuses) named.insert(r.pin);
      // Compared as sets, so two fuses for one pin are fine, while a pin without a fuse and a fuse
      // for a foreign pin both fail.
      EXPECT_EQ(named, std::set<std::string>(pins[unit].begin(), pins[unit].end())) << "CCP" << unit;
    }

    std::string part = ToLowerAscii(d.Name());
    if (part.rfind("pic", 0) == 0) part = part.substr(3);
    std::ifstream inc(std::string(kGputils) + "/header/p" + part + ".inc");
    // The checks above rest on the data set alone and have already run; only the comparison with
    // gputils needs the header.
    if (!inc) continue;
    std::set<int> multiplexed;
    for (std::string line; std::getline(inc, line);) {
      std::smatch m;
      if (!std::regex_search(line, m, setting)) continue;
      const int unit = std::stoi(m[1]), word = std::stoi(m[2]), half = m[3] == "H" ? 1 : 0;
      const uint32_t bits = Hex(m[4]);
      const std::string comment = m[5];
      multiplexed.insert(unit);
      ++settings_checked;
      // The fuses whose bits in this configuration byte are this setting's.
      for (const Routing& r : routed[unit]) {
        // Takes the byte of the fuse mask that belongs to the setting's register. For a setting 3H
        // with value 0xFE, a word 3 fuse with mask 0x0100 and value 0 has mask byte 0x01 and value
        // byte 0; 0xFE & 0x01 is 0 as well, so this fuse is that setting and the comment must name
        // its pin.
        const uint32_t mask = (r.mask >> (8 * half)) & 0xFF;
        // Passes over fuses in another word, in the other half, or with a different value in the
        // masked bits. They belong to other settings and say nothing about this comment.
        if (r.word != word || mask == 0 || ((r.value >> (8 * half)) & mask) != (bits & mask)) continue;
        EXPECT_NE(comment.find("R" + r.pin), std::string::npos)
            << "CCP" << unit << r.pin << " is the setting \"" << comment << "\"";
      }
    }
    // The inner loop runs zero times for a unit without fuses, so that case has to be reported
    // separately here.
    for (const int unit : multiplexed) EXPECT_FALSE(routed[unit].empty()) << "CCP" << unit << " has a multiplexer";
  }
  // Both counts have a floor, so patterns that stop matching cannot let the test pass with nothing
  // compared.
  EXPECT_GE(fuses_checked, 12);
  if (fs::exists(kGputils)) EXPECT_GE(settings_checked, 12);
}

// Hand-checked values from the datasheets, independent of gputils.
TEST_F(DataSetTest, DatasheetSpotChecks) {
  // The pointers refer to elements of the shared vector, which is not changed while the test runs.
  std::map<std::string, const TDeviceRecord*> by_name;
  for (const auto& d : *devices_) by_name[d.Name()] = &d;
  struct Case {
    const char* part;
    uint32_t words;
    int eeprom;
    int stack;
    uint16_t device_id;
  };
  for (const Case& c : {Case{"PIC18F452", 16384, 256, 31, 0x0420}, Case{"PIC18F4620", 32768, 1024, 31, 0x0C00},
                        Case{"PIC18F8722", 65536, 1024, 31, 0x1420}, Case{"PIC16F877A", 8192, 256, 8, 0x0E20},
                        Case{"PIC16F84A", 1024, 64, 8, 0x0560}, Case{"PIC12F508", 512, 0, 2, 0},
                        Case{"PIC10F200", 256, 0, 2, 0}}) {
    SCOPED_TRACE(c.part);
    // Asked before indexing: operator[] would add a null pointer for an unknown name, and the next
    // line would dereference it.
    ASSERT_TRUE(by_name.count(c.part));
    const TDeviceRecord& d = *by_name[c.part];
    EXPECT_EQ(d.ProgramWords(), c.words);
    EXPECT_EQ(d.DataEepromBytes(), c.eeprom);
    EXPECT_EQ(d.U8(devrec::kStack), c.stack);
    EXPECT_EQ(d.U16(devrec::kHwDeviceId), c.device_id);
  }
  // 65536 words are stored as 0 at 532 and 1 at 931.
  EXPECT_EQ(by_name["PIC18F8722"]->U16(532), 0);
  // The size does not fit in 16 bits: 1 * 65536 + 0 gives the full count.
  EXPECT_EQ(by_name["PIC18F8722"]->U8(931), 1);
  // PIC18 parts with more than 80 fuse keywords carry them in the second block.
  for (const char* p : {"PIC18F4550", "PIC18F8722"}) {
    EXPECT_TRUE(by_name[p]->HasSecondBlock()) << p;
    // Slot 81 is the first beyond the 80 of the first block, so a nonzero name index there shows
    // that the second block is in use and reachable through the ordinary accessor.
    EXPECT_NE(GetFuseNameIndex(*by_name[p], 81), 0) << p;
  }
  // Every device with a debugger style points at a style the data set holds.
  for (const auto& d : *devices_) EXPECT_LE(d.U8(devrec::kIcdStyle), 5) << d.Name();
}

// Every constant of every header stands in the folder's README with its value.
TEST_F(DataSetTest, TheReadmeListsEveryHeaderConstant) {
  const std::string readme = DeviceHeadersReadme(*devices_);
  for (const TDeviceRecord& d : *devices_) {
    // Searches for the row that pairs file name and part, so a file name next to another part's
    // name does not count.
    EXPECT_NE(readme.find("`" + DeviceHeaderFileName(d) + "` | " + d.Name()), std::string::npos)
        << d.Name();
    for (const HeaderSection& section : DeviceHeaderSections(d)) {
      EXPECT_NE(readme.find("### " + section.title), std::string::npos) << section.title;
      // The backticks and bars belong to the search text: a row for T0_DIV_16 must not pass for
      // T0_DIV_1.
      for (const HeaderConstant& c : section.constants)
        EXPECT_NE(readme.find("| `" + c.name + "` |"), std::string::npos) << d.Name() << " " << c.name;
    }
  }
}

// The built-ins of the A/D converter, the comparators and the voltage reference, compiled by the
// staged Tavc with the constants of the part's header and run in gpsim, set the bits gputils
// names for them, in the registers gputils places.
struct PeripheralCase {
  // Used in lower case without the PIC prefix, since it forms both the included header's name and
  // the gputils path.
  const char* part;
  const char* before;  // the program's lines before main
  const char* calls;   // its statements
  // Expected register bits by gputils' names: register, bits set, bits clear.
  std::vector<std::tuple<const char*, std::vector<const char*>, std::vector<const char*>>> expect;
};

// Each case goes through the same chain: write a program, compile it, run it to a label, then read
// the registers back. A failure in an early step makes the later ones meaningless, so those steps
// are ASSERTs.
TEST(DeviceHeaders, PeripheralBuiltinsSetTheBitsGputilsNames) {
  if (!fs::exists(kGputils) || !test::ToolOnPath("gpsim")) JX_MISSING_TOOL() << "gputils or gpsim is not installed";
  // Each register lists bits that must be set and bits that must be clear; the second list catches
  // a constant that sets too much. The reference value 5 is binary 0101, so VR0 and VR2 are set
  // and VR1 and VR3 clear, while 3 sets VR0 and VR1.
  const PeripheralCase cases[] = {
      {"16f887", "",
       "setup_adc_ports(sAN0 | sAN9 | VSS_VREF);\n"
       "   setup_adc(ADC_CLOCK_DIV_32);\n"
       "   setup_comparator(CP1_A1_VREF | CP2_B3_A2 | CP2_INVERT);\n"
       // (gpsim's PIC16F887 stops when its reference is enabled and keeps no VROE: the other
       // bits are checked.)
       "   setup_vref(VREF_A2 | VREF_COMP | 5);\n",
       {{"ANSEL", {"ANS0"}, {"ANS1", "ANS2", "ANS3", "ANS4", "ANS5", "ANS6", "ANS7"}},
        {"ANSELH", {"ANS9"}, {"ANS8", "ANS10", "ANS11", "ANS12", "ANS13"}},
        {"ADCON1", {"VCFG0"}, {"VCFG1"}},
        {"ADCON0", {"ADCS1", "ADON"}, {"ADCS0"}},
        {"CM1CON0", {"C1ON", "C1R", "C1CH0"}, {"C1CH1", "C1POL", "C1OE"}},
        {"CM2CON0", {"C2ON", "C2POL", "C2CH1"}, {"C2CH0", "C2R", "C2OE"}},
        {"VRCON", {"VRSS", "VR0", "VR2"}, {"VREN", "VRR", "VR1", "VR3"}}}},
      {"16f917", "",
       "setup_adc_ports(sAN0 | sAN5 | VREF_VDD);\n"
       "   setup_adc(ADC_CLOCK_DIV_32);\n"
       "   setup_comparator(A0_A3_A1_A2);\n"
       "   setup_vref(VREF_LOW | 3);\n",
       {{"ANSEL", {"ANS0", "ANS5"}, {"ANS1", "ANS2", "ANS3", "ANS4", "ANS6", "ANS7"}},
        {"ADCON0", {"VCFG1", "ADON"}, {"VCFG0"}},
        {"ADCON1", {"ADCS1"}, {"ADCS0", "ADCS2"}},
        {"CMCON0", {"CM2"}, {"CM1", "CM0"}},
        {"VRCON", {"VREN", "VRR", "VR0", "VR1"}, {"VR2", "VR3"}}}},
      // The oscillator calibration's RETLW, which the part brings from the factory and gpsim
      // does not.
      {"12f675", "#rom 0x3FF = {0x3480}\n",
       "setup_adc_ports(sAN0 | sAN3 | VSS_VREF);\n"
       "   setup_adc(ADC_CLOCK_DIV_32);\n"
       "   setup_comparator(A0_A1);\n"
       "   setup_vref(VREF_LOW | 3);\n",
       {{"ANSEL", {"ANS0", "ANS3", "ADCS1"}, {"ANS1", "ANS2", "ADCS0", "ADCS2"}},
        {"ADCON0", {"VCFG", "ADON"}, {}},
        {"CMCON", {"CM1"}, {"CM0", "CM2"}},
        {"VRCON", {"VREN", "VRR", "VR0", "VR1"}, {"VR2", "VR3"}}}},
  };
  for (const PeripheralCase& c : cases) {
    SCOPED_TRACE(c.part);
    const std::string dir = test::MakeTempDir("devdata-peripherals");
    // The label follows the last built-in call and the endless loop holds the program there, so
    // the registers keep what the calls left. The stream closes at the end of the statement,
    // before the compiler runs.
    std::ofstream(dir + "/prog.c") << "#include <" << c.part << ".h>\n" << c.before
                                   << "void main() {\n   " << c.calls << "finish:\n   while (1) ;\n}\n";
    // Runs in the case's own directory with a relative source name, so the outputs used below are
    // found next to the source.
    const test::ToolRun run = test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", "+DC", "prog.c"},
                                            dir + "/tavc.log", dir);
    ASSERT_EQ(run.exit_code, 0) << run.output << test::ReadText(dir + "/prog.err");
    // The width affects only the configuration masks, which this test does not use.
    const IncFacts inc = ReadInc(std::string(kGputils) + "/header/p" + c.part + ".inc", 0x3FFF);
    test::GpsimRequest request;
    request.program = dir + "/prog.cod";
    // The label is asked for in upper case although the source spells it finish.
    request.stop_label = "FINISH";
    // Bounds the run of a program that does not arrive at the label.
    request.max_cycles = 20'000;
    // Registers have to be requested before the run, because the result is read back by these same
    // addresses afterwards.
    for (const auto& [reg, set, clear] : c.expect) {
      ASSERT_TRUE(inc.regs.count(reg)) << reg;
      request.ram.push_back(static_cast<uint32_t>(inc.regs.at(reg)));
    }
    const test::GpsimResult result = test::RunGpsim(request);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_TRUE(result.reached_stop) << result.log_file;
    for (const auto& [reg, set, clear] : c.expect) {
      const uint8_t value = result.ram.at(static_cast<uint32_t>(inc.regs.at(reg)));
      // The shift binds tighter than &, so this tests one bit: 0x41 >> 6 & 1 is 1. A bit name the
      // header does not define makes at() throw.
      for (const char* bit : set) EXPECT_TRUE(value >> inc.bits.at(reg).at(bit) & 1) << reg << "." << bit << " set";
      for (const char* bit : clear) EXPECT_FALSE(value >> inc.bits.at(reg).at(bit) & 1) << reg << "." << bit << " clear";
    }
  }
}

// Works on a record built by hand with just the fields the header text needs, so no data set or
// tool is involved. The same record is then turned into parts of other families.
TEST(DeviceHeaders, BuiltinConstants) {
  TDeviceRecord r;
  r.SetName("PIC18F452");
  r.SetU8(devrec::kFamily, kFamilyPic18);
  for (int p : {1, 2, 3, 17}) r.SetBit(devrec::kInterrupts, p, true);
  const std::string h = DeviceHeaderText(r);
  // The search texts include the column padding and the newline, so a change in the header's
  // layout fails here as well as a change of value.
  for (const char* line : {"#define GLOBAL                  0xF2C0\n",
                           "#define INT_RTCC                0xF220\n",
                           "#define INT_TIMER0              0xF220\n",
                           "#define INT_TIMER1              0x9D01\n",
                           "#define INT_CCP2                0xA001\n",
                           "#define T0_DIV_256              0x07\n",
                           "#define T0_WDT_ON               0x0100\n",
                           "#define WDT_ON                  0x01\n",
                           "#define CAUSE_WDT_WAKE          0x02\n",
                           "#define EDGE_RISING             0x01\n"})
    EXPECT_NE(h.find(line), std::string::npos) << line;
  EXPECT_EQ(h.find("INT_TIMER2"), std::string::npos);  // not in the part's interrupt set
  // A 12-bit part has no interrupts: no levels, no edges.
  r.SetU8(devrec::kFamily, kFamily12Bit);
  // The interrupt bits set above are still in the record. That the text below has no INT_ names
  // therefore shows that the family decides, not an empty interrupt set.
  r.SetName("PIC12F508");
  const std::string b = DeviceHeaderText(r);
  EXPECT_EQ(DeviceHeaderFileName(r), "12f508.h");
  EXPECT_EQ(b.find("INT_"), std::string::npos);
  EXPECT_EQ(b.find("EDGE_"), std::string::npos);
  EXPECT_NE(b.find("#define WDT_2304MS              0x0F\n"), std::string::npos);
  EXPECT_NE(b.find("#define CAUSE_WDT               0x08\n"), std::string::npos);
  r.SetName("DSPIC30F2010");
  r.SetU8(devrec::kFamily, kFamilyDsPic);
  // Here the whole DSPIC prefix is dropped from the file name, not just PIC.
  EXPECT_EQ(DeviceHeaderFileName(r), "30f2010.h");
  EXPECT_EQ(DeviceHeaderText(r).find("T0_"), std::string::npos);
}

// Checks the pin arithmetic with port masks chosen by hand, first with PIC18 addresses and then
// with those of a 14-bit part.
TEST(DeviceHeaders, PinNumbers) {
  TDeviceRecord r;
  r.SetName("PIC18F452");
  r.SetU8(devrec::kFamily, kFamilyPic18);
  // 0x41 has bits 0 and 6, so C0 and C6 are expected; 0x80 on port J is J7 alone.
  r.SetU8(TDeviceRecord::PortMaskOffset('C'), 0x41);
  r.SetU8(TDeviceRecord::PortMaskOffset('J'), 0x80);
  const std::string h = DeviceHeaderText(r);
  EXPECT_EQ(DeviceHeaderFileName(r), "18f452.h");
  EXPECT_NE(h.find("#device PIC18F452\n"), std::string::npos);
  EXPECT_NE(h.find("#define PIN_C0  31760\n"), std::string::npos);  // 0xF82 * 8
  EXPECT_NE(h.find("#define PIN_C6  31766\n"), std::string::npos);
  EXPECT_NE(h.find("#define PIN_J7  31815\n"), std::string::npos);  // 0xF88 * 8 + 7
  // Bit 1 of the port C mask is clear, so the pin must not be defined.
  EXPECT_EQ(h.find("PIN_C1"), std::string::npos);
  r.SetU8(devrec::kFamily, kFamily14Bit);
  r.SetName("PIC16F877A");
  // Port J belongs to the PIC18 half of the test and is cleared; the port C mask stays 0x41, so C6
  // now gives 7 * 8 + 6 = 62.
  r.SetU8(TDeviceRecord::PortMaskOffset('J'), 0);
  const std::string m = DeviceHeaderText(r);
  EXPECT_NE(m.find("#define PIN_C6  62\n"), std::string::npos);  // PORTC at 7
}

}  // namespace
}  // namespace jx
