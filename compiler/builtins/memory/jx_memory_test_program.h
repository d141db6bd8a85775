// Test support: a code list translated by the back end for a PIC18F452 with 2-byte data
// pointers (the 16-bit core's default), placed at program word 0, run in gpsim, RAM read back.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compiler/codegen/backend/jx_backend.h"
#include "compiler/codegen/ir/jx_ir_env.h"
#include "compiler/codegen/ir/jx_ir_test_fakes.h"

namespace jx::builtins::test {

class TestProgram : public jx::codegen::BackendHost {
 public:
  explicit TestProgram(bool pointer16 = true);

  jx::ir::EXPR_RECORD& Code() { return code_; }
  jx::ir::IrEnv& Env() { return env_; }
  // Identifier -> RAM address, for Var and &Var operands.
  void Place(uint32_t identifier, uint16_t address) { locations_[identifier] = address; }
  void InitRam(uint16_t address, uint8_t value) { init_.push_back({address, value}); }
  // Bytes placed in program memory from BYTE_ADDRESS on (above the code).
  void SetRom(uint16_t byte_address, std::vector<uint8_t> bytes) {
    rom_address_ = byte_address;
    rom_ = std::move(bytes);
  }

  struct Result {
    bool ok = false;
    std::string error;
    std::map<uint32_t, uint8_t> ram;
  };
  Result Run(const std::vector<uint32_t>& read_back);
  std::string Listing() const;

  // BackendHost
  uint16_t IdentifierLocation(uint32_t identifier) override { return locations_[identifier]; }
  bool IsBitIdentifier(uint32_t) override { return false; }
  uint16_t ScratchByteAddress(uint16_t, uint16_t n) override {
    return static_cast<uint16_t>(0x5E0 + n);
  }

 private:
  std::string BuildHex(uint32_t& stop_byte_address);

  jx::ir::LabelCounter labels_;
  jx::ir::BasicTypeFacts types_;
  jx::ir::test::FakeServices services_;
  jx::ir::IrEnv env_;
  std::unique_ptr<jx::codegen::MachineEmitter> emitter_;
  std::unique_ptr<jx::codegen::Backend> backend_;
  jx::ir::EXPR_RECORD code_;
  std::map<uint32_t, uint16_t> locations_;
  struct Init {
    uint16_t address;
    uint8_t value;
  };
  std::vector<Init> init_;
  uint16_t end_label_ = 0;
  uint16_t rom_address_ = 0;
  std::vector<uint8_t> rom_;
};

}  // namespace jx::builtins::test
