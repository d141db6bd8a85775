// What every core's emission layer shares: the machine list of one function (records 1..Count)
// with its labels and code references, the emission line and the state the code-generator
// directives keep, and the emission interface the shared back end, call generator and
// placement write through. How an instruction is stored (bank selection, skip repair, W
// tracking) is each core's own.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/codegen/ir/jx_ir_coderefs.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/isa/jx_machine_record.h"

namespace jx::codegen {

// The detail of the limit of one function's machine list.
inline constexpr const char* kMachineListLimit = "function longer than 65534 program words";

struct MachineLabel {
  uint16_t label = 0;
  uint16_t record = 0;
};

class EmitterBase {
 public:
  static constexpr uint8_t kNoBank = 0xFF;

  virtual ~EmitterBase() = default;
  EmitterBase(const EmitterBase&) = delete;
  EmitterBase& operator=(const EmitterBase&) = delete;

  uint16_t OptLevel() const { return opt_level_; }
  void SetOptLevel(uint16_t level) { opt_level_ = level; }
  // Code the optimizer must leave alone begins (the level in force is kept for its end) or
  // ends.
  void SuspendOptimizer() {
    saved_opt_level_ = opt_level_;
    opt_level_ = 0;
  }
  void ResumeOptimizer() { opt_level_ = saved_opt_level_; }
  ir::LabelCounter& Labels() { return labels_; }

  // ---- The machine list (records 1..Count) -------------------------------------------------
  // At most kMaxRecords records, so a 16-bit index holds every one and 65535 stays free (it
  // means "none"): every loop over the list with a 16-bit index ends. A function's code past
  // it (no program page holds so many words) ends the compile with "Internal compiler limit
  // reached".
  static constexpr uint16_t kMaxRecords = UINT16_MAX - 1;
  uint16_t Count() const { return static_cast<uint16_t>(records_.size() - 1); }
  MACHINE_RECORD& Record(uint16_t i) { return records_[i]; }
  const MACHINE_RECORD& Record(uint16_t i) const { return records_[i]; }
  const std::vector<MachineLabel>& LabelList() const { return label_list_; }
  // The id of record Count + DELTA; outside the list the core's id of no instruction.
  uint8_t MachineRecordInstr(int delta) const;
  // True when a label names the next record: code after it is reached from elsewhere too.
  bool LabelAtNextRecord() const { return LabelAtPosition(static_cast<uint16_t>(Count() + 1)) != 0; }
  // The record a label stands at (the one defined last), 0 when none.
  uint16_t LabelRecordIndex(uint16_t label) const;
  // The first label listed at POSITION, 0 when none.
  uint16_t LabelAtPosition(uint16_t position) const;

  // ---- Emission ----------------------------------------------------------------------------
  void SetEmitLine(uint16_t line) { line_ = line; }
  uint16_t EmitLine() const { return line_; }
  // VALUE is a register, a bit address (the bit forms), a literal or a label.
  virtual void EmitInstruction(uint8_t id, uint16_t value) = 0;
  virtual void EmitInstrFlags(uint8_t id, uint16_t flags, uint16_t value) = 0;
  // The operand's value, with the code reference in its Offset giving Extra, Flags and Line;
  // a label operand adds the label-operand flag.
  virtual void EmitOperandInstrFlags(uint8_t id, uint16_t flags, const ir::OPERAND& operand) = 0;
  void EmitOperandInstr(uint8_t id, const ir::OPERAND& operand) {
    EmitOperandInstrFlags(id, 0, operand);
  }

  // ---- Labels and banks --------------------------------------------------------------------
  // The label stands at the next record; the path falling into it selects the bank the label
  // is reached in.
  virtual void DefineMachineLabel(uint16_t label) = 0;
  virtual void AddMachineLabel(uint16_t label, uint16_t record) = 0;
  virtual uint8_t KnownBankAtLabel(uint16_t label) const = 0;  // kNoBank when none
  virtual void SetLabelBank(uint16_t label, uint8_t bank) = 0;
  uint8_t CurrentBank() const { return bank_; }
  void SetCurrentBank(uint8_t bank) { bank_ = bank; }
  void SetForceBank(bool on) { force_bank_ = on; }

  // ---- Directives and state ----------------------------------------------------------------
  // The code generator's directives ("CGEN" kinds 1 to 6, and the cores' own); kind 2 keeps
  // VALUE as the RAM-data word (the caller passes the register address it names).
  virtual void MachineDirective(uint16_t kind, uint16_t value) = 0;
  uint16_t RamDataWord() const { return ram_data_word_; }
  void ClearRamDataWord() { ram_data_word_ = 0xFFFF; }

  ir::CodeRefTable& CodeRefs() { return code_refs_; }
  uint8_t AddCodeRef(uint16_t value, uint8_t count, uint16_t proc, uint8_t flags) {
    return code_refs_.AddCodeRef(value, count, proc, flags, line_);
  }
  void ClearCodeRefs() { code_refs_.ClearCodeRefs(); }

  // ---- Editing -----------------------------------------------------------------------------
  // Removes records FIRST..LAST; labels on them move to the record that follows.
  virtual void DeleteMachineRecords(uint16_t first, uint16_t last) = 0;
  // A record index of the caller's that deletions keep pointing at the same record.
  void TrackCursor(uint16_t* cursor) { cursor_ = cursor; }

 protected:
  // NO_RECORD_ID: the id MachineRecordInstr gives outside the list; OPT_LEVEL: the level
  // before any is set.
  EmitterBase(ir::LabelCounter& labels, uint8_t no_record_id, uint16_t opt_level)
      : labels_(labels), no_record_id_(no_record_id), opt_level_(opt_level), saved_opt_level_(opt_level) {}

  // An empty list (record 0 is a placeholder) and no labels.
  void ClearList();
  // Appends R as record Count + 1; past kMaxRecords, IrError (kErrLimit).
  void PushRecord(const MACHINE_RECORD& r);
  uint16_t LastLine() const { return Count() ? records_[Count()].Line : line_; }
  // What the code reference an operand's Offset names adds to its record: Extra, Flags and
  // Line (left as they are when it names none).
  void ApplyCodeRef(const ir::OPERAND& operand, uint16_t& extra, uint16_t& flags,
                    uint16_t& line) const;
  // Erases records FIRST..LAST (FIRST valid, LAST clamped to the list), moves their labels to
  // the record now at FIRST and keeps the cursor on its record. Returns how many records went
  // (0 when none) and in MOVED_LABEL whether a label moved.
  uint16_t EraseRecords(uint16_t first, uint16_t last, bool& moved_label);

  ir::LabelCounter& labels_;
  std::vector<MACHINE_RECORD> records_ = std::vector<MACHINE_RECORD>(1);
  std::vector<MachineLabel> label_list_;
  ir::CodeRefTable code_refs_;
  uint16_t* cursor_ = nullptr;
  const uint8_t no_record_id_;

  uint16_t opt_level_;
  uint16_t saved_opt_level_;
  uint16_t line_ = 0;
  uint8_t bank_ = 0;
  bool force_bank_ = false;
  bool skip_pending_ = false;   // the last record is a skip
  bool opt_marker_ = false;     // directive 6
  uint16_t ram_data_word_ = 0xFFFF;  // directive 2
};

}  // namespace jx::codegen
