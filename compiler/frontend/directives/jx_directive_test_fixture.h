// A compile context over one source text with the directive unit bound, the staged device
// database, the device model of a chosen core, fuses and interrupt tables: enough to run the
// directives as the compiler does and read the .err file they leave.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/cores/traits/jx_core_traits.h"
#include "compiler/codegen/isa/jx_isa_device_model.h"
#include "compiler/frontend/directives/jx_directive_unit.h"
#include "compiler/frontend/source/jx_frontend_testing.h"

namespace jx::fe::testing {

inline const std::string kStagedDevices = std::string(JX_STAGE_DIR) + "/utils/devices.dat";

class DirectiveFixture {
 public:
  explicit DirectiveFixture(const CoreTraits& traits = JxhTraits())
      : tree_("directives"), db_(kStagedDevices), model_(traits, db_), isa_(model_),
        unit_(ctx_, services_, RulesOf(traits)) {
    services_.model = &model_;
    services_.device_file_name = [this] { return db_.GetDeviceFileName(); };
    services_.fuses = &fuses_;
    services_.isa_device = &isa_;
    services_.rom_output = &rom_;
    services_.interrupts = &interrupts_;
    services_.ids = &ids_;
    services_.set_opt_level = [this](uint16_t level) { opt_level = level; };
    services_.init_rom_segments = [this] { ++rom_segment_inits; };
    services_.register_device_builtins = [this](uint32_t) { ++builtin_registrations; };
    interrupts_.SelectInterruptTables(traits.interrupt_letter);
    unit_.Install();
  }

  static BuildCoreRules RulesOf(const CoreTraits& traits) {
    BuildCoreRules rules;
    rules.halve_numbers = traits.build == CoreBuild::kJxh;
    rules.vector_upper_bound = traits.build == CoreBuild::kJxh   ? 32767
                               : traits.build == CoreBuild::kJxm ? 2047
                                                                 : 511;
    return rules;
  }

  // Compiles SOURCE up to its end (the tokens are collected) and returns the .err text.
  std::string Run(const std::string& source, const std::string& extra_device_text = "") {
    Start(source, extra_device_text);
    tokens = Tokens(ctx_);
    return FinishErr(ctx_, tree_.Dir());
  }

  // Compile set-up on SOURCE: the first token is the look-ahead token.
  void Start(const std::string& source, const std::string& extra_device_text = "") {
    std::string path = tree_.Write("t.c", source);
    model_.ResetDeviceState();
    unit_.ResetForCompile();
    std::string base = path.substr(0, path.size() - 2);
    LocateDeviceDatabase(ctx_, base, "", "");
    SetupRequest request;
    request.base = base;
    request.extension = "c";
    request.extra_device_text = extra_device_text;
    request.error_style = 0xC002;
    uint8_t status = CompileSetup(ctx_, request);
    EXPECT_EQ(status, kNoError);
    if (status == kNoError) NextTokenFromSource(ctx_);
  }

  // The message numbers of the .err text in order, e.g. "E103" for an error 103, "W150".
  static std::string Numbers(const std::string& err) {
    std::string out;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
      if (line.size() < 6 || (line.compare(0, 4, "*** ") && line.compare(0, 4, ">>> ") &&
                              line.compare(0, 4, "--- ")))
        continue;
      size_t blank = line.find(' ', 4);
      size_t end = line.find(' ', blank + 1);
      if (blank == std::string::npos || end == std::string::npos) continue;
      out += (out.empty() ? "" : " ") + line.substr(4, 1) + line.substr(blank + 1, end - blank - 1);
    }
    return out;
  }

  // The same form for internal codes: "E103" for code 90.
  static std::string Codes(std::initializer_list<int> codes) {
    std::string out;
    for (int code : codes) {
      const ErrorTableEntry& row = LookupErrorRow(static_cast<uint8_t>(code));
      int cls = MessageClass(row.number);
      out += (out.empty() ? "" : " ") + std::string(cls == 2 ? "W" : cls == 3 ? "I" : "E") +
             std::to_string(row.number);
    }
    return out;
  }

  SourceTree tree_;
  CompileContext ctx_;
  DeviceDb db_;
  DeviceModel model_;
  codegen::DeviceModelIsaDevice isa_;
  codegen::FuseState fuses_;
  codegen::RomOutput rom_;
  interrupts::InterruptTables interrupts_;
  IdsTable ids_;
  DirectiveServices services_;
  DirectiveUnit unit_;
  std::vector<std::string> tokens;
  uint16_t opt_level = 0;
  int rom_segment_inits = 0;
  int builtin_registrations = 0;
};

}  // namespace jx::fe::testing
