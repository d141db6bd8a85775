// The register descriptions the build writes into dorn/sfr.txt, read as the Peripherals window
// reads them for every part of the device database, against the parts' gputils register
// headers: each register at the header's address, each bit field on the bits the header names
// for it, and no field left without the register it lives in (a part that lacks that register
// would show the field's first value, whatever the target holds).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/interrupts/gputils_header_reader.h"
#include "common/testsupport/jx_tools.h"
#include "devicedb/jx_devdb.h"
#include "ide/debugger/jxw_dbg_sfr.h"

namespace jx::ide {
namespace {

// Field names the headers spell their own way: the header's names for the bits a field of this
// name covers (a field of several bits adds the bit's number to each).
const std::map<std::string, std::vector<std::string>>& HeaderSpellings() {
  static const std::map<std::string, std::vector<std::string>> spellings = {
      {"GO/DONE", {"GO", "GO_DONE", "GO_NOT_DONE", "NOT_DONE"}},
      {"TO", {"NOT_TO"}},
      {"PD", {"NOT_PD"}},
      {"INTE", {"INT0IE", "INT0E"}},
      {"INTF", {"INT0IF", "INT0F"}},
      {"T0IE", {"TMR0IE"}},
      {"T0IF", {"TMR0IF"}},
      {"TOUTPS", {"T2OUTPS"}},
      {"STKPTR", {"SP"}},
  };
  return spellings;
}

// The names a header may give bit INDEX of a field NAME that is WIDTH bits wide.
std::set<std::string> AcceptedNames(const std::string& name, int index, int width) {
  std::vector<std::string> bases = {name};
  auto it = HeaderSpellings().find(name);
  if (it != HeaderSpellings().end()) bases.insert(bases.end(), it->second.begin(), it->second.end());
  std::set<std::string> names;
  for (const std::string& base : bases) names.insert(width == 1 ? base : base + std::to_string(index));
  return names;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// One field of a bit group as the report gives its place: "FC1.7", "03.5-6".
struct FieldPlace {
  unsigned address = 0;
  int first = 0;
  int last = 0;
};

std::vector<FieldPlace> ParseLocation(const std::string& location) {
  std::vector<FieldPlace> fields;
  size_t at = 0;
  while (at < location.size()) {
    size_t end = location.find(',', at);
    if (end == std::string::npos) end = location.size();
    const std::string one = location.substr(at, end - at);
    const size_t dot = one.find('.');
    const size_t dash = one.find('-');
    FieldPlace f;
    f.address = static_cast<unsigned>(std::stoul(one.substr(0, dot), nullptr, 16));
    f.first = std::stoi(one.substr(dot + 1, dash == std::string::npos ? std::string::npos : dash - dot - 1));
    f.last = dash == std::string::npos ? f.first : std::stoi(one.substr(dash + 1));
    fields.push_back(f);
    at = end + 1;
  }
  return fields;
}

std::string HeaderName(const std::string& part) {
  std::string lower = part.substr(3);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

TEST(RegisterDescriptions, EveryFieldSitsOnTheBitsTheRegisterHeadersNameForIt) {
  if (!std::filesystem::exists("/usr/share/gputils/header/p18f452.inc"))
    JX_MISSING_TOOL() << "the gputils register headers are not installed";
  const std::string sfr = std::string(JX_STAGE_DIR) + "/dorn/sfr.txt";
  ASSERT_TRUE(std::filesystem::exists(sfr));
  std::vector<std::vector<uint8_t>> records;
  DeviceDb db(std::string(JX_STAGE_DIR) + "/utils/devices.dat");
  db.ForEachDevice(
      [&](const TDeviceRecord& rec) {
        records.emplace_back(rec.bytes, rec.bytes + sizeof rec.bytes);
        return true;
      },
      0xFF);
  int parts = 0, fields_checked = 0;
  for (const std::vector<uint8_t>& rec : records) {
    const std::vector<std::string> conditions = ConditionKeywords(rec);
    const std::string part = conditions.back();
    if (part.rfind("PIC", 0) != 0) continue;
    test::GputilsHeader header;
    if (!header.Load(HeaderName(part))) continue;
    ++parts;
    for (const PeripheralGroup& g : PeripheralGroups(rec)) {
      if (g.key == "#PORTS") continue;
      SCOPED_TRACE(part + " " + g.key);
      std::vector<std::string> lines, out;
      ASSERT_TRUE(ReadRegisterSection(sfr, g.key, lines));
      const std::vector<uint8_t> ram(4096, 0);
      ProcessRegisterDescription(ram.data(), ram.size(), conditions, lines, out);
      size_t i = 0;
      std::map<unsigned, std::string> registers;
      for (; i < out.size() && !out[i].empty(); ++i) {
        const std::string name = Trimmed(out[i].substr(0, 10));
        const unsigned address = static_cast<unsigned>(std::stoul(Trimmed(out[i].substr(11, 5)), nullptr, 16));
        registers[address] = name;
        const std::optional<uint32_t> expected = header.Register(name);
        EXPECT_TRUE(expected.has_value()) << name << " is not a register of the part";
        if (expected) EXPECT_EQ(address, *expected) << name;
      }
      for (; i < out.size(); ++i) {
        if (out[i].empty()) continue;
        const std::string name = Trimmed(out[i].substr(0, 10));
        const std::string location = Trimmed(out[i].substr(11, 15));
        const std::vector<FieldPlace> places = ParseLocation(location);
        EXPECT_FALSE(places.empty()) << name << " names no register the part has";
        int index = 0, width = 0;
        for (const FieldPlace& f : places) width += f.last - f.first + 1;
        for (const FieldPlace& f : places) {
          for (int bit = f.first; bit <= f.last; ++bit, ++index) {
            const std::set<std::string> accepted = AcceptedNames(name, index, width);
            bool found = false;
            std::string there;
            for (const std::string& n : header.BitNamesAt(f.address * 8 + static_cast<unsigned>(bit))) {
              found = found || accepted.count(n) > 0;
              there += " " + n;
            }
            EXPECT_TRUE(found) << name << " bit " << index << " at " << registers[f.address] << "." << bit
                               << "; the header has there:" << there;
            ++fields_checked;
          }
        }
      }
    }
  }
  EXPECT_GE(parts, 15);
  EXPECT_GT(fields_checked, 500);
}

// What the A/D page says of the result's justification, read from the register each part keeps
// ADFM in: set there, "Right justified"; set in the register the part does not use for it, "Left
// justified".
TEST(RegisterDescriptions, TheJustificationIsReadWhereThePartKeepsIt) {
  struct Case {
    const char* part;
    unsigned address;  // the byte set to 0x80
    const char* shown;
  };
  const Case cases[] = {
      {"PIC18F452", 0xFC1, "Right justified"},  {"PIC18F452", 0xFC0, "Left justified"},
      {"PIC18F4520", 0xFC0, "Right justified"}, {"PIC18F4520", 0xFC1, "Left justified"},
      {"PIC16F877A", 0x9F, "Right justified"},  {"PIC16F887", 0x9F, "Right justified"},
      {"PIC16F917", 0x1F, "Right justified"},   {"PIC16F917", 0x9F, "Left justified"},
      {"PIC12F675", 0x1F, "Right justified"},
  };
  const std::string sfr = std::string(JX_STAGE_DIR) + "/dorn/sfr.txt";
  DeviceDb db(std::string(JX_STAGE_DIR) + "/utils/devices.dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " with 0x80 at " + std::to_string(c.address));
    TDeviceRecord rec;
    ASSERT_TRUE(db.FindDevice(c.part, rec));
    const std::vector<uint8_t> record(rec.bytes, rec.bytes + sizeof rec.bytes);
    std::vector<std::string> lines, out;
    ASSERT_TRUE(ReadRegisterSection(sfr, "#ADC", lines));
    std::vector<uint8_t> ram(4096, 0);
    ram[c.address] = 0x80;
    ProcessRegisterDescription(ram.data(), ram.size(), ConditionKeywords(record), lines, out);
    std::string adfm;
    for (const std::string& line : out)
      if (line.rfind("ADFM ", 0) == 0) adfm = line;
    ASSERT_FALSE(adfm.empty());
    EXPECT_EQ(Trimmed(adfm.substr(31)), c.shown) << adfm;
  }
}

}  // namespace
}  // namespace jx::ide
