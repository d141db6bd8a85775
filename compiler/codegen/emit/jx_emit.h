// Machine-code emission for one function at a time: the machine list, its labels and the
// bank each label needs, bank selection (MOVLB) before banked registers, repair of a skip
// that would otherwise skip an inserted MOVLB, the second words of two-word instructions, W
// tracking that drops reloads of W, and the emission directives of the code generator.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/codegen/ir/jx_ir_coderefs.h"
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

struct MachineLabel {
  uint16_t label = 0;
  uint16_t record = 0;
};

class MachineEmitter {
 public:
  static constexpr uint8_t kNoBank = 0xFF;
  static constexpr uint16_t kStatusReg = 0xFD8;
  static constexpr uint16_t kWreg = 0xFE8;

  MachineEmitter(ir::LabelCounter& labels, EmitDevice device = {});

  void SetDevice(const EmitDevice& device) { device_ = device; }
  const EmitDevice& Device() const { return device_; }
  uint16_t OptLevel() const { return opt_level_; }
  void SetOptLevel(uint16_t level) { opt_level_ = level; }
  ir::LabelCounter& Labels() { return labels_; }

  // `ResetMachineList`: empties the list and the label lists; bank 0, ForceBank off.
  void ResetMachineList();
  // A compilation starts: no pending skip fix.
  void ResetForCompile();

  // ---- The machine list (records 1..Count) -------------------------------------------
  uint16_t Count() const { return static_cast<uint16_t>(records_.size() - 1); }
  MACHINE_RECORD& Record(uint16_t i) { return records_[i]; }
  const MACHINE_RECORD& Record(uint16_t i) const { return records_[i]; }
  const std::vector<MachineLabel>& LabelList() const { return label_list_; }

  // ---- Emitters --------------------------------------------------------------------------
  void SetEmitLine(uint16_t line) { line_ = line; }
  uint16_t EmitLine() const { return line_; }
  void EmitInstruction(uint8_t instr, uint16_t operand);
  void EmitInstrFlags(uint8_t instr, uint16_t flags, uint16_t operand);
  // Value = OPERAND.Value; a code-reference index in OPERAND.Offset gives Extra, Flags and
  // Line; a label operand adds flag 0x200.
  void EmitOperandInstr(uint8_t instr, const ir::OPERAND& operand);
  void EmitOperandInstrFlags(uint8_t instr, uint16_t flags, const ir::OPERAND& operand);
  void EmitOperandInstrOffset(uint8_t instr, const ir::OPERAND& operand, uint16_t offset);
  // The bank-aware core. REG_ADDR is the file register the instruction addresses.
  void EmitMachine(uint8_t instr, uint16_t operand, uint16_t line, uint16_t reg_addr,
                   uint16_t extra, uint16_t flags);

  // ---- Labels ----------------------------------------------------------------------------
  void DefineMachineLabel(uint16_t label);
  void AddMachineLabel(uint16_t label, uint16_t record);
  bool IsLabelAtRecord(uint16_t record, uint16_t label) const;
  uint16_t LabelRecordIndex(uint16_t label) const;   // 0 when none
  uint16_t MachineLabelIndex(uint16_t label) const;  // 65535 when none
  uint8_t KnownBankAtLabel(uint16_t label) const;    // kNoBank when none
  void SetLabelBank(uint16_t label, uint8_t bank);

  // ---- Directives and state --------------------------------------------------------------
  // Kinds 1, 3, 4, 5, 6 and 129; kind 2 stores VALUE as the RAM-data word (the caller passes
  // the register address it names).
  void MachineDirective(uint16_t proc, uint16_t kind, uint16_t value);
  uint16_t RamDataWord() const { return ram_data_word_; }
  void ClearRamDataWord() { ram_data_word_ = 0xFFFF; }
  uint8_t CurrentBank() const { return bank_; }
  void SetCurrentBank(uint8_t bank) { bank_ = bank; }
  void SetForceBank(bool on) { force_bank_ = on; }
  uint16_t WState() const { return w_state_; }
  uint16_t CompareState() const { return compare_state_; }

  ir::CodeRefTable& CodeRefs() { return code_refs_; }
  uint8_t AddCodeRef(uint16_t value, uint8_t count, uint16_t proc, uint8_t flags) {
    return code_refs_.AddCodeRef(value, count, proc, flags, line_);
  }
  void ClearCodeRefs() { code_refs_.ClearCodeRefs(); }

  // ---- Editing the list (peephole pass, optimizer) ----------------------------------------
  // InstrId of record Count + DELTA (113 outside the list).
  uint8_t MachineRecordInstr(int delta) const;
  // True when a label names the next record: code after it is reached from elsewhere too.
  bool LabelAtNextRecord() const { return RecordHasLabel(static_cast<uint16_t>(Count() + 1)); }
  void DeleteMachineRecords(uint16_t first, uint16_t last);
  void MoveMachineRecord(uint16_t to, uint16_t from, uint16_t keep);
  void RelabelRecord(uint16_t old_record, uint16_t new_record);
  PendingSkipFix& SkipFix() { return skip_fix_; }
  // A record index of the caller's that deletions keep pointing at the same record.
  void TrackCursor(uint16_t* cursor) { cursor_ = cursor; }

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
  uint16_t LastLine() const;
  bool RecordHasLabel(uint16_t record) const;
  void UpdateLabelFlag(uint16_t record);

  ir::LabelCounter& labels_;
  EmitDevice device_;
  std::vector<MACHINE_RECORD> records_;
  std::vector<MachineLabel> label_list_;
  std::vector<std::pair<uint16_t, uint8_t>> label_banks_;
  std::vector<BankPoint> bank_at_point_;
  uint16_t bank_point_valid_ = 0;
  ir::CodeRefTable code_refs_;
  PendingSkipFix skip_fix_;
  uint16_t* cursor_ = nullptr;

  uint16_t opt_level_ = 5;
  uint16_t saved_opt_level_ = 5;
  uint16_t line_ = 0;
  uint8_t bank_ = 0;
  uint8_t saved_bank_ = 0;
  bool force_bank_ = false;
  uint16_t pending_label_index_ = 0;
  uint16_t w_state_ = 0;
  bool skip_pending_ = false;
  uint16_t compare_state_ = 0;
  bool eight_bit_addresses_ = false;  // directive 3
  uint16_t mark_flag_ = 0;            // directive 4
  bool opt_marker_ = false;           // directive 6
  uint16_t ram_data_word_ = 0xFFFF;   // directive 2
  uint16_t pending_exit_label_ = 0;   // exit label of the skip being repaired
};

}  // namespace jx::codegen
