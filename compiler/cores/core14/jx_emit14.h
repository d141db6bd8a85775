// Machine-code emission of the 14-bit core for one function at a time: the machine list and
// its labels, the RAM bank that STATUS bits RP0 and RP1 select (tracked through the list, with
// the bank each label is reached in), bank selects in front of registers of another bank,
// repair of a skip that a bank select would split, the page-bit records in front of a jump
// that may leave the page, a W filter that drops loads of a value W already holds, and the
// fusion of a decrement or increment with its zero test. The 12-bit build shares this layer: its
// banks are 32 bytes selected by FSR bits 5 and 6, its page bits are STATUS bits 5 and 6, and
// with 8-bit pointers on a part of several banks the value the code keeps in FSR lives in a
// shadow byte that is copied into FSR right before each indirect access (a bank select would
// change FSR under it).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "compiler/codegen/emit/jx_emitter_base.h"
#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/isa/jx_machine_record.h"

namespace jx::core14 {

using codegen::MACHINE_RECORD;
using codegen::MachineLabel;

// What emission needs to know about the part.
struct Emit14Device {
  uint16_t scratch_address = 0x77;
  uint8_t scratch_size = 2;
  bool common_ram = true;   // registers 0x70..0x7F reach every bank
  uint8_t rom_pages = 1;    // program pages of 2048 words (1..4; 512 words on the 12-bit core)
  // The 12-bit core: 32-byte banks (addresses 0..15 in every bank) selected by FSR bits 5 and 6,
  // RAM_BANKS of them; page bits in STATUS.
  bool core12 = false;
  uint8_t ram_banks = 4;
  // 12-bit core with 8-bit pointers on a part of several banks: the byte that stands for FSR,
  // and a second byte that holds W while FSR is loaded (0: none).
  uint16_t fsr_shadow = 0;
  uint16_t fsr_shadow2 = 0;
};

class Emitter14 : public codegen::EmitterBase {
 public:
  explicit Emitter14(ir::LabelCounter& labels, Emit14Device device = {});

  void SetDevice(const Emit14Device& device) { device_ = device; }
  const Emit14Device& Device() const { return device_; }

  // A function's code begins: an empty list, no labels, bank 0, nothing known of W.
  void ResetMachineList();
  // A compile begins: the directive states too.
  void ResetForCompile();

  // ---- Emitters ----------------------------------------------------------------------------
  // `EmitMachineInstr`: VALUE is a register, a bit address (BCF..BTFSS), a literal or a label.
  void EmitInstruction(uint8_t id, uint16_t value) override;
  void EmitInstrFlags(uint8_t id, uint16_t flags, uint16_t value) override;
  // `EmitMachineOperand`.
  void EmitOperandInstrFlags(uint8_t id, uint16_t flags, const ir::OPERAND& operand) override;
  // `AppendMachineInstr`: the bank-aware core. REGISTER is the data address the instruction
  // addresses.
  void AppendMachineInstr(uint8_t id, uint16_t value, uint16_t line, uint16_t flags,
                          uint16_t extra, uint16_t reg);
  // A record stored as it stands: no bank decision, no W filter (code that runs in a bank it
  // cannot know, such as the interrupt entry).
  void EmitRaw(uint8_t id, uint16_t value, uint16_t flags = 0);

  // ---- Labels ------------------------------------------------------------------------------
  // `PlaceMachineLabel`.
  void DefineMachineLabel(uint16_t label) override;
  void AddMachineLabel(uint16_t label, uint16_t record) override;
  bool RecordHasLabel(uint16_t record) const;
  uint8_t KnownBankAtLabel(uint16_t label) const override;
  void SetLabelBank(uint16_t label, uint8_t bank) override;

  // ---- Banks, directives and state ---------------------------------------------------------
  // The RAM bank of a data address; kNoBank for registers every bank reaches.
  uint8_t BankOf(uint16_t reg) const;
  // `SelectRamBank`: BCF/BSF of RP0 and RP1 where BANK differs from the current one, listed
  // under the source line of the record before them.
  void SelectRamBank(uint8_t bank) { SelectRamBankForLine(bank, LastLine()); }
  // The same, listed under LINE: the line of the instruction or label the bank is selected for.
  void SelectRamBankForLine(uint8_t bank, uint16_t line);
  // Directives of the code generator ("CGEN" kinds 1 to 6).
  void MachineDirective(uint16_t kind, uint16_t value) override;
  uint16_t KnownW() const { return known_w_; }
  void ForgetW() { known_w_ = 0; }
  bool SkipPending() const { return skip_pending_; }
  // The last record is a skip and more than one instruction must follow it as one: the skip is
  // repaired as for a bank select (the caller emits the instructions, then calls
  // EndRepairedSkip).
  bool RepairSkipIfPending();
  void EndRepairedSkip();

  // ---- Editing (peephole pass) -------------------------------------------------------------
  void DeleteMachineRecords(uint16_t first, uint16_t last) override;
  // The skip + GOTO pair of `BankPeepholePass` step c: when TARGET is placed right after the
  // instruction that follows the GOTO, the skip is inverted and the GOTO deleted.
  void RememberSkipOverGoto(uint16_t skip_record, uint16_t target);

 private:
  struct BankPoint {
    uint8_t bank;
    uint16_t record;
  };
  struct PendingRepair {
    bool active = false;
    uint8_t saved_bank = 0;
    uint16_t after_label = 0;
    bool close_after_next = false;  // closed by the next instruction stored
  };

  // The bank the instruction needs (kNoBank: none).
  uint8_t RequiredRamBank(uint8_t id, uint16_t& value, uint16_t reg, uint16_t flags);
  void RepairSkip(PendingRepair& repair);
  void FinishRepair(const PendingRepair& repair, uint8_t id);
  void StoreThroughWFilter(uint8_t id, uint16_t value, uint16_t line, uint16_t flags,
                           uint16_t extra, uint16_t reg);
  void StoreMachineRecord(uint8_t id, uint16_t value, uint16_t line, uint16_t flags,
                          uint16_t extra, uint16_t reg);
  void AppendRecord(uint8_t id, uint16_t value, uint16_t line, uint16_t flags, uint16_t extra,
                    uint16_t reg);
  bool IsScratch(uint16_t reg) const;
  bool NeedsNoBank(uint16_t reg) const;
  // 12-bit core: FSR addressed by the code becomes the shadow byte; an indirect access first
  // copies the shadow into FSR when FSR may differ from it.
  void RedirectFsr(uint8_t id, uint16_t& value, uint16_t& reg);
  void LoadFsrFromShadow(uint16_t line, PendingRepair& repair);
  void PlaceLabelAt(uint16_t label, uint16_t record);

  Emit14Device device_;
  std::unordered_map<uint16_t, uint8_t> label_banks_;
  std::vector<BankPoint> bank_points_;
  uint16_t bank_points_at_ = 0xFFFF;  // Count when bank_points_ was last valid
  PendingRepair open_repair_;

  bool fsr_synced_ = false;  // FSR holds the shadow byte's value
  uint16_t known_w_ = 0;
  uint16_t last_inc_dec_ = 0;
  uint16_t pending_label_record_ = 0;  // a label placed at the next record
  uint16_t skip_goto_record_ = 0;      // step c of the peephole pass: the skip's record
  uint16_t skip_goto_target_ = 0;
  bool bank_relative_ = false;  // directive 3
  bool no_optimize_ = false;    // directive 4
};

}  // namespace jx::core14
