// Test harness for the back end: builds code lists, translates them into one machine list and
// runs it in gpsim through the list-program support (program word 0 of a PIC18F452), so tests
// compare what the generated code computes with the host's own result.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compiler/codegen/backend/jx_backend.h"
#include "compiler/codegen/ir/jx_ir_env.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/ir/jx_ir_test_fakes.h"
#include "compiler/codegen/ir/jx_ir_types.h"

namespace jx::codegen::test {

class FakeBackendHost : public BackendHost {
 public:
  std::map<uint32_t, uint16_t> locations;  // identifier -> byte address (or bit address)
  std::map<uint32_t, bool> bit_identifiers;
  std::map<uint16_t, uint16_t> scratch_bytes;  // n -> address
  std::vector<uint16_t> glitch_bits;

  uint16_t IdentifierLocation(uint32_t identifier) override { return locations[identifier]; }
  bool IsBitIdentifier(uint32_t identifier) override { return bit_identifiers[identifier]; }
  bool IsGlitchSensitiveBit(uint16_t bit) override;
  uint16_t ScratchByteAddress(uint16_t function, uint16_t n) override {
    (void)function;
    return scratch_bytes.count(n) ? scratch_bytes[n] : static_cast<uint16_t>(scratch_base + n);
  }
  uint16_t scratch_base = 0x5F0;  // scratch byte n lies here + n unless scratch_bytes says
};

// A RAM variable of the test program.
struct Var {
  uint16_t address = 0;
  uint16_t type = ir::kTypeByte;
  ir::OPERAND op() const { return ir::NewOpAddrTyped(address, type); }
};

struct RunResult {
  bool ok = false;
  std::string error;
  std::map<uint32_t, uint8_t> ram;
  uint32_t Read(const Var& v) const;  // little-endian value of the variable
};

struct HarnessOptions {
  uint16_t opt_level = 5;
  bool pointer16 = false;        // 2-byte data pointers (FSR0L:FSR0H)
  uint16_t scratch_base = 0x5F0;  // see FakeBackendHost
  // Records put straight into Code() without a source line get this one (0: they keep none).
  uint16_t default_line = 0;
  uint64_t max_cycles = 2'000'000;
};

// The set-up the built-in library's generators are run in: their code put straight into Code()
// forms one source line, scratch bytes from 0x5E0, 2-byte data pointers unless asked.
inline HarnessOptions GeneratorHarnessOptions(bool pointer16 = true) {
  HarnessOptions options;
  options.pointer16 = pointer16;
  options.scratch_base = 0x5E0;
  options.default_line = 2;
  return options;
}

class BackendHarness {
 public:
  explicit BackendHarness(uint16_t opt_level = 5) : BackendHarness(HarnessOptions{.opt_level = opt_level}) {}
  explicit BackendHarness(const HarnessOptions& options);

  // Allocates a variable (addresses from 0x010 up, spread over the banks when asked).
  Var NewVar(uint16_t type, uint32_t initial);
  Var NewVarAt(uint16_t address, uint16_t type, uint32_t initial);
  // RAM bytes set before the code runs.
  void InitRam(uint16_t address, uint8_t value) { init_.push_back({address, value}); }
  void SkipToNextBank();
  // Identifier -> RAM address, for Var and &Var operands.
  void Locate(uint32_t identifier, uint16_t address) { host_.locations[identifier] = address; }
  // Bytes placed in program memory from BYTE_ADDRESS on (above the code).
  void SetRom(uint16_t byte_address, std::vector<uint8_t> bytes) {
    rom_address_ = byte_address;
    rom_ = std::move(bytes);
  }

  // The code list being built; each Add* starts a new source line unless same_line.
  ir::EXPR_RECORD& Code() { return code_; }
  ir::CODE_RECORD& Add(uint8_t op, const ir::OPERAND& dest, const ir::OPERAND& src1,
                       const ir::OPERAND& src2 = ir::NewOpNone(), bool same_line = false);
  uint16_t NewLabel() { return labels_.NewLabel(); }
  // A NOP record that defines LABEL.
  void Place(uint16_t label);
  void NextLine() { ++line_; }

  // Translates the list (status must stay 169), adds the closing loop, runs gpsim.
  RunResult Run(const std::vector<Var>& read_back);
  RunResult RunReading(const std::vector<uint32_t>& addresses);
  // Translates only; returns the status. The machine list stays in the emitter.
  ir::Status Translate();
  std::string ListingText() const;

  ir::IrEnv& Env() { return env_; }
  MachineEmitter& Emitter() { return *emitter_; }
  Backend& Back() { return *backend_; }
  FakeBackendHost& Host() { return host_; }
  uint16_t Scratch(uint8_t n) const { return static_cast<uint16_t>(0x000 + n); }

 private:
  struct Init {
    uint16_t address;
    uint8_t value;
  };
  HarnessOptions options_;
  ir::LabelCounter labels_;
  ir::BasicTypeFacts types_;
  ir::test::FakeServices services_;
  ir::IrEnv env_;
  FakeBackendHost host_;
  std::unique_ptr<MachineEmitter> emitter_;
  std::unique_ptr<Backend> backend_;
  ir::EXPR_RECORD code_;
  std::vector<Init> init_;
  uint16_t next_address_ = 0x010;
  uint16_t line_ = 1;
  bool translated_ = false;
  uint16_t end_label_ = 0;
  uint16_t rom_address_ = 0;
  std::vector<uint8_t> rom_;
};

// Little-endian bytes of VALUE for a variable of TYPE.
uint16_t TypeBytes(uint16_t type);
uint32_t Truncate(uint32_t value, uint16_t type);
int64_t SignedValue(uint32_t value, uint16_t type);

}  // namespace jx::codegen::test
