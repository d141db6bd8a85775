// Machine-code emission for one function at a time: the machine list, its labels and the
// bank each label needs, bank selection (MOVLB) before banked registers, repair of a skip
// that would otherwise skip an inserted MOVLB, the second words of two-word instructions, W
// tracking that drops reloads of W, and the emission directives of the code generator.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "compiler/codegen/emit/jx_emitter_base.h"
#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/isa/jx_machine_record.h"

namespace jx::codegen {

// What emission needs to know about the part.
struct EmitDevice {
  uint8_t access_split = 0x7F;   // last RAM address of the access bank's lower part
  uint16_t scratch_address = 0;  // compiler scratch area (S0 is its first byte)
  uint8_t scratch_size = 5;
  bool tblrd_erratum = false;    // every table read needs a following empty word
};

// `PendingSkipFix`: a skip over a jump at the end of a block, settled by the next label.
struct PendingSkipFix {
  uint16_t Index = 0xFFFF;  // the BTFSC/BTFSS record; 0xFFFF = none
  uint16_t Label = 0;
  uint8_t ExtraWords = 0;   // 0 one-word jump, 1 GOTO (with its second word)
};

class MachineEmitter : public EmitterBase {
 public:
  static constexpr uint16_t kStatusReg = 0xFD8;
  static constexpr uint16_t kWreg = 0xFE8;

  explicit MachineEmitter(ir::LabelCounter& labels, EmitDevice device = {});

  void SetDevice(const EmitDevice& device) { device_ = device; }
  const EmitDevice& Device() const { return device_; }

  // `ResetMachineList`: empties the list and the label lists; bank 0, ForceBank off.
  void ResetMachineList();
  // A compilation starts: no pending skip fix.
  void ResetForCompile();

  // ---- Emitters --------------------------------------------------------------------------
  void EmitInstruction(uint8_t instr, uint16_t operand) override;
  void EmitInstrFlags(uint8_t instr, uint16_t flags, uint16_t operand) override;
  void EmitOperandInstrFlags(uint8_t instr, uint16_t flags, const ir::OPERAND& operand) override;
  void EmitOperandInstrOffset(uint8_t instr, const ir::OPERAND& operand, uint16_t offset);
  // The bank-aware core. REG_ADDR is the file register the instruction addresses.
  void EmitMachine(uint8_t instr, uint16_t operand, uint16_t line, uint16_t reg_addr,
                   uint16_t extra, uint16_t flags);

  // ---- Labels ----------------------------------------------------------------------------
  void DefineMachineLabel(uint16_t label) override;
  void AddMachineLabel(uint16_t label, uint16_t record) override;
  bool IsLabelAtRecord(uint16_t record, uint16_t label) const;
  uint16_t MachineLabelIndex(uint16_t label) const;  // 65535 when none
  uint8_t KnownBankAtLabel(uint16_t label) const override;
  void SetLabelBank(uint16_t label, uint8_t bank) override;

  // ---- Directives and state --------------------------------------------------------------
  // Kinds 1, 3, 4, 5, 6 and 129.
  void MachineDirective(uint16_t kind, uint16_t value) override;
  uint16_t WState() const { return w_state_; }
  uint16_t CompareState() const { return compare_state_; }

  // ---- Editing the list (peephole pass, optimizer) ----------------------------------------
  void DeleteMachineRecords(uint16_t first, uint16_t last) override;
  void MoveMachineRecord(uint16_t to, uint16_t from, uint16_t keep);
  void RelabelRecord(uint16_t old_record, uint16_t new_record);
  PendingSkipFix& SkipFix() { return skip_fix_; }

 private:
  struct BankPoint {
    uint8_t bank;
    uint16_t record;
  };

  bool BankForInstruction(uint8_t instr, uint16_t& operand, uint16_t reg_addr, uint16_t flags,
                          uint16_t line, uint8_t& bank);
  void FixSkipBeforeBankSwitch(uint16_t line);
  void SelectBank(uint8_t bank, uint16_t line, bool force);
  void EmitTracked(uint8_t instr, uint16_t operand, uint16_t line, uint16_t reg_addr,
                   uint16_t extra, uint16_t flags);
  void AppendMachineRecord(uint8_t instr, uint16_t operand, uint16_t line, uint16_t extra,
                           uint16_t flags, uint16_t reg_addr);
  void AppendRaw(uint8_t instr, uint16_t operand, uint16_t line, uint16_t flags);
  bool RecordHasLabel(uint16_t record) const;
  void UpdateLabelFlag(uint16_t record);

  EmitDevice device_;
  std::vector<std::pair<uint16_t, uint8_t>> label_banks_;
  std::vector<BankPoint> bank_at_point_;
  uint16_t bank_point_valid_ = 0;
  PendingSkipFix skip_fix_;

  uint8_t saved_bank_ = 0;
  uint16_t pending_label_index_ = 0;
  uint16_t w_state_ = 0;
  uint16_t compare_state_ = 0;
  bool eight_bit_addresses_ = false;  // directive 3
  uint16_t mark_flag_ = 0;            // directive 4
  uint16_t pending_exit_label_ = 0;   // exit label of the skip being repaired
};

}  // namespace jx::codegen
