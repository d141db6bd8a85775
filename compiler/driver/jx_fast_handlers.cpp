/*
 * Looks through the placed program words of each high-priority handler, and of the functions it
 * reaches, and reports the register groups they use that need saving. CheckFastHandlers walks the
 * interrupt slots and hands each handler's procedure number to UnsavedRegistersOf, which decodes
 * the ROM images word by word and marks groups with the help of GroupOf. The names that come back
 * become the detail of one warning per slot. The scan reads finished code, so the images and the
 * placement list must be filled before it runs.
 */
#include "compiler/driver/jx_fast_handlers.h"

#include <array>

#include "common/interrupts/jx_interrupts.h"
#include "compiler/codegen/calls/jx_calls_base.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/driver/jx_compiler.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::driver {

namespace {

namespace op = codegen::op;

// "Fast interrupt handler uses registers its entry does not save:"
constexpr uint8_t kFastHandlerWarning = 173;

// The values index kGroupNames and set the order of the names in the warning. The three FSR groups
// must stay consecutive, because the LFSR case adds the pointer number to kFsr0.
enum Group { kScratch, kFsr0, kFsr1, kFsr2, kProd, kTable, kPclath, kGroups };
constexpr std::array<const char*, kGroups> kGroupNames = {"scratch", "FSR0", "FSR1", "FSR2",
                                                          "PROD", "TBLPTR", "PCLATH"};

// The group of a PIC18 register the entry does not save, or -1.
int GroupOf(uint16_t reg, uint16_t scratch_address, uint16_t scratch_size) {
  if (reg >= scratch_address && reg < scratch_address + scratch_size) return kScratch;
  // The indirect-access registers 0xFEB to 0xFEF count with the pointer itself, since an access
  // through them depends on FSR0; the next two lines do the same for FSR1 and FSR2.
  if (reg == 0xFE9 || reg == 0xFEA || (reg >= 0xFEB && reg <= 0xFEF)) return kFsr0;
  if (reg == 0xFE1 || reg == 0xFE2 || (reg >= 0xFE3 && reg <= 0xFE7)) return kFsr1;
  if (reg == 0xFD9 || reg == 0xFDA || (reg >= 0xFDB && reg <= 0xFDF)) return kFsr2;
  if (reg == 0xFF3 || reg == 0xFF4) return kProd;
  if (reg >= 0xFF5 && reg <= 0xFF8) return kTable;
  if (reg == 0xFFA || reg == 0xFFB) return kPclath;
  return -1;
}

}  // namespace

std::vector<std::string> UnsavedRegistersOf(const ir::ProcTable& procs, uint16_t handler,
                                            const codegen::RomImages& images,
                                            const std::vector<std::pair<uint32_t, uint32_t>>& placed,
                                            uint16_t scratch_address, uint16_t scratch_size) {
  std::array<bool, kGroups> used{};
  const std::vector<uint8_t> reached = codegen::FunctionsReachedFrom(procs, {handler});
  // Procedure numbers start at 1, so entry 0 is skipped.
  for (size_t f = 1; f < reached.size() && f < placed.size(); ++f) {
    if (!reached[f]) continue;
    const auto [first, length] = placed[f];
    // Reset for each function, so that its first word is never paired with the last instruction of
    // another.
    uint8_t previous = op::EMPTY_WORD;
    for (uint32_t w = first; w < first + length; ++w) {
      codegen::MACHINE_RECORD r;
      images.ReadRomWord(r, w);
      const uint8_t id = r.InstrId;
      int group = -1;
      // These instructions change registers that their operand does not name as a file register,
      // so the opcode decides the group. For LFSR, operand bits 12 and 13 hold the pointer number:
      // 0x2100 gives 2, hence kFsr2.
      if (id == op::MULWF || id == op::MULLW) group = kProd;
      else if (id >= op::TBLRD && id <= op::TBLWT_PREINC) group = kTable;
      else if (id == op::LFSR) group = kFsr0 + ((r.Operand >> 12) & 3);
      if (group >= 0 && group < kGroups) used[group] = true;
      // A second word names a register after MOVFF only (after CALL, GOTO and LFSR it holds
      // address bits).
      const bool file = id == op::SECOND_WORD ? previous == op::MOVFF : !op::IsNoFileRegister(id);
      if (file) {
        const int g = GroupOf(op::RegisterOfOperand(id, r.Operand), scratch_address, scratch_size);
        if (g >= 0) used[g] = true;
      }
      previous = id;
    }
  }
  std::vector<std::string> names;
  for (int g = 0; g < kGroups; ++g)
    if (used[g]) names.push_back(kGroupNames[g]);
  return names;
}

void CheckFastHandlers(Compiler& compiler, const std::vector<std::pair<uint32_t, uint32_t>>& placed) {
  const interrupts::InterruptTables& table = compiler.Interrupts();
  if (!table.AnyHighPriorityInterrupt()) return;
  fe::CompileContext& ctx = compiler.Context();
  const ir::ProcTable& procs = ctx.procs;
  for (int slot = 1; slot <= interrupts::kMaxPositions; ++slot) {
    // Bit 0 of the flags marks a high-priority slot.
    if (!table.HasInterruptHandler(slot) || (table.GetInterruptFlags(slot) & 1) == 0) continue;
    const uint16_t handler = table.GetInterruptHandler(slot);
    if (handler == 0 || handler > procs.Count()) continue;
    const std::vector<std::string> names =
        UnsavedRegistersOf(procs, handler, compiler.Codegen().images, placed,
                           compiler.Model().GetScratchAddress(), compiler.Model().GetScratchSize());
    if (names.empty()) continue;
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
    const uint16_t name = procs.Proc(handler).NameId;
    fe::SetErrorDetail(ctx, ctx.names.NameText(name) + " (" + list + ")");
    const uint16_t id = ctx.ids.FindGlobalIdentifier(name);
    // Without a global identifier there is no declaration to point at, and the warning falls back
    // to the current error position.
    if (id != 0) {
      fe::SetErrorPosition(ctx, ctx.ids.Side(id).DeclPos);
      fe::ReportError(ctx, kFastHandlerWarning, fe::kAtExplicitPosition);
    } else {
      fe::ReportError(ctx, kFastHandlerWarning, fe::kAtErrorPosition);
    }
  }
}

}  // namespace jx::driver
