/*
 * Shares out a device's RAM among the interrupt save area, global variables, function frames and
 * scratch bytes, using maps with one byte per RAM address: 0 is free, 0xFF is taken whole, and
 * other values have a set bit for each bit in use. AllocateGlobalVariables must come first,
 * because it loads the device map and sets the search limit. It keeps the resulting map, and
 * AllocateFunctionVariables normally starts from that copy, so frames of different functions can
 * overlay each other. usage_ gathers the union of these maps, and ResolveAliasesAndReturn turns
 * aliases into addresses once their bases are placed.
 */
#include "compiler/frontend/alloc/jx_ram_alloc.h"

#include <algorithm>
#include <string>

namespace jx::fe {

namespace {

// Error numbers handed back through status. The allocation methods write status only on failure,
// so a success leaves an earlier error standing and a later failure replaces it.
constexpr uint8_t kUndefinedIdentifier = 9;
constexpr uint8_t kAlreadyLocated = 25;
constexpr uint8_t kInternal = 36;
constexpr uint8_t kBitNotPermitted = 51;
constexpr uint8_t kOutOfRange = 90;

}  // namespace

// bank1_start is the lowest address tried for a kBank1 variable. The two scratch flags choose
// between the three ways AllocateFunctionVariables places scratch bytes; a build without a case
// keeps the defaults of AllocCoreRules.
AllocCoreRules AllocRulesOf(const CoreTraits& traits) {
  AllocCoreRules rules;
  rules.map_size = traits.ram_map_size;
  switch (traits.build) {
    case CoreBuild::kJxh: rules.bank1_start = 256; rules.one_bank_scratch = true; break;
    case CoreBuild::kJxm: rules.bank1_start = 128; rules.one_bank_scratch = false; rules.contiguous_scratch = true; break;
    case CoreBuild::kJxb: rules.bank1_start = 48; rules.one_bank_scratch = false; rules.contiguous_scratch = true; break;
  }
  return rules;
}

RamAllocator::RamAllocator(IdsTable& ids, DeviceModel& model, AllocCoreRules rules)
    : ids_(ids), model_(model), rules_(rules) {
  Reset();
}

// The detail_ callback wins over the identifier table's host; with neither set, the text is
// dropped.
void RamAllocator::Detail(std::string_view text) {
  if (detail_) detail_(text);
  else if (ids_.Host()) ids_.Host()->SetInternalErrorTag(text);
}

// The working maps start as all taken, so an allocation before AllocateGlobalVariables finds no
// room. usage_ starts at zero instead because it only gathers bits by OR.
void RamAllocator::Reset() {
  working_.assign(rules_.map_size, 0xFF);
  after_isr_ = working_;
  after_globals_ = working_;
  usage_.assign(rules_.map_size, 0);
  top_ = 0;
  high_water_ = high_water_after_isr_ = high_water_after_globals_ = 0;
  isr_start_ = 128;
  isr_size_ = 0;
  function_allocations_ = 0;
  keeps_page_bytes_ = false;
}

// Returns a bit address, the byte address times 8 plus the bit number. The first byte that is not
// full gives its lowest clear bit: if 0x20 holds 0x07, bit 3 is taken, the byte becomes 0x0F and
// the result is 0x103. A return of 0 means failure only together with status.
uint32_t RamAllocator::AllocateBit(uint32_t low, uint32_t high, uint8_t& status) {
  high = std::min<uint32_t>(high, rules_.map_size - 1);
  for (uint32_t a = low; a <= high; ++a) {
    uint8_t v = working_[a];
    if (v == 0xFF) continue;
    int bit = 0;
    while (v & (1u << bit)) ++bit;
    working_[a] = static_cast<uint8_t>(v | (1u << bit));
    high_water_ = std::max(high_water_, a);
    return a * 8 + static_cast<uint32_t>(bit);
  }
  status = kErrorNoRam;
  return 0;
}

// First fit for size adjacent bytes that are wholly free; a byte with even one bit in use ends a
// run. fragments is raised to the number of free bytes passed over in runs that were too short:
// for size 4, runs of 2 and 3 bytes before the fitting one give 5.
uint32_t RamAllocator::AllocateBytes(uint32_t low, uint32_t high, uint32_t size, uint8_t& status,
                                     uint16_t& fragments) {
  if (size == 0) return 0;
  high = std::min<uint32_t>(high, rules_.map_size - 1);
  uint16_t partial = 0;
  for (uint32_t a = low; a <= high; ++a) {
    if (working_[a] != 0) continue;
    // The free run from a; a start inside it would fail the same way, so skip to its end.
    uint32_t end = a;
    while (end <= high && working_[end] == 0 && end - a < size) ++end;
    if (end - a >= size) {
      std::fill(working_.begin() + a, working_.begin() + a + size, 0xFF);
      // high_water_ records the start of the highest block, not its end; later searches skip the
      // rest of the block because it is marked taken. A search from 128, as for kBank1 variables
      // under the kJxm rules, leaves it alone, so frames can still start below those variables.
      if (low != 128) high_water_ = std::max(high_water_, a);
      fragments = std::max(fragments, partial);
      return a;
    }
    // Every start in the run had a free byte but not enough.
    partial = static_cast<uint16_t>(std::min<uint32_t>(0xFFFF, partial + (end - a)));
    // The loop's own increment then moves to end, the first byte after the run.
    a = end - 1;
  }
  fragments = std::max(fragments, partial);
  status = kErrorNoRam;
  return 0;
}

// A variable without room is marked and gets location 0, and the callers carry on with the next
// one, so a single pass marks all that do not fit.
bool RamAllocator::PlaceVariable(uint16_t id, uint32_t low, uint8_t& status,
                                 uint16_t& fragments) {
  IDENTIFIER_RECORD& r = ids_.Rec(id);
  uint8_t own = kNoError;
  uint32_t address;
  // Location therefore holds a bit address for a one-bit variable and a byte address for the
  // others.
  if (IsOneBit(r)) address = AllocateBit(low, top_, own);
  else address = AllocateBytes(low, top_, SizeBytes(r), own, fragments);
  if (own != kNoError) {
    r.Attributes |= Bit(at::kNoRoom);
    r.Location = 0;
    status = own;
    return false;
  }
  r.Location = static_cast<uint16_t>(address);
  return true;
}

// Empty unless an interrupt save area was really placed, since isr_size_ stays 0 when its
// allocation fails.
std::vector<uint32_t> RamAllocator::InterruptEntryBytes() const {
  std::vector<uint32_t> bytes;
  if (!keeps_page_bytes_ || isr_size_ == 0) return bytes;
  for (uint32_t a : kPageBytes)
    if (a < rules_.map_size) bytes.push_back(a);
  return bytes;
}

// Returns the start of the interrupt save area, 128 when none is asked for, or 0 when it does not
// fit. The fixed reservations come before the first search, and the save area before the
// variables, so that no variable can take their bytes.
uint16_t RamAllocator::AllocateGlobalVariables(uint16_t isr_size, uint16_t extra_size,
                                               uint8_t& status) {
  std::vector<uint8_t> device(rules_.map_size);
  model_.CopyRamMap(device.data());
  working_ = device;
  top_ = 0;
  // top_ becomes the highest address the device map does not mark as fully taken; it bounds the
  // later searches.
  for (uint32_t a = rules_.map_size; a-- > 0;) {
    if (device[a] != 0xFF) {
      top_ = a;
      break;
    }
  }
  const uint32_t scratch = model_.GetScratchAddress();
  for (uint32_t a = scratch; a < scratch + model_.GetScratchSize() && a < rules_.map_size; ++a)
    working_[a] = 0xFF;
  // The 14-bit interrupt entry stores W at 0x7F before it selects a bank, so in whichever bank
  // the interrupted code had selected: those bytes are taken before anything else is placed
  // (a variable there would get W over it at every interrupt).
  keeps_page_bytes_ = model_.IsLargeRom14Bit() || (isr_size > 0 && model_.InterruptSavesWInCommonRam());
  if (keeps_page_bytes_) {
    for (uint32_t a : kPageBytes)
      if (a < rules_.map_size) working_[a] = 0xFF;
  }

  BindImportedRam(1);

  high_water_ = 0;
  // Starts high_water_ at the first three free bytes in a row, or leaves it 0 if there are none.
  // Frames begin just above high_water_, so this sets their lowest start even when no global is
  // placed.
  for (uint32_t a = 0; a + 2 < rules_.map_size; ++a) {
    if (working_[a] == 0 && working_[a + 1] == 0 && working_[a + 2] == 0) {
      high_water_ = a;
      break;
    }
  }

  uint16_t fragments = 0;
  uint16_t result = 128;
  isr_size_ = 0;
  isr_start_ = 128;
  if (isr_size > 0) {
    uint8_t own = kNoError;
    uint32_t start = AllocateBytes(0, top_, isr_size, own, fragments);
    if (own != kNoError) status = own;
    isr_start_ = static_cast<uint16_t>(start);
    isr_size_ = own == kNoError ? isr_size : 0;
    result = isr_start_;
  }
  after_isr_ = working_;
  high_water_after_isr_ = high_water_;

  // The block's address is not returned; the call only keeps those bytes from the variables that
  // follow.
  if (extra_size > 0) {
    uint8_t own = kNoError;
    AllocateBytes(0, top_, extra_size, own, fragments);
    if (own != kNoError) status = own;
  }

  for (uint16_t id = kFirstUserId; id <= ids_.Count(); ++id) {
    const IDENTIFIER_RECORD& r = ids_.Rec(id);
    if (r.Kind != kKindVar) continue;
    // Variables with a fixed address or an alias need no room of their own. Static and kBank1
    // variables are placed here even when local, and AllocateFunctionVariables skips them in turn.
    if (r.Has(at::kAll) || r.Has(at::kAl) || r.Has(at::kConst) || r.Has(at::kTypeM)) continue;
    if (!(r.Scope == 0 || r.Has(at::kStatic) || r.Has(at::kBank1))) continue;
    uint32_t low = r.Has(at::kBank1) ? rules_.bank1_start : 0;
    PlaceVariable(id, low, status, fragments);
  }

  RestoreRamMap();
  return result;
}

// Keeps the current map and high-water mark as the starting point for the frames; working_ itself
// does not change.
void RamAllocator::RestoreRamMap() {
  after_globals_ = working_;
  high_water_after_globals_ = high_water_;
  MergeIntoUsage();
}

void RamAllocator::MergeIntoUsage() {
  for (size_t a = 0; a < usage_.size(); ++a) usage_[a] |= working_[a];
}

// Places one function's variables and then its scratch bytes. shift reports the free bytes passed
// over on the way, which the frames of called functions must also clear.
void RamAllocator::AllocateFunctionVariables(uint16_t function_id, uint16_t frame_base,
                                             uint8_t& status, uint16_t& shift, uint16_t* scratch,
                                             size_t scratch_count) {
  ++function_allocations_;
  shift = 0;
  if (scratch_count > kMaxScratchBytes) {
    status = kInternal;
    Detail("SCRATCH");
    return;
  }
  uint32_t start = 0;
  // Goes back to the map after the globals and takes frame_base free bytes one by one, so bytes
  // already in use do not count. With high_water_ 0x30, frame_base 3 and 0x32 taken, it takes
  // 0x31, 0x33 and 0x34, and the frame starts at 0x35. With kFrameAsItStands the current map is
  // kept and the search starts at 0.
  if (frame_base != kFrameAsItStands) {
    working_ = after_globals_;
    high_water_ = high_water_after_globals_;
    start = high_water_ + 1;
    uint16_t ignored = 0;
    for (uint16_t k = 0; k < frame_base; ++k) {
      uint8_t own = kNoError;
      uint32_t a = AllocateBytes(start, top_, 1, own, ignored);
      if (own != kNoError) {
        status = own;
        break;
      }
      start = a + 1;
    }
  }

  uint16_t fragments = 0;
  for (uint16_t id : ids_.FrameEntries(function_id)) {
    const IDENTIFIER_RECORD& r = ids_.Rec(id);
    if (r.Has(at::kAll) || r.Has(at::kAl) || r.Has(at::kStatic) || r.Has(at::kBank1) ||
        r.Has(at::kConst) || r.Has(at::kTypeM))
      continue;
    if (r.Kind == kKindPara && r.Has(at::kRefi)) continue;
    PlaceVariable(id, start, status, fragments);
  }
  shift = fragments;

  if (scratch_count > 0) {
    const bool one_bank = rules_.one_bank_scratch && model_.GetScratchSize() >= 5;
    if (!one_bank && rules_.contiguous_scratch) {
      // Free bytes passed over to find the run count as taken by this frame, so the frames
      // of the functions it calls start above them.
      uint16_t skipped = 0;
      uint8_t own = kNoError;
      const uint32_t a = AllocateBytes(start, top_, static_cast<uint32_t>(scratch_count), own, skipped);
      if (own != kNoError) status = own;
      // The bytes skipped for the block add to those skipped for the variables, 2 and 3 giving 5,
      // and the sum stops at 0xFFFF instead of wrapping.
      shift = static_cast<uint16_t>(std::min<uint32_t>(0xFFFF, uint32_t{shift} + skipped));
      for (size_t k = 0; k < scratch_count; ++k)
        scratch[k] = own == kNoError ? static_cast<uint16_t>(a + k) : 0;
    } else if (!one_bank) {
      uint16_t ignored = 0;
      for (size_t k = 0; k < scratch_count; ++k) {
        uint8_t own = kNoError;
        uint32_t a = AllocateBytes(start, top_, 1, own, ignored);
        if (own != kNoError) status = own;
        scratch[k] = static_cast<uint16_t>(a);
      }
    } else {
      // One block inside one 256-byte bank.
      uint32_t s = start;
      // When the bank's remainder is too short, the search moves to the next bank: from 0x1FC with
      // 5 scratch bytes, room is 4, so s becomes 0x200 and shift grows by 4.
      uint32_t room = 256 - (s % 256);
      if (room < scratch_count) {
        shift = static_cast<uint16_t>(shift + room);
        s += room;
      }
      uint32_t found = 0;
      bool fits = false;
      for (uint32_t a = s; a + scratch_count - 1 <= top_ && a + scratch_count <= rules_.map_size;
           ++a) {
        // Rejects a block that would cross a bank's end: 5 bytes fit at offset 0xFB (251 + 5 =
        // 256) but not at 0xFC.
        if ((a % 256) + scratch_count > 256) continue;
        bool free = true;
        for (size_t k = 0; k < scratch_count && free; ++k) free = working_[a + k] == 0;
        if (free) {
          found = a;
          fits = true;
          break;
        }
      }
      // The free bytes passed over below the block count as taken by this frame, as in the
      // contiguous form: the frames of the functions it calls start above the block (a block
      // moved into the next bank was overlaid by the callee's parameters and scratch bytes).
      if (fits) {
        uint32_t passed = 0;
        for (uint32_t a = start; a < found; ++a) passed += working_[a] == 0 ? 1 : 0;
        passed = std::min<uint32_t>(0xFFFF, passed);
        shift = std::max(shift, static_cast<uint16_t>(passed));
      }
      for (size_t k = 0; k < scratch_count; ++k) {
        scratch[k] = fits ? static_cast<uint16_t>(found + k) : 0;
        if (fits) working_[found + k] = 0xFF;
      }
      if (!fits) status = kErrorNoRam;
    }
  }
  MergeIntoUsage();
}

// Run this after the bases are placed, and only once: an alias's Location holds the id of its base
// until here and an address afterwards, while its kAl mark stays.
void RamAllocator::ResolveAliasesAndReturn(uint16_t return_name_id) {
  if (return_name_id != 0) {
    uint16_t id = ids_.FindGlobalIdentifier(return_name_id);
    if (id != 0) {
      ids_.Rec(id).Location = static_cast<uint16_t>(model_.GetScratchAddress() + 1);
      ids_.Rec(id).Attributes |= Bit(at::kAll);
    }
  }
  for (uint16_t id = kFirstUserId; id <= ids_.Count(); ++id) {
    IDENTIFIER_RECORD& r = ids_.Rec(id);
    if (!r.Has(at::kAl) || !ids_.Valid(r.Location)) continue;
    const IDENTIFIER_RECORD& base = ids_.Rec(r.Location);
    const uint32_t ext = ids_.Side(id).AddrExt;
    // For a bit alias the offset is a bit number: base 0x25 with offset 6 gives 0x25 * 8 + 6 =
    // 0x12E.
    if (IsOneBit(r)) r.Location = static_cast<uint16_t>(uint32_t{base.Location} * 8 + ext);
    else r.Location = static_cast<uint16_t>(base.Location + ext);
  }
}

std::string RamAllocator::OverlayProblem(uint16_t id) const {
  if (!ids_.Valid(id)) return {};
  const IDENTIFIER_RECORD& r = ids_.Rec(id);
  // A one-bit variable's Location is a bit address, which the byte-based check below cannot take.
  if (IsOneBit(r)) return {};
  return model_.PlacedObjectProblem(r.Location, SizeBytes(r));
}

void RamAllocator::BindImportedRam(int mode) {
  if (!binder_) return;
  auto set_location = [this](uint16_t id, uint16_t address) {
    if (ids_.Valid(id)) ids_.Rec(id).Location = address;
  };
  // Stage D binds into what neither a global nor any function's frame uses; the allocation of
  // the globals (mode 1) works on their own map.
  binder_(mode, mode == 0 ? usage_ : working_, set_location);
}

// Gives a name a fixed address, or makes it an alias at an offset from a base variable. Returns
// the bytes covered, but also 1 on errors, so the caller has to look at status.
uint16_t RamAllocator::LocateIdentifier(bool is_bit, uint16_t name_id, uint16_t base_name_id,
                                        uint8_t& status, uint32_t address) {
  uint16_t base = 0;
  if (base_name_id != 0) {
    base = ids_.FindGlobalIdentifier(base_name_id);
    if (base == 0) {
      Detail("?");
      status = kUndefinedIdentifier;
      return 1;
    }
    if (IsOneBit(ids_.Rec(base))) {
      status = kBitNotPermitted;
      return 1;
    }
    // The offset is kept in one byte: a larger one would place the name elsewhere.
    if (address > 255) {
      Detail(std::to_string(address) + " is not 0..255");
      status = kOutOfRange;
      return 1;
    }
  }
  uint16_t id = ids_.FindInScope(name_id, true);
  // An existing variable keeps its type and may be located again; the kAlreadyLocated check
  // applies only to aliases. Widths of 2 to 7 bits are widened to a whole byte.
  if (base == 0 && id != 0 && ids_.Rec(id).Kind == kKindVar) {
    IDENTIFIER_RECORD& r = ids_.Rec(id);
    r.Location = static_cast<uint16_t>(address);
    r.Attributes |= Bit(at::kAll);
    if (r.Bits >= 2 && r.Bits <= 7) r.Bits = 8;
    return static_cast<uint16_t>(SizeBytes(r));
  }
  if (id == 0 || ids_.Rec(id).Kind != kKindVar) {
    id = ids_.DeclareIdentifier(name_id, kKindVar, is_bit ? ty::kBit : ty::kByte, 0, status,
                                is_bit ? 1 : 8, Bit(at::kAl));
    if (id == 0) return 1;
  } else if (ids_.Rec(id).Has(at::kAll) || ids_.Rec(id).Has(at::kAl)) {
    status = kAlreadyLocated;
    return 1;
  } else {
    ids_.Rec(id).Attributes |= Bit(at::kAl);
  }
  IDENTIFIER_RECORD& r = ids_.Rec(id);
  if (base != 0) {
    // Location holds the base's id for now, because the base may not have an address yet.
    ids_.Side(id).AddrExt = static_cast<uint8_t>(address & 0xFF);
    r.Location = base;
  } else {
    r.Attributes = Bit(at::kAll);
    r.Location = static_cast<uint16_t>(address);
  }
  return 1;
}

// Only bytes equal to 0 count, so a byte with a single bit in use is not free. free_at_end comes
// from the union of the merged maps, so a byte used by just one frame is not free either.
void RamAllocator::CountFreeRam(uint16_t& free_after_globals, uint16_t& free_at_end,
                                uint16_t& device_free) const {
  auto count = [](const std::vector<uint8_t>& map) {
    return static_cast<uint16_t>(std::count(map.begin(), map.end(), uint8_t{0}));
  };
  free_after_globals = count(after_globals_);
  free_at_end = count(usage_);
  std::vector<uint8_t> device(rules_.map_size);
  model_.CopyRamMap(device.data());
  device_free = static_cast<uint16_t>(count(device) + model_.GetReservedRamCount());
}

}  // namespace jx::fe
