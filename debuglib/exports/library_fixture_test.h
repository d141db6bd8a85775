// Test fixture: one debugger library on a fake clock, its USB transport over a fake driver
// whose device is wired to a simulated unit, a target factory that knows a few parts, and a
// settings file of its own.
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/clock/jx_clock.h"
#include "common/testsupport/jx_golden.h"
#include "debuglib/exports/dbg_library.h"
#include "debuglib/exports/export_rules.h"
#include "debuglib/sim/sim_peer.h"
#include "debuglib/sim/sim_unit.h"
#include "debuglib/transport/d2_comm.h"
#include "debuglib/transport/fake_ftdi_driver.h"

namespace jx::dbg::test {

// A target factory with a table of parts: a part matches an ID when the ID's masked bits equal
// its ID, in one of its families.
class FakeTargetFactory final : public TTargetFactory {
 public:
  struct Part {
    std::string name;
    uint16_t id;
    uint16_t mask;
    uint8_t family_set;
  };
  class FakeTarget final : public TTarget {
   public:
    explicit FakeTarget(std::string name) : name_(std::move(name)) {}
    std::string GetPartName() const override { return name_; }
    void BeginProgramRead(int32_t) override { ++prepared; }
    bool IsDebugCapable() const override { return true; }
    void SetTargetOutput(std::function<void(uint8_t)> callback) override { output = std::move(callback); }
    int prepared = 0;
    std::function<void(uint8_t)> output;

   private:
    std::string name_;
  };

  std::vector<Part> parts = {{"PIC16F877A", 0x0E20, 0x3FE0, 0x02},
                             {"PIC12F508", 0x0500, 0x3FE0, 0x80},
                             {"PIC18F452", 0x0420, 0xFFE0, 0x08},
                             {"DSPIC30F2010", 0x0040, 0xFFFF, 0x40}};
  // Names a lookup by name also answers, with the part they stand for.
  std::vector<std::pair<std::string, std::string>> aliases;
  std::vector<std::string> lookups;

  TTarget* CurrentTarget() override { return current_.get(); }
  TTarget* TargetByDeviceID(uint16_t id, uint8_t family_set) override {
    lookups.push_back("id " + Hex4(id) + " in " + std::to_string(family_set));
    for (const Part& p : parts) {
      if ((p.family_set & family_set) && (id & p.mask) == p.id) return Adopt(p.name);
    }
    return nullptr;
  }
  TTarget* TargetByName(const std::string& name) override {
    lookups.push_back("name " + name);
    for (const auto& [alias, part] : aliases) {
      if (alias == name) return Adopt(part);
    }
    for (const Part& p : parts) {
      if (p.name == name) return Adopt(name);
    }
    return nullptr;
  }
  void SetTargetOutput(std::function<void(uint8_t)> callback) override {
    output_ = std::move(callback);
    if (current_) current_->SetTargetOutput(output_);
  }
  FakeTarget* Current() { return current_.get(); }

 private:
  TTarget* Adopt(const std::string& name) {
    if (!current_ || current_->GetPartName() != name) {
      current_ = std::make_unique<FakeTarget>(name);
      current_->SetTargetOutput(output_);
    }
    return current_.get();
  }
  std::unique_ptr<FakeTarget> current_;
  std::function<void(uint8_t)> output_;
};

// Places a device ID where each family's ID is read from (the simulated unit answers reads of
// its program memory alike for every family).
inline void PlaceDeviceId(sim::SimUnit& unit, int address, uint32_t id, int bytes) {
  Bytes& rom = unit.Memory().rom;
  if (rom.size() < static_cast<size_t>(address + bytes)) rom.resize(static_cast<size_t>(address + bytes), 0xFF);
  for (int i = 0; i < bytes; ++i) rom[static_cast<size_t>(address + i)] = static_cast<uint8_t>(id >> (8 * i));
}

struct LibraryFixture {
  explicit LibraryFixture(sim::SimConfig config = {}) : unit(std::move(config)) {
    driver.Devices.resize(1);
    driver.Devices[0].Peer = &peer;
    // A PIC16F877A of silicon revision 1 by default.
    PlaceDeviceId(unit, 0x2006, 0x0E21, 2);
    TLibraryConfig library_config;
    library_config.Usb = &driver;
    library_config.UserStateDir = dir + "/state";
    library_config.MakeTransport = [this](TDebuggerLibrary& library) {
      ++transports_made;
      auto transport = std::make_unique<TD2Comm>(driver);
      transport->OnConnectionLost = [this, &library](const std::string& text) {
        lost.push_back(text);
        library.ReportConnectionLost(text);
      };
      return std::unique_ptr<TIcdTransport>(std::move(transport));
    };
    library_config.MakeTargetFactory = [this](TTargetServices& services) {
      auto factory = std::make_unique<FakeTargetFactory>();
      targets = factory.get();
      this->services = &services;
      return std::unique_ptr<TTargetFactory>(std::move(factory));
    };
    library = std::make_unique<TDebuggerLibrary>(clock, library_config);
    WriteSettings("");
  }

  // The settings file with TEXT under the library's section (empty: no section).
  void WriteSettings(const std::string& text) {
    std::ofstream out(ini);
    if (!text.empty()) out << "[ICD-VLINK]\n" << text;
  }

  // Runs OP behind RULE; the error text comes back in ERROR.
  bool Run(const TExportRule& rule, std::string& error, const TOperation& op) {
    DbgShortString err{};
    const bool result = library->Run(rule, &err, 255, op);
    error = FromShortString(&err);
    return result;
  }
  bool Establish(std::string& error) {
    return Run(rules::kEstablish, error, [&](std::string& e) { return library->EstablishCommunication(ini, e); });
  }
  bool Establish() {
    std::string error;
    return Establish(error);
  }

  jx::FakeClock clock{0};
  sim::SimUnit unit;
  sim::SimPeer peer{unit, clock};
  FakeFtdiDriver driver;
  std::string dir = jx::test::MakeTempDir("jx_dbg_library");
  std::string ini = dir + "/jxw.ini";
  FakeTargetFactory* targets = nullptr;
  TTargetServices* services = nullptr;
  std::vector<std::string> lost;
  // Transports the library has made.
  int transports_made = 0;
  std::unique_ptr<TDebuggerLibrary> library;
};

}  // namespace jx::dbg::test
