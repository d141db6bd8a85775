// RAM allocation of variables: a first-fit byte and bit allocator over a map of the data memory.
// Globals and static locals are placed first (with the interrupt save area), then each
// function's locals and parameters above the frame base the call tree computes, so functions
// that are never active together share RAM. Located variables (#BIT, #BYTE, #LOCATE), their
// aliases and the return pseudo-variable are settled here as well.
//
// Map values: 0 free, 255 in use, 1 to 254 a byte holding 1-bit variables (one bit each).
//
// CMake target: jx_frontend_alloc.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/frontend/device/jx_device_model.h"
#include "compiler/frontend/ids/jx_ids.h"
#include "common/errors/jx_error_table.h"

namespace jx::fe {

inline constexpr uint8_t kErrorNoRam = 63;  // "Not enough RAM for all variables"
inline constexpr uint16_t kFrameAsItStands = 65534;
inline constexpr size_t kMaxScratchBytes = 32;

// Per-core constants of the allocator.
struct AllocCoreRules {
  uint32_t map_size = 4096;
  uint32_t bank1_start = 256;
  bool one_bank_scratch = true;  // a 5-byte scratch area keeps a function's scratch in one bank
  // Otherwise the scratch bytes are one run of free bytes: the code generators of the 14-bit
  // and 12-bit cores address the bytes of a multi-byte scratch value from its first, and RAM
  // there is cut by the special registers of every bank.
  bool contiguous_scratch = false;
};

AllocCoreRules AllocRulesOf(const CoreTraits& traits);

// Whole bytes a variable of R's size takes, and whether it is a 1-bit variable.
inline uint32_t SizeBytes(const IDENTIFIER_RECORD& r) { return (uint32_t{r.Bits} + 7) / 8; }
inline bool IsOneBit(const IDENTIFIER_RECORD& r) { return r.Bits == 1; }

// Where the RAM of imported objects goes (mode 0 binds symbols into free gaps, mode 1 allocates
// their sections). The binder marks the bytes it takes in MAP and reports each symbol through
// SET_LOCATION. (The initial bytes of their data reach the start-up code as each module is
// imported, addressed through the identifiers of its sections.)
using ImportedRamBinder = std::function<void(
    int mode, std::vector<uint8_t>& map, const std::function<void(uint16_t id, uint16_t address)>& set_location)>;

class RamAllocator {
 public:
  RamAllocator(IdsTable& ids, DeviceModel& model, AllocCoreRules rules = {});

  // At the start of every compile: empty maps, nothing placed.
  void Reset();

  // Stage B: the scratch area, imported sections, the interrupt save area, EXTRA_SIZE bytes and
  // every global, static and BANK1 variable. Returns the start of the interrupt save area, 128
  // when there is none. A variable that does not fit gets NoRoom and Location 0 and STATUS 63.
  uint16_t AllocateGlobalVariables(uint16_t isr_size, uint16_t extra_size, uint8_t& status);
  // One function's locals, parameters and SCRATCH_COUNT scratch bytes above FRAME_BASE bytes of
  // its callers (kFrameAsItStands: on top of the map as it stands). SHIFT receives how far the
  // frame had to move; SCRATCH receives the scratch addresses (0 when they did not fit).
  void AllocateFunctionVariables(uint16_t function_id, uint16_t frame_base, uint8_t& status,
                                 uint16_t& shift, uint16_t* scratch, size_t scratch_count);
  void RestoreRamMap();
  // Stage C: the return pseudo-variable at the scratch address + 1, and the final address of
  // every alias.
  void ResolveAliasesAndReturn(uint16_t return_name_id);
  // After stage C: why the name ID, placed over another variable, cannot stand where it landed
  // (`DeviceModel::PlacedObjectProblem` of its bytes); empty when it can.
  std::string OverlayProblem(uint16_t id) const;
  // Stage D and object import.
  void BindImportedRam(int mode);
  void SetImportedRamBinder(ImportedRamBinder binder) { binder_ = std::move(binder); }
  // Where the detail text of a refusal goes (default: the identifier table's host).
  void SetDetailSink(std::function<void(std::string_view)> sink) { detail_ = std::move(sink); }

  // The identifier side of #BIT, #BYTE and #LOCATE. With a base name, ADDRESS is the bit number
  // or byte offset inside it; without, the address (bit address for a bit). Returns the size
  // in bytes (1 for a new name).
  uint16_t LocateIdentifier(bool is_bit, uint16_t name_id, uint16_t base_name_id, uint8_t& status,
                            uint32_t address);

  void CountFreeRam(uint16_t& free_after_globals, uint16_t& free_at_end,
                    uint16_t& device_free) const;
  uint32_t RamMapSize() const { return rules_.map_size; }

  // The state the symbol file, the statistics and the heap chain read.
  const std::vector<uint8_t>& UsageMap() const { return usage_; }
  const std::vector<uint8_t>& WorkingMap() const { return working_; }
  uint16_t InterruptAreaStart() const { return isr_start_; }
  uint16_t InterruptAreaSize() const { return isr_size_; }
  // 0x7F, 0xFF, 0x17F and 0x1FF are kept for the interrupt entry, which saves W there: on the
  // 14-bit parts with 3 or more ROM pages, and on those that save W in common RAM when the
  // program has interrupt code.
  bool KeepsPageBytes() const { return keeps_page_bytes_; }
  static constexpr std::array<uint32_t, 4> kPageBytes = {0x7F, 0xFF, 0x17F, 0x1FF};
  // The page bytes the interrupt entry writes: kept, and the program has interrupt code.
  std::vector<uint32_t> InterruptEntryBytes() const;
  uint32_t Top() const { return top_; }

  // The first-fit primitives (exposed for the tests).
  uint32_t AllocateBit(uint32_t low, uint32_t high, uint8_t& status);
  uint32_t AllocateBytes(uint32_t low, uint32_t high, uint32_t size, uint8_t& status,
                         uint16_t& fragments);

 private:
  bool PlaceVariable(uint16_t id, uint32_t low, uint8_t& status, uint16_t& fragments);
  void MergeIntoUsage();
  void Detail(std::string_view text);

  IdsTable& ids_;
  DeviceModel& model_;
  AllocCoreRules rules_;
  ImportedRamBinder binder_;
  std::function<void(std::string_view)> detail_;

  std::vector<uint8_t> working_, after_isr_, after_globals_, usage_;
  uint32_t top_ = 0;
  uint32_t high_water_ = 0, high_water_after_isr_ = 0, high_water_after_globals_ = 0;
  uint16_t isr_start_ = 128, isr_size_ = 0;
  uint32_t function_allocations_ = 0;
  bool keeps_page_bytes_ = false;
};

}  // namespace jx::fe
