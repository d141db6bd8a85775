// Test support of the COFF module linker: a host that stands for the compile (a part from the
// staged device database, program segments, the program's own symbols) and records what the
// linker does to it, and objects assembled by gpasm in the old COFF format.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "devicedb/coff/jx_coff_devices.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/formats/coffimport/jx_coff_import.h"
#include "devicedb/jx_devdb.h"

namespace jx::formats::import_testing {

inline std::string DatabaseFile() { return std::string(JX_STAGE_DIR) + "/utils/devices.dat"; }

// The device-database record of PART ("PIC18F452"); an empty record when it is missing.
inline DeviceRecordBytes PartRecord(const std::string& part) {
  DeviceDb db(DatabaseFile());
  TDeviceRecord record;
  if (!db.FindDevice(part, record)) ADD_FAILURE() << part << " is not in " << DatabaseFile();
  DeviceRecordBytes bytes;
  std::copy(std::begin(record.bytes), std::end(record.bytes), bytes.bytes);
  return bytes;
}

struct Reported {
  uint8_t code;
  std::vector<std::string> args;
  std::string detail;
};

class FakeHost : public ImportHost {
 public:
  explicit FakeHost(const std::string& part = "PIC18F452") { SetPart(part); }

  void SetPart(const std::string& part) {
    record = PartRecord(part);
    name = part;
    facts = FactsOfDeviceRecord(record.bytes);
    processor_id = record.U16(devrec::kMplabId);
    data_end = facts.family == kFamilyPic18 ? 0x600 : facts.family == kFamily14Bit ? 0x1F0 : 0x80;
  }

  void Report(uint8_t code, const std::vector<std::string>& args, const std::string& detail) override {
    reports.push_back({code, args, detail});
  }
  void ReportInternal(const std::string& tag) override { reports.push_back({151, {}, tag}); }

  uint32_t ProcessorId() override { return processor_id; }
  std::string DeviceName() override { return name; }
  PartFacts DeviceFacts() override { return facts; }
  uint32_t DataMemoryEnd() override { return data_end; }
  bool HasCommonRam() override { return common_ram; }

  uint32_t DeclareFunction(const std::string& n) override {
    functions[n] = next_label;
    return next_label++;
  }
  uint32_t DeclareVariable(const std::string& n) override {
    variables[n] = next_id;
    return next_id++;
  }
  bool IsReferenced(uint32_t id) override { return referenced.count(id) > 0; }
  uint32_t DeclareSectionData(const std::string& n, uint32_t size) override {
    section_data[n] = {next_id, size};
    return next_id++;
  }
  void AddInitByte(uint32_t id, uint32_t offset, uint8_t value) override {
    init_bytes[id][offset] = value;
  }

  bool GetSegmentFree(uint32_t index, uint32_t& start, uint32_t& free) override {
    if (index == 0 || index > segments.size()) return false;
    start = segments[index - 1].first;
    free = segments[index - 1].second;
    return true;
  }
  bool ReserveProgramRange(uint32_t start, uint32_t end) override {
    for (auto [s, e] : reserved)
      if (start <= e && s <= end) return false;
    reserved.emplace_back(start, end);
    return true;
  }
  void PutRomDataWord(uint32_t segment, uint32_t address, uint16_t value) override {
    rom[address] = value;
    rom_segment[address] = segment;
  }
  void AddPageLabel(uint32_t label, uint32_t address) override { labels[label] = address; }

  bool Reports(uint8_t code) const {
    for (const Reported& r : reports)
      if (r.code == code) return true;
    return false;
  }
  std::string ReportText() const {
    std::string text;
    for (const Reported& r : reports) {
      text += std::to_string(r.code);
      for (const std::string& a : r.args) text += " [" + a + "]";
      if (!r.detail.empty()) text += " {" + r.detail + "}";
      text += "\n";
    }
    return text;
  }

  DeviceRecordBytes record;
  std::string name;
  PartFacts facts;
  uint32_t processor_id = 0;
  uint32_t data_end = 0;
  bool common_ram = false;

  std::vector<Reported> reports;
  std::map<std::string, uint32_t> functions, variables;
  std::set<uint32_t> referenced;  // identifiers the program uses
  std::map<std::string, std::pair<uint32_t, uint32_t>> section_data;  // id, size
  std::map<uint32_t, std::map<uint32_t, uint8_t>> init_bytes;
  std::vector<std::pair<uint32_t, uint32_t>> segments;  // start, free words
  std::vector<std::pair<uint32_t, uint32_t>> reserved;
  std::map<uint32_t, uint16_t> rom;
  std::map<uint32_t, uint32_t> rom_segment;
  std::map<uint32_t, uint32_t> labels;
  uint32_t next_label = 1000;
  uint32_t next_id = 100;
};

// Assembles SOURCE with gpasm into an object in the old COFF format; the path, or empty with
// the failure added to the test.
inline std::string AssembleObject(const std::string& dir, const std::string& name,
                                  const std::string& source, bool old_format = true) {
  std::ofstream(dir + "/" + name + ".asm") << source;
  std::vector<std::string> argv = {"gpasm", "-c"};
  if (old_format) argv.push_back("-C");
  argv.insert(argv.end(), {"-o", dir + "/" + name + ".o", dir + "/" + name + ".asm"});
  const test::ToolRun run = test::RunTool(argv, dir + "/" + name + ".gpasm.txt", dir);
  if (!run.ok) {
    ADD_FAILURE() << "gpasm failed for " << name << ":\n" << run.output << "\n" << source;
    return {};
  }
  return dir + "/" + name + ".o";
}

inline bool GputilsInstalled() {
  return test::ToolOnPath("gpasm") && test::ToolOnPath("gplink") && test::ToolOnPath("gpdasm");
}

// A RAM map with every address taken except the FREE ranges (first, last).
inline std::vector<uint8_t> RamMap(size_t size, const std::vector<std::pair<uint32_t, uint32_t>>& free) {
  std::vector<uint8_t> map(size, 0xFF);
  for (auto [first, last] : free)
    for (uint32_t a = first; a <= last && a < size; ++a) map[a] = 0;
  return map;
}

}  // namespace jx::formats::import_testing
