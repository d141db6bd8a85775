// Writes the IDE's description files from the suite's own data, so they always hold exactly the
// keywords the device database and the interrupt lists know:
//   jxwdata fuses <devices.dat> <fuse descriptions> <fuses.txt>
//   jxwdata ints <interrupt descriptions> <ints.txt>
//   jxwdata sfr <devices.dat> <register descriptions> <sfr.txt>
// Each output line is a keyword, one blank and its description. A keyword without a
// description is an error (exit status 1), so the data and the descriptions never part.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/interrupts/jx_interrupts.h"
#include "common/paths/jx_paths.h"
#include "devicedb/jx_devdb.h"
#include "ide/debugger/jxw_dbg_sfr.h"
#include "ide/shell/jxw_device_info.h"

namespace {

int Write(const std::vector<std::string>& keywords, const std::string& descriptions_file, const std::string& out) {
  jx::ide::DescriptionTable descriptions;
  if (!descriptions.Load(descriptions_file)) {
    std::fprintf(stderr, "jxwdata: cannot read %s\n", descriptions_file.c_str());
    return 1;
  }
  std::string text;
  std::vector<std::string> missing;
  for (const std::string& k : keywords) {
    std::string d = descriptions.Find(k);
    if (d.empty()) missing.push_back(k);
    text += k + " " + d + "\n";
  }
  if (!missing.empty()) {
    for (const std::string& k : missing) std::fprintf(stderr, "jxwdata: %s has no description in %s\n", k.c_str(), descriptions_file.c_str());
    return 1;
  }
  std::string error;
  if (!jx::WriteFileAtomic(out, text, &error)) {
    std::fprintf(stderr, "jxwdata: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

// The register description file: the sections of DESCRIPTIONS with the core registers of each
// 12-bit part added, checked against every part of the database: each peripheral group a part
// has must describe at least one register of that part.
int WriteSfr(const std::string& devices, const std::string& descriptions, const std::string& out) {
  const std::optional<std::string> bytes = jx::ReadFileBytes(descriptions);
  if (!bytes) {
    std::fprintf(stderr, "jxwdata: cannot read %s\n", descriptions.c_str());
    return 1;
  }
  const std::vector<std::string> lines = jx::SplitLines(*bytes);
  std::vector<std::string> keys;
  std::vector<std::vector<std::string>> sections;
  for (const std::string& line : lines) {
    if (!line.empty() && line[0] == '#') {
      keys.push_back(line);
      sections.emplace_back();
    } else if (!sections.empty() && !line.empty()) {
      sections.back().push_back(line);
    }
  }
  auto section = [&](const std::string& key) -> std::vector<std::string>* {
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) return &sections[i];
    return nullptr;
  };
  std::vector<std::vector<uint8_t>> records;
  jx::DeviceDb db(devices);
  db.ForEachDevice(
      [&](const jx::TDeviceRecord& rec) {
        records.emplace_back(rec.bytes, rec.bytes + sizeof rec.bytes);
        return true;
      },
      0xFF);
  if (records.empty()) {
    std::fprintf(stderr, "jxwdata: %s holds no parts\n", devices.c_str());
    return 1;
  }
  for (const std::vector<uint8_t>& rec : records) {
    const std::string part = jx::ide::ConditionKeywords(rec).back();
    const uint8_t family = rec[530];
    if (family == 1 || family == 3 || part.rfind("PIC", 0) != 0) continue;
    // The 12-bit core's own registers sit at the same addresses on every part. They go first, so
    // the section's bit fields (STATUS's flags) find them.
    if (auto* timer0 = section("#TIMER0")) timer0->insert(timer0->begin(), ":TMR0,01,FF(" + part + ")");
    if (auto* osr = section("#OSR"))
      for (const char* r : {":FSR,04,FF(", ":STATUS,03,FF(", ":PCL,02,FF("}) osr->insert(osr->begin(), r + part + ")");
  }
  int missing = 0;
  for (const std::vector<uint8_t>& rec : records) {
    const std::vector<std::string> conditions = jx::ide::ConditionKeywords(rec);
    // The dsPIC parts and the memory devices have no such registers.
    if (conditions.back().rfind("PIC", 0) != 0) continue;
    const bool interrupts = std::find(conditions.begin(), conditions.end(), "INTS") != conditions.end();
    for (const jx::ide::PeripheralGroup& g : jx::ide::PeripheralGroups(rec)) {
      // The ports are built from the record; a core without interrupts has no interrupt register.
      if (g.key == "#PORTS" || (g.key == "#IR" && !interrupts)) continue;
      const std::vector<std::string>* described = section(g.key);
      std::vector<std::string> copy = described ? *described : std::vector<std::string>{};
      std::vector<std::string> report;
      const std::vector<uint8_t> ram(4096, 0);
      jx::ide::ProcessRegisterDescription(ram.data(), ram.size(), conditions, copy, report);
      if (report.empty() || report.front().empty()) {
        std::fprintf(stderr, "jxwdata: %s describes no register of %s for %s\n", descriptions.c_str(), g.key.c_str(),
                     conditions.back().c_str());
        ++missing;
      }
    }
  }
  if (missing) return 1;
  std::string text = "// Written by the build from the register descriptions and the device database.\n";
  for (size_t i = 0; i < keys.size(); ++i) {
    text += keys[i] + "\n";
    for (const std::string& line : sections[i]) text += line + "\n";
    text += "\n";
  }
  std::string error;
  if (!jx::WriteFileAtomic(out, text, &error)) {
    std::fprintf(stderr, "jxwdata: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<std::string> keywords;
  std::set<std::string> seen;
  auto add = [&](const std::string& k) {
    if (!k.empty() && seen.insert(k).second) keywords.push_back(k);
  };
  if (args.size() == 4 && args[0] == "fuses") {
    std::string table;
    jx::ide::ReadDeviceNameTable(args[1], table);
    if (table.empty()) {
      std::fprintf(stderr, "jxwdata: %s holds no fuse names\n", args[1].c_str());
      return 1;
    }
    for (int i = 1;; ++i) {
      std::string name = jx::NameTableEntry(table, i);
      if (name.empty()) break;
      add(name);
    }
    return Write(keywords, args[2], args[3]);
  }
  if (args.size() == 3 && args[0] == "ints") {
    for (char letter : {'H', 'M', 'U', 'S'}) {
      if (const jx::interrupts::FamilyList* list = jx::interrupts::FindFamilyList(letter))
        for (const jx::interrupts::InterruptSource& s : list->sources) add(s.name);
    }
    return Write(keywords, args[1], args[2]);
  }
  if (args.size() == 4 && args[0] == "sfr") return WriteSfr(args[1], args[2], args[3]);
  std::fprintf(stderr, "usage: jxwdata fuses <devices.dat> <descriptions> <fuses.txt>\n"
                       "       jxwdata ints <descriptions> <ints.txt>\n"
                       "       jxwdata sfr <devices.dat> <descriptions> <sfr.txt>\n");
  return 2;
}
