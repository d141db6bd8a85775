// Test harness for the back end: builds code lists, translates them into one machine list,
// places it at program word 0 of a PIC18F452 image, writes an Intel HEX file and runs it in
// gpsim, so tests compare what the generated code computes with the host's own result.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compiler/codegen/backend/jx_backend.h"
#include "compiler/codegen/ir/jx_ir_list.h"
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
    return scratch_bytes.count(n) ? scratch_bytes[n] : static_cast<uint16_t>(0x5F0 + n);
  }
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

class BackendHarness {
 public:
  explicit BackendHarness(uint16_t opt_level = 5);

  // Allocates a variable (addresses from 0x010 up, spread over the banks when asked).
  Var NewVar(uint16_t type, uint32_t initial);
  Var NewVarAt(uint16_t address, uint16_t type, uint32_t initial);
  // RAM bytes set before the code runs.
  void InitRam(uint16_t address, uint8_t value) { init_.push_back({address, value}); }
  void SkipToNextBank();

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
  // Translates only; returns the status. The machine list stays in the emitter.
  ir::Status Translate();
  std::string ListingText() const;

  MachineEmitter& Emitter() { return *emitter_; }
  Backend& Back() { return *backend_; }
  FakeBackendHost& Host() { return host_; }
  uint16_t Scratch(uint8_t n) const { return static_cast<uint16_t>(0x000 + n); }

 private:
  struct Init {
    uint16_t address;
    uint8_t value;
  };
  std::string BuildHex(uint32_t& stop_byte_address);

  ir::LabelCounter labels_;
  ir::BasicTypeFacts types_;
  FakeBackendHost host_;
  std::unique_ptr<MachineEmitter> emitter_;
  std::unique_ptr<Backend> backend_;
  ir::EXPR_RECORD code_;
  std::vector<Init> init_;
  uint16_t next_address_ = 0x010;
  uint16_t line_ = 1;
  bool translated_ = false;
  uint16_t end_label_ = 0;
};

// Little-endian bytes of VALUE for a variable of TYPE.
uint16_t TypeBytes(uint16_t type);
uint32_t Truncate(uint32_t value, uint16_t type);
int64_t SignedValue(uint32_t value, uint16_t type);

}  // namespace jx::codegen::test
