// Initializers and start-up code. Variables with initializers get their values from code that
// runs at start-up (globals and statics, in "@cinit") or at the head of their block (automatic
// locals): an initializer is read into an image of initial bytes, and the image becomes MOVE
// records in one of four code lists. This unit also builds the ROM table of a const array, the
// #ZERO_RAM clearing loops, the heap chain of dynamic memory, and the whole "@cinit" code list.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/codegen/ir/jx_ir_code.h"
#include "common/interrupts/jx_interrupts.h"
#include "compiler/cores/traits/jx_core_traits.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/ids/jx_ids.h"

namespace jx::fe {

// Three bytes per byte of the variable: (value, 0, 0) a plain byte; (offset, id low, id high)
// the first byte of an address; (0, 255, 255) a further byte of that address. A slot missing at
// the end counts as value 0.
class InitImage {
 public:
  struct Slot {
    uint8_t a = 0, b = 0, c = 0;
    bool IsAddress() const { return !(b == 0 && c == 0); }
    bool IsAddressTail() const { return b == 255 && c == 255; }
  };
  void Clear() { bytes_.clear(); }
  void FillZero(uint32_t byte_count) { bytes_.assign(static_cast<size_t>(byte_count) * 3, '\0'); }
  // Bit offsets count from 8 for byte 0 (8 x (byte + 1) + bit). VALUE keeps all 32 bits.
  void SetInitialBits(uint32_t bit_offset, uint32_t value, uint32_t bits);
  void SetInitialAddress(uint32_t bit_offset, uint16_t offset, uint16_t id, uint32_t bits);
  uint32_t CountInitSlots() const { return static_cast<uint32_t>(bytes_.size() / 3); }
  Slot At(uint32_t byte_index) const;

 private:
  void Extend(uint32_t slots);
  std::string bytes_;
};

// One element value of an initializer: a constant, or the address of an identifier plus an
// offset.
struct InitValue {
  bool is_address = false;
  uint32_t value = 0;
  uint16_t id = 0;
  uint16_t offset = 0;
};

// Per-core start-up rules.
struct StartupRules {
  bool pic18 = true;             // 16-bit core: FSR0 at 0xFE9/0xFEA, INDF0 0xFEF
  uint32_t ram_map_size = 4096;
  uint8_t heap_header_bytes = 4;  // 4 on the 16-bit core, 3 and 2 on the others
  // The 14-bit core selects bank 0 and indirect bank 0 before its #ZERO_RAM clearing (the
  // 12-bit core clears with the same code but without that write to STATUS).
  bool select_bank0_before_clearing = false;
  // The 12-bit core initialises its variables (the port shadow bytes among them) before the
  // libraries' set-up code, which drives pins through those shadow bytes; the first set-up
  // record, the FSR clear that selects bank 0, still comes first.
  bool data_before_library_setup = false;
};

StartupRules StartupRulesOf(const CoreTraits& traits);

// The interrupt priorities "@cinit" sets up: with priorities on (#DEVICE HIGH_INTS), the
// priority bit of every interrupt that has a handler, set for a high-priority handler and
// cleared for the others.
struct InterruptPrioritySetup {
  bool enabled = false;
  std::vector<std::pair<uint16_t, bool>> bits;  // (bit address, high priority)
};

// The set-up of the compile's interrupt tables: HIGH_INTS is the #DEVICE option.
InterruptPrioritySetup InterruptPrioritySetupOf(const interrupts::InterruptTables& tables,
                                                bool high_ints);

// Inputs of "@cinit" (link stage E) that other units own. The interrupt priorities and the
// #USE DELAY clock have no default: whoever builds "@cinit" says what they are.
struct CinitInputs {
  CinitInputs(InterruptPrioritySetup priority_setup, uint32_t use_delay_clock)
      : priorities(std::move(priority_setup)), delay_clock(use_delay_clock) {}
  InterruptPrioritySetup priorities;
  // The #USE DELAY clock in Hz, 0 without one. Below 4 MHz the watchdog may run out while
  // #ZERO_RAM clears the RAM, so each pass of the clearing loop restarts it.
  uint32_t delay_clock;
  bool ClearingRestartsWatchdog() const { return delay_clock < 4000000; }
  uint32_t external_memory_start = 0;  // of #BUILD
  bool any_interrupt_handler = false;
  // Start of the interrupt save area; kSaveAreaPending while stage B has not placed it yet
  // (PlaceCinitSaveAreaFlag moves the flag there afterwards).
  uint16_t interrupt_area = 0;
  bool zero_ram = false;
  std::vector<uint8_t> device_ram_map;  // #ZERO_RAM: the device map (0 = usable)
  uint16_t scratch_address = 0;
  uint16_t scratch_size = 0;
  // The 14- and 12-bit cores: the oscillator-calibration register (0: none) and the program
  // words, whose last one returns the calibration value.
  uint16_t osccal_address = 0;
  uint32_t rom_words = 0;
  bool dynamic_memory = false;
  std::vector<uint8_t> usage_map;      // RAM used by any function or global
  uint16_t dynamic_head = 0;           // identifier of "__DYNAMIC_HEAD"
  uint16_t line = 0;
};

class StartupCode {
 public:
  explicit StartupCode(StartupRules rules = {}) : rules_(rules) { Reset(); }
  // The set-up code and the variables' initialisation in the order "@cinit" runs them.
  std::vector<ir::EXPR_RECORD> CinitBodyLists(const CinitInputs& in) const;

  // The lists as the identifier table's initialisation leaves them.
  void Reset();

  ir::EXPR_RECORD startup;      // set-up code of the libraries and imported data
  ir::EXPR_RECORD global_init;  // globals and static locals
  ir::EXPR_RECORD local_init;   // automatic locals of the block being compiled
  ir::EXPR_RECORD const_table;  // one const array at a time
  InitImage image;

  // The image of variable ID becomes MOVE records: the global list at file scope, else the
  // local list.
  void GenerateInitCode(const IdsTable& ids, uint16_t id, bool file_scope, uint16_t line);
  void EmitInitByte(ir::EXPR_RECORD& list, uint16_t id, uint16_t byte_index, uint16_t type,
                    InitImage::Slot slot, uint16_t line) const;
  // The ROM table of a const variable from the image: a marker record, then one RETLW per byte.
  void BuildConstTable(uint16_t pointer_bytes);
  // Appends a copy of every record of LIST to the start-up list.
  void AddStartupCode(const ir::EXPR_RECORD& list);

  // The clearing loop of #ZERO_RAM for START..END (a usable run of the device map).
  void AppendClearingLoop(ir::EXPR_RECORD& out, uint32_t start, uint32_t end, const CinitInputs& in,
                          uint16_t label) const;
  // The 14- and 12-bit cores' clearing of FROM..TO (`GenClearRamRange`): a counted loop
  // through the indirect register for more than 9 bytes, else one CLRF a byte.
  void AppendWordCoreClearing(ir::EXPR_RECORD& out, uint32_t from, uint32_t to, const CinitInputs& in,
                              uint16_t label) const;
  // The heap blocks: maximal free runs of at least 8 bytes of USAGE, as (start, size).
  static std::vector<std::pair<uint32_t, uint32_t>> HeapBlocks(const std::vector<uint8_t>& usage);
  void AppendHeapChain(ir::EXPR_RECORD& out, const CinitInputs& in) const;
  // Steps before the lists: the external memory page, interrupt priorities, the save-area
  // flag, the clearing loops and the heap chain. NEW_LABEL gives the loops' labels.
  ir::EXPR_RECORD BuildCinitPrologue(const CinitInputs& in,
                                     const std::function<uint16_t()>& new_label) const;
  // The global initializer list as "@cinit" ends with it: its marker takes the stage's line and
  // the #ZERO_RAM flag, and a closing marker follows.
  ir::EXPR_RECORD CinitGlobalList(const CinitInputs& in) const;
  // The "@cinit" code as runs of records, each with the line it is listed under: the steps
  // before the lists (under the stage's line), then each list's line runs.
  std::vector<std::pair<uint16_t, ir::EXPR_RECORD>> CinitRuns(
      const CinitInputs& in, const std::function<uint16_t()>& new_label) const;
  // The same code in one list (for the tests of its steps).
  ir::EXPR_RECORD BuildCinitCode(const CinitInputs& in,
                                 const std::function<uint16_t()>& new_label) const;

  // A list cut into runs of records with the same line (Src2.Value of its MOVEs); a run takes
  // LINE when its own line is 0.
  static std::vector<std::pair<uint16_t, ir::EXPR_RECORD>> LineRuns(const ir::EXPR_RECORD& list,
                                                                    uint16_t line);

  const StartupRules& Rules() const { return rules_; }

 private:
  StartupRules rules_;
};

// "@cinit" is built before stage B places the interrupt save area: its flag (bit 7 of the
// area's byte 8, set while no interrupt code runs) is then written against this pending start.
inline constexpr uint16_t kSaveAreaPending = 0xF000;
// Moves the flag of "@cinit" from the pending start to the save area at AREA; false when
// "@cinit" holds no pending flag.
bool PlaceCinitSaveAreaFlag(CompileContext& ctx, uint16_t area);

// Link stage E: "@cinit" in the compile's function table, each run of the start-up and global
// lists with its own line. A failure is reported and the function is left open.
void BuildCinitFunction(CompileContext& ctx, const StartupCode& code, const CinitInputs& in);

// Variables the built-in library declares for its routines.
// A static global whose first byte starts as INITIAL and the rest as 0 (in "@cinit").
uint16_t DeclareInternalVariable(IdsTable& ids, StartupCode& code, uint16_t name_id,
                                 uint8_t initial, uint16_t type);
// A global byte array of COUNT elements (at most 255).
uint16_t DeclareByteArray(CompileContext& ctx, IdsTable& ids, std::string_view name,
                          uint16_t count);
// #USE DYNAMIC_MEMORY: the global "__DYNAMIC_HEAD" (16 bits; 8 on the 12-bit core), and the
// heap chain switched on.
uint16_t DeclareDynamicMemoryHead(CompileContext& ctx, IdsTable& ids, const StartupCode& code);

// Reading an initializer into the image.
class InitializerParser {
 public:
  // A constant expression, or the address of a variable plus a constant offset (&arr[2],
  // &s.member, &arr + 2). Unbound: a number, or & and a name.
  std::function<InitValue(CompileContext&, uint8_t& status)> constant;
  // The ROM table of const variable ID becomes its routine "@const" + id.
  std::function<void(uint16_t id, const ir::EXPR_RECORD& table, uint8_t& status)> define_const_table;

  InitializerParser(CompileContext& ctx, IdsTable& ids, StartupCode& code)
      : ctx_(ctx), ids_(ids), code_(code) {}

  // After "=" (taken by the caller): fills the image of ID, sizes an open array from it and
  // generates its code (the ROM table for a const variable). The code goes to the global list
  // at file scope and for a static, else to the local list.
  void ParseVariableInitializer(uint16_t id, uint8_t& status);
  // A static variable without initializer starts as zero.
  void ZeroStatic(uint16_t id);
  void ParseInitializer(uint16_t type_ref, uint32_t bit_offset, uint16_t level, uint8_t& status);
  void SizeOpenArrayFromInit(uint16_t id);

 private:
  uint8_t Peek() const { return ctx_.tok.code; }
  void Take();
  InitValue Element(bool is_float, uint8_t& status);
  void ParseLevel(uint16_t type_ref, const ArrayInfo& info, uint32_t bit_offset, uint16_t level,
                  uint8_t& status);

  CompileContext& ctx_;
  IdsTable& ids_;
  StartupCode& code_;
  uint16_t current_id_ = 0;
};

}  // namespace jx::fe
