/*
 * Turns the starting values of variables into startup code and assembles the function "@cinit"
 * from it. The parser reads an initializer token by token and writes values and addresses into a
 * shared image of three-byte slots, one slot per byte of the variable. From that image come moves
 * appended to the global or local list, or a table of RETLW instructions for a const variable.
 * Reset must run first, since it puts the opening marker into the global list that the later
 * assembly fills in. "@cinit" is then a prologue (registers, RAM clearing, heap chain) followed by
 * the startup and global lists, cut into runs by source line.
 */
#include "compiler/frontend/alloc/jx_init_code.h"

#include <algorithm>

#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/cores/core14/jx_core14_ids.h"
#include "compiler/frontend/source/jx_lexer.h"
#include "common/picfloat/jx_picfloat.h"

namespace jx::fe {

namespace op = jx::codegen::op;
using namespace jx::ir;

namespace {

// Status codes the initializer parser hands back through its status argument.
constexpr uint8_t kStringTooLong = 3;
constexpr uint8_t kNotConstant = 21;
constexpr uint8_t kExpectBrace = 68;
constexpr uint8_t kUnionInit = 69;

// Token codes compared with Peek(); they have to agree with what the lexer delivers.
constexpr uint8_t kTokIdent = 41, kTokNumber = 42, kTokFloat = 43, kTokString = 44,
                  kTokMinus = 60, kTokAmp = 61, kTokLBrace = 83, kTokRBrace = 84,
                  kTokComma = 87;

// Data addresses of PIC18 special function registers, used when rules_.pic18 holds.
constexpr uint16_t kFsr0L = 0xFE9, kFsr0H = 0xFEA, kIndf0 = 0xFEF, kStatus = 0xFD8,
                   kTblptrU = 0xFF8, kRcon = 0xFD0, kPcl = 0xFF9;

}  // namespace

// Fixes what differs between the cores. The heap header is a block size plus a link: 2 + 2 bytes
// on kJxh, 1 + 2 on kJxm, 1 + 1 otherwise. Reset and AppendHeapChain also use the header size to
// tell the non-PIC18 cores apart, so changing it changes more than the heap.
StartupRules StartupRulesOf(const CoreTraits& traits) {
  StartupRules rules;
  rules.pic18 = traits.build == CoreBuild::kJxh;
  rules.ram_map_size = traits.ram_map_size;
  rules.heap_header_bytes = traits.build == CoreBuild::kJxh ? 4 : traits.build == CoreBuild::kJxm ? 3 : 2;
  rules.select_bank0_before_clearing = traits.build == CoreBuild::kJxm;
  rules.data_before_library_setup = traits.build == CoreBuild::kJxb;
  return rules;
}

// ---- Image ---------------------------------------------------------------------------------

void InitImage::Extend(uint32_t slots) {
  // Three chars per slot. The image grows here and does not shrink, and new slots are zero, so
  // writing out of order leaves zero bytes in the gaps.
  if (bytes_.size() < static_cast<size_t>(slots) * 3) bytes_.resize(static_cast<size_t>(slots) * 3, '\0');
}

InitImage::Slot InitImage::At(uint32_t byte_index) const {
  Slot s;
  size_t p = static_cast<size_t>(byte_index) * 3;
  // An index past the end gives a default Slot instead of reading outside the string.
  if (p + 2 < bytes_.size()) {
    s.a = static_cast<uint8_t>(bytes_[p]);
    s.b = static_cast<uint8_t>(bytes_[p + 1]);
    s.c = static_cast<uint8_t>(bytes_[p + 2]);
  }
  return s;
}

void InitImage::SetInitialBits(uint32_t bit_offset, uint32_t value, uint32_t bits) {
  // Bit offsets are biased by one byte: offset 8 is bit 0 of image byte 0. Anything below 8 would
  // make the slot number wrap below zero.
  if (bit_offset < 8) return;
  const uint32_t slot = bit_offset / 8 - 1;
  if (bits < 8) {
    Extend(slot + 1);
    // A narrow field is merged into its byte so that neighbouring fields survive. Offset 13, value
    // 5, 3 bits: slot 0, shift 5, mask 0xE0, and the byte gains 0xA0.
    const uint32_t shift = bit_offset % 8;
    const uint32_t mask = ((1u << bits) - 1) << shift;
    uint8_t& v = reinterpret_cast<uint8_t&>(bytes_[slot * 3]);
    v = static_cast<uint8_t>((v & ~mask) | ((value << shift) & mask));
    // A zero id turns the slot back into a plain value if an address stood there.
    bytes_[slot * 3 + 1] = bytes_[slot * 3 + 2] = '\0';
    return;
  }
  // Every byte of the width, the upper word of a 32-bit value included.
  const uint32_t count = bits / 8;
  Extend(slot + count);
  for (uint32_t k = 0; k < count; ++k) {
    bytes_[(slot + k) * 3] = static_cast<char>(k < 4 ? (value >> (8 * k)) & 0xFF : 0);
    bytes_[(slot + k) * 3 + 1] = bytes_[(slot + k) * 3 + 2] = '\0';
  }
}

void InitImage::SetInitialAddress(uint32_t bit_offset, uint16_t offset, uint16_t id, uint32_t bits) {
  // Same one-byte bias as in SetInitialBits.
  if (bit_offset < 8) return;
  const uint32_t slot = bit_offset / 8 - 1;
  const uint32_t count = bits < 8 ? 1 : bits / 8;
  Extend(slot + count);
  // The first slot holds the whole reference, the offset in a and the target's id in b (low) and c
  // (high). The slots after it get the id 0xFFFF, the tail mark that makes the code generators
  // pass over them.
  bytes_[slot * 3] = static_cast<char>(offset & 0xFF);
  bytes_[slot * 3 + 1] = static_cast<char>(id & 0xFF);
  bytes_[slot * 3 + 2] = static_cast<char>(id >> 8);
  for (uint32_t k = 1; k < count; ++k) {
    bytes_[(slot + k) * 3] = '\0';
    bytes_[(slot + k) * 3 + 1] = bytes_[(slot + k) * 3 + 2] = static_cast<char>(0xFF);
  }
}

// ---- Code lists ----------------------------------------------------------------------------

void StartupCode::Reset() {
  // Empties the lists and the image, so code gathered earlier is lost. The startup list then
  // begins with the clearing of the core's pointer register; CinitBodyLists relies on that being
  // the first record.
  InitExprRecord(startup);
  InitExprRecord(global_init);
  InitExprRecord(local_init);
  InitExprRecord(const_table);
  image.Clear();
  if (rules_.pic18) {
    EmitMove(startup, NewOpAddr8(kFsr0L), NewOpConst8(0));
  } else if (rules_.heap_header_bytes == 3) {
    // 14-bit core: FSR cleared, then the bank bits of STATUS.
    EmitMove(startup, NewOpAddr8(4), NewOpConst8(0));
    // 31 is 0x1F: the AND keeps the low five bits of STATUS and clears bits 5 to 7.
    EmitMove(startup, NewOpW(), NewOpConst8(31));
    EmitBinaryOp(startup, kBitAnd, NewOpAddr8(3), NewOpAddr8(3), NewOpW());
  } else {
    EmitMove(startup, NewOpAddr8(4), NewOpConst8(0));
  }
  // Record 1 of global_init is a marker whose line and operand CinitGlobalList fills in later. It
  // has to be there before any variable's moves are appended.
  NewCodeRecord(global_init);
  global_init.Last().Op = kStartupMarker;
}

void StartupCode::EmitInitByte(EXPR_RECORD& list, uint16_t id, uint16_t byte_index, uint16_t type,
                               InitImage::Slot slot, uint16_t line) const {
  // The move made for the first slot of an address is typed as a pointer, so the tail slots need
  // no move of their own.
  if (slot.IsAddressTail()) return;
  // Types above a byte are cut down to a byte because one call stores one byte of the variable.
  if (type == kTypeVoid || type == kTypeNone || type > kTypeByte) type = kTypeByte;
  if (!slot.IsAddress()) {
    EmitMove(list, NewOpVarOffset(id, byte_index, type), NewOpConstTyped(slot.a, kTypeByte));
  } else {
    const uint16_t target = static_cast<uint16_t>(slot.b | (slot.c << 8));
    EmitMove(list, NewOpVarOffset(id, byte_index, kTypeBytePointer),
             NewOpVarAddress(target, slot.a));
  }
  // The move carries its source line in Src2.Value, where LineRuns reads it back. A line of 0
  // means no line of its own.
  list.Last().Src2.Value = line;
}

void StartupCode::GenerateInitCode(const IdsTable& ids, uint16_t id, bool file_scope,
                                   uint16_t line) {
  // Works from the image as it stands, so the image must be filled first. A variable of more than
  // 8 bits gets one call per byte (12 bits round up to 2); a smaller one gets a single move in its
  // own type, which keeps a bit variable from being written as a byte.
  EXPR_RECORD& list = file_scope ? global_init : local_init;
  const uint32_t bits = ids.GetIdentifierSizeBits(id);
  if (bits > 8) {
    for (uint32_t k = 0; k < (bits + 7) / 8; ++k)
      EmitInitByte(list, id, static_cast<uint16_t>(k), kTypeByte, image.At(k), line);
  } else {
    EmitInitByte(list, id, 0, ids.Rec(id).TypeId, image.At(0), line);
  }
}

void StartupCode::BuildConstTable(uint16_t pointer_bytes) {
  // The list is rebuilt for each table, so the caller must use const_table before the next const
  // variable is handled. A plain slot becomes one RETLW, which returns its byte in W.
  InitExprRecord(const_table);
  const uint8_t retlw = rules_.pic18 ? op::RETLW : 45;
  EmitInstr(const_table, 0, kOpConst, rules_.pic18 ? kPcl : 2, 0);
  for (uint32_t k = 0; k < image.CountInitSlots(); ++k) {
    InitImage::Slot slot = image.At(k);
    // The bytes of an address were already emitted at its first slot; emitting the tails too would
    // shift the rest of the table.
    if (slot.IsAddressTail()) continue;
    if (!slot.IsAddress()) {
      EmitInstrOp(const_table, retlw, NewOpConst8(slot.a));
      continue;
    }
    OPERAND address = NewOpVarAddress(static_cast<uint16_t>(slot.b | (slot.c << 8)), slot.a);
    EmitInstrOp(const_table, retlw, address);
    // A two-byte pointer takes two RETLW, low byte first, which matches the two slots it fills in
    // the image.
    if (pointer_bytes == 2) {
      address.BitNo = 129;  // the high byte
      EmitInstrOp(const_table, retlw, address);
    }
  }
}

void StartupCode::AddStartupCode(const EXPR_RECORD& list) {
  // Code lists count from 1. The records go behind those Reset put there, so the pointer register
  // clearing stays first.
  for (uint16_t k = 1; k <= list.Count; ++k) {
    NewCodeRecord(startup);
    startup.Last() = list[k];
  }
}

std::vector<std::pair<uint16_t, EXPR_RECORD>> StartupCode::LineRuns(const EXPR_RECORD& list,
                                                                    uint16_t line) {
  std::vector<std::pair<uint16_t, EXPR_RECORD>> runs;
  for (uint16_t k = 1; k <= list.Count; ++k) {
    const CODE_RECORD& r = list[k];
    const uint16_t own = r.Op == kMove ? static_cast<uint16_t>(r.Src2.Value) : 0;
    // The last condition keeps a move without a line in a run already filed under LINE; comparing
    // its 0 with the run's number alone would open a new run for each such move.
    const bool new_run = runs.empty() || (r.Op == kMove && own != runs.back().first &&
                                          !(own == 0 && runs.back().first == line));
    if (new_run) {
      runs.emplace_back(own == 0 ? line : own, EXPR_RECORD{});
      InitExprRecord(runs.back().second);
    }
    NewCodeRecord(runs.back().second);
    runs.back().second.Last() = r;
  }
  return runs;
}

// ---- @cinit --------------------------------------------------------------------------------

void StartupCode::AppendClearingLoop(EXPR_RECORD& out, uint32_t start, uint32_t end,
                                     const CinitInputs& in, uint16_t label) const {
  // A run that begins at the scratch area keeps its first two bytes for the counter.
  if (start == in.scratch_address) start += 2;
  // END is inclusive, so a run used up by the two counter bytes gives start > end and no code.
  if (start > end) return;
  // The low byte counts the first, partial round and the outer count the rounds. For n = 600 the
  // low byte is 88 and outer is 3: 88 + 256 + 256. For n = 512 the low byte is 0, which DECFSZ
  // takes through 255 for a full 256, and outer is 2.
  const uint32_t n = end - start + 1;
  const uint16_t s0 = in.scratch_address, s1 = static_cast<uint16_t>(in.scratch_address + 1);
  // The outer count is exact: a length that is a multiple of 256 takes n / 256 rounds.
  const uint32_t outer = n / 256 + (n % 256 != 0 ? 1 : 0);
  EmitInstr(out, op::MOVLW, kOpConst, static_cast<uint16_t>(n & 255), 0);
  EmitInstr(out, op::MOVWF, kOpAddr, s0, 0);
  EmitInstr(out, op::MOVLW, kOpConst, static_cast<uint16_t>(outer & 255), 0);
  EmitInstr(out, op::MOVWF, kOpAddr, s1, 0);
  // Both bytes of FSR0: the run may start above 0xFF.
  EmitMove(out, NewOpAddr8(kFsr0L), NewOpConst8(start & 0xFF));
  EmitMove(out, NewOpAddr8(kFsr0H), NewOpConst8(start >> 8));
  EmitInstr(out, op::CLRF, kOpAddr, kIndf0, 0);
  // Both gotos return to this CLRF. The pointer has been advanced by then, and the low counter has
  // reached 0, so the next round runs 256 times without a reload.
  out.Last().Label = label;
  EmitInstr(out, op::INCF_F, kOpAddr, kFsr0L, 0);
  // Bit 2 of STATUS is Z, set when INCF wraps FSR0L from 0xFF to 0. BTFSC skips when it is clear,
  // so FSR0H goes up just at a page crossing. Nothing that changes Z may come between the two
  // instructions.
  EmitBitInstr(out, op::BTFSC, NewOpAddr8(kStatus), 2);
  EmitInstr(out, op::INCF_F, kOpAddr, kFsr0H, 0);
  // Inside the loop, so that a long run does not let the watchdog expire.
  if (in.ClearingRestartsWatchdog()) EmitInstr(out, op::CLRWDT, kOpNone, 0, 0);
  EmitInstr(out, op::DECFSZ_F, kOpAddr, s0, 0);
  EmitGoto(out, label);
  EmitInstr(out, op::DECFSZ_F, kOpAddr, s1, 0);
  EmitGoto(out, label);
}

void StartupCode::AppendWordCoreClearing(EXPR_RECORD& out, uint32_t from, uint32_t to,
                                         const CinitInputs& in, uint16_t label) const {
  namespace op14 = jx::core14::op;
  // The first scratch byte counts the loop: it is never cleared.
  const uint32_t scratch = in.scratch_address;
  // FROM and TO are both inclusive. A range starting on the counter begins one byte later, and one
  // reaching over it stops short of it; the caller clears what lies beyond with another call.
  if (from == scratch) ++from;
  if (from < scratch && to >= scratch) to = scratch - 1;
  if (from > to) return;
  const uint32_t count = to - from + 1;
  // Up to nine bytes are cleared with one CLRF each, so that case needs neither pointer nor
  // counter. From ten on the counted loop is used.
  if (count > 9) {
    // DECFSZ tests after decrementing, so a count of 256, stored as 0, still gives 256 rounds.
    EmitInstr(out, op14::MOVLW, kOpConst, static_cast<uint16_t>(count & 0xFF), 0);
    EmitInstr(out, op14::MOVWF, kOpAddr, static_cast<uint16_t>(scratch), 0);
    // A pointer move: an address of 256 and up sets the indirect bank bit.
    EmitMove(out, NewOpAddrTyped(jx::core14::kFsr, from > 0xFF ? kTypeWord : kTypeByte),
             from > 0xFF ? NewOpConst16(static_cast<uint16_t>(from)) : NewOpConst8(from));
    EmitInstr(out, op14::CLRF, kOpAddr, jx::core14::kIndf, 0);
    out.Last().Label = label;
    EmitInstr(out, op14::INCF_F, kOpAddr, jx::core14::kFsr, 0);
    if (in.ClearingRestartsWatchdog()) EmitInstr(out, op14::CLRWDT, kOpNone, 0, 0);
    EmitInstr(out, op14::DECFSZ_F, kOpAddr, static_cast<uint16_t>(scratch), 0);
    EmitGoto(out, label);
  } else {
    for (uint32_t a = from; a <= to; ++a) EmitInstr(out, op14::CLRF, kOpAddr, static_cast<uint16_t>(a), 0);
  }
  // Clears the indirect bank bit again, so that indirect accesses after this code reach the lower
  // half of memory.
  if (from > 0xFF) EmitBitInstr(out, op14::BCF, NewOpAddr8(jx::core14::kStatus), 7);
}

std::vector<std::pair<uint32_t, uint32_t>> StartupCode::HeapBlocks(const std::vector<uint8_t>& usage) {
  // Gives the free stretches (zero in USAGE) as pairs of start and length, in rising order of
  // address. Stretches under 8 bytes are dropped: seven free bytes at 0x20 yield no block, eight
  // yield (0x20, 8).
  std::vector<std::pair<uint32_t, uint32_t>> blocks;
  for (uint32_t a = 0; a < usage.size();) {
    if (usage[a] != 0) {
      ++a;
      continue;
    }
    uint32_t e = a;
    while (e < usage.size() && usage[e] == 0) ++e;
    if (e - a >= 8) blocks.emplace_back(a, e - a);
    a = e;
  }
  return blocks;
}

void StartupCode::AppendHeapChain(EXPR_RECORD& out, const CinitInputs& in) const {
  // Links the free blocks into a list, with the header written into the start of each block. The
  // usage map must already show the final placement of variables, or the headers would land on
  // them. With no free block the head is 0, the same value that ends the chain.
  std::vector<std::pair<uint32_t, uint32_t>> blocks = HeapBlocks(in.usage_map);
  const uint32_t head = blocks.empty() ? 0 : blocks[0].first;
  // The width of this move has to match the type DeclareDynamicMemoryHead gives the variable.
  EmitMove(out, NewOpVarTyped(in.dynamic_head, rules_.pic18 || rules_.heap_header_bytes == 3 ? kTypeWord : kTypeByte),
           rules_.heap_header_bytes == 2 ? NewOpConst8(head) : NewOpConst16(head));
  auto put = [&](uint32_t address, uint32_t value) {
    if (rules_.pic18) {
      EmitInstr(out, op::MOVLW, kOpConst, static_cast<uint16_t>(value & 0xFF), 0);
      EmitInstr(out, op::MOVWF, kOpAddr, static_cast<uint16_t>(address), 0);
    } else {
      // The other cores number their instructions differently: a plain MOVE of the byte.
      EmitMove(out, NewOpAddr8(address), NewOpConst8(value & 0xFF));
    }
  };
  const uint32_t h = rules_.heap_header_bytes;
  for (size_t k = 0; k < blocks.size(); ++k) {
    // The stored size leaves out the header. With 4-byte headers, blocks (0x100, 0x50) and (0x200,
    // 0x20) write 4C 00 00 02 at 0x100 and 1C 00 00 00 at 0x200.
    const uint32_t start = blocks[k].first, size = blocks[k].second;
    const uint32_t next = k + 1 < blocks.size() ? blocks[k + 1].first : 0;
    if (h == 4) {
      put(start, (size - 4) & 0xFF);
      put(start + 1, (size - 4) >> 8);
      put(start + 2, next & 0xFF);
      put(start + 3, next >> 8);
    } else if (h == 3) {
      put(start, size - 3);
      put(start + 1, next & 0xFF);
      put(start + 2, next >> 8);
    } else {
      put(start, size - 2);
      put(start + 1, next);
    }
  }
  NewCodeRecord(out);
  out.Last().Op = kCGen;
  out.Last().Dest = NewOpW();
  out.Last().Src1 = NewOpConst8(1);
  out.Last().Src2 = NewOpConst8(0);
}

InterruptPrioritySetup InterruptPrioritySetupOf(const interrupts::InterruptTables& tables,
                                                bool high_ints) {
  // Collects the priority bits to set up. Without high_ints the list stays empty and the prologue
  // turns priorities off.
  InterruptPrioritySetup setup;
  setup.enabled = high_ints;
  if (!high_ints) return setup;
  for (int slot = 1; slot <= interrupts::kMaxPositions; ++slot) {
    const uint16_t bit = tables.GetInterruptPriorityBit(slot);
    // Positions without a priority bit or without a handler are left out, so their bits are not
    // touched. Bit 0 of the flags selects high priority.
    if (bit == 0 || !tables.HasInterruptHandler(slot)) continue;
    setup.bits.emplace_back(bit, (tables.GetInterruptFlags(slot) & 1u) != 0);
  }
  return setup;
}

EXPR_RECORD StartupCode::BuildCinitPrologue(const CinitInputs& in,
                                            const std::function<uint16_t()>& new_label) const {
  // The order matters: the heap chain comes last because clearing RAM after it would wipe the
  // block headers, which lie in free memory. The priority bits are likewise written before
  // priorities are enabled.
  EXPR_RECORD out;
  InitFunctionCode(out);
  // The table pointer's upper byte takes bits 16 to 23 of the external memory start.
  if (rules_.pic18) EmitMove(out, NewOpAddr8(kTblptrU), NewOpConst8((in.external_memory_start >> 16) & 0xFF));
  if (rules_.pic18) {
    if (in.priorities.enabled) {
      // A bit number is the register address times 8 plus the bit: 0x7CFD is bit 5 of 0xF9F.
      for (const auto& [bit, high] : in.priorities.bits)
        EmitBitInstr(out, high ? op::BSF : op::BCF, NewOpAddr8(bit / 8), static_cast<uint8_t>(bit % 8));
      // Bit 7 of RCON is the PIC18 switch for interrupt priority levels.
      EmitBitInstr(out, op::BSF, NewOpAddr8(kRcon), 7);
    } else {
      EmitBitInstr(out, op::BCF, NewOpAddr8(kRcon), 7);
    }
  }
  if (!rules_.pic18) {
    namespace op14 = jx::core14::op;
    // The calibration value of a part whose register lies above bank 0's first 128 bytes.
    if (in.osccal_address > 0x7F && in.rom_words > 0) {
      // Calls the last word of program memory, 0x3FF for 1024 words, and stores what it leaves in
      // W. The word there is expected to return the calibration value.
      EmitInstr(out, op14::CALL_ADDR, kOpConst, static_cast<uint16_t>(in.rom_words - 1), 0);
      EmitInstr(out, op14::MOVWF, kOpAddr, static_cast<uint16_t>(in.osccal_address & 0xFF), 0);
    }
    if (in.zero_ram) {
      if (rules_.select_bank0_before_clearing) {
        // The mask 0x1F clears the three bank bits of STATUS, so the direct CLRF instructions
        // below start out in bank 0.
        EmitInstr(out, op14::MOVLW, kOpConst, 0x1F, 0);
        EmitInstr(out, op14::ANDWF_F, kOpAddr, jx::core14::kStatus, 0);
      }
      // The smaller of the two sizes keeps the index inside the map. A zero in the map marks a
      // byte to clear.
      const uint32_t size = std::min<uint32_t>(rules_.ram_map_size, static_cast<uint32_t>(in.device_ram_map.size()));
      for (uint32_t a = 0; a < size;) {
        if (in.device_ram_map[a] != 0) {
          ++a;
          continue;
        }
        uint32_t e = a;
        while (e < size && in.device_ram_map[e] == 0) ++e;
        // A run holding the loop counter is cleared up to it, and on after it.
        const uint32_t scratch = in.scratch_address;
        // With 0x20 to 0x7F free and the counter at 0x21, the first pass clears 0x20 and the next
        // starts at 0x22. Clearing the counter inside its own loop would ruin the count.
        const uint32_t end = a < scratch && scratch < e ? scratch : e;
        AppendWordCoreClearing(out, a, end - 1, in, new_label ? new_label() : 0);
        a = end == scratch ? scratch + 1 : e;
      }
      EmitInstr(out, op14::CLRF, kOpAddr, 0x20, 0);
    }
  }
  // The 16-bit core's save-area flag; the 14-bit core's save area has no such byte (its last
  // byte, when a function is shared with the interrupt code, is set where it is used).
  if (in.any_interrupt_handler && rules_.pic18)
    EmitBitInstr(out, op::BSF, NewOpAddr8(static_cast<uint16_t>(in.interrupt_area + 8)), 7);
  if (in.zero_ram && rules_.pic18) {
    const uint32_t size = std::min<uint32_t>(rules_.ram_map_size, static_cast<uint32_t>(in.device_ram_map.size()));
    for (uint32_t a = 0; a < size;) {
      if (in.device_ram_map[a] != 0) {
        ++a;
        continue;
      }
      uint32_t e = a;
      while (e < size && in.device_ram_map[e] == 0) ++e;
      // Each run gets its own label, as two loops in one function may not share one. Without a
      // label source the label is 0.
      AppendClearingLoop(out, a, e - 1, in, new_label ? new_label() : 0);
      a = e;
    }
  }
  if (in.dynamic_memory) AppendHeapChain(out, in);
  return out;
}

EXPR_RECORD StartupCode::CinitGlobalList(const CinitInputs& in) const {
  EXPR_RECORD out;
  InitFunctionCode(out);
  // Works on a copy, so global_init stays as it is and "@cinit" can be built again with other
  // inputs.
  for (uint16_t k = 1; k <= global_init.Count; ++k) {
    NewCodeRecord(out);
    out.Last() = global_init[k];
    // Record 1 is the marker from Reset. It learns here which line "@cinit" belongs to and whether
    // RAM was cleared.
    if (k == 1) {
      out.Last().Line = in.line;
      out.Last().Dest.Value = in.zero_ram ? 1 : 0;
    }
  }
  NewCodeRecord(out);
  // The closing marker, told apart from the opening one by the value 254.
  out.Last().Op = kStartupMarker;
  out.Last().Dest.Value = 254;
  return out;
}

std::vector<EXPR_RECORD> StartupCode::CinitBodyLists(const CinitInputs& in) const {
  // Usually the whole startup list comes before the global values. With data_before_library_setup
  // the global values go in after the first startup record, the pointer register clearing, and
  // ahead of the rest: five startup records split into one and four.
  if (!rules_.data_before_library_setup || startup.Count == 0) return {startup, CinitGlobalList(in)};
  EXPR_RECORD head, rest;
  InitExprRecord(head);
  InitExprRecord(rest);
  for (uint16_t k = 1; k <= startup.Count; ++k) {
    EXPR_RECORD& to = k == 1 ? head : rest;
    NewCodeRecord(to);
    to.Last() = startup[k];
  }
  return {head, CinitGlobalList(in), rest};
}

std::vector<std::pair<uint16_t, EXPR_RECORD>> StartupCode::CinitRuns(
    const CinitInputs& in, const std::function<uint16_t()>& new_label) const {
  // Fixes the final order of "@cinit": the prologue as one run under the function's line, then the
  // body lists cut by source line. RAM clearing thus precedes the moves of initial values, which
  // it would otherwise erase.
  std::vector<std::pair<uint16_t, EXPR_RECORD>> runs;
  EXPR_RECORD prologue = BuildCinitPrologue(in, new_label);
  if (prologue.Count > 0) runs.emplace_back(in.line, std::move(prologue));
  for (const EXPR_RECORD& list : CinitBodyLists(in))
    for (auto& run : LineRuns(list, in.line)) runs.push_back(std::move(run));
  return runs;
}

EXPR_RECORD StartupCode::BuildCinitCode(const CinitInputs& in,
                                        const std::function<uint16_t()>& new_label) const {
  // The same code as CinitRuns in one flat list; the line numbers of the runs are dropped.
  EXPR_RECORD out;
  InitFunctionCode(out);
  for (const auto& [line, run] : CinitRuns(in, new_label)) {
    for (uint16_t k = 1; k <= run.Count; ++k) {
      NewCodeRecord(out);
      out.Last() = run[k];
    }
  }
  return out;
}

void BuildCinitFunction(CompileContext& ctx, const StartupCode& code, const CinitInputs& in) {
  // The name is looked up first and interned just when missing, so a rebuild finds the same
  // function.
  uint16_t name = ctx.names.LookupName(false, "@cinit");
  if (name == 0) name = ctx.names.InternName("@cinit");
  Status status;
  try {
    // Built again once the RAM is placed (the heap chain), "@cinit" keeps its record.
    if (ctx.procs.FunctionIndex(name) != 0) ctx.procs.ReopenFunction(name, status);
    else ctx.procs.BeginFunction(name, 0, 0, status, false, 0);
    for (const auto& [line, run] : code.CinitRuns(in, [&ctx] { return ctx.labels.NewLabel(); }))
      ctx.procs.AppendFunctionCode(run, line, status);
    // After a failed append the function is not ended; the error is reported below instead.
    if (status.ok()) ctx.procs.EndFunction(0, status);
  } catch (const IrError& e) {
    // An IrError goes no further than this function: it becomes a status and is reported like the
    // others.
    status.Set(e.code(), e.detail());
  }
  if (!status.ok()) {
    SetInternalErrorTag(ctx, status.detail);
    ReportError(ctx, status.code, kAtErrorPosition);
  }
}

// Replaces the placeholder address in the finished "@cinit" once the interrupt save area is known.
// The flag lies 8 bytes into the area, so an area at 0x10 puts it at 0x18. Returns false when
// there is no "@cinit" or no instruction with the placeholder.
bool PlaceCinitSaveAreaFlag(CompileContext& ctx, uint16_t area) {
  const uint16_t name = ctx.names.LookupName(false, "@cinit");
  const uint16_t f = name ? ctx.procs.FunctionIndex(name) : 0;
  if (f == 0) return false;
  const PROC_RECORD& p = ctx.procs.Proc(f);
  auto pending = [](const OPERAND& o) { return o.Kind == kOpAddr && o.Value == kSaveAreaPending + 8; };
  for (uint32_t k = 0; k < p.CodeCount; ++k) {
    CODE_RECORD& r = ctx.procs.Code(p.CodeStart + k);
    // The flag may be set by a machine BSF, where Offset holds the bit number, or by an OR of the
    // byte with itself and a mask. In the OR both the destination and the first source must move
    // together.
    if (r.Op == kMachCode && r.Src1.Value == op::BSF && pending(r.Src2) &&
        r.Src2.BitNo == kBitAddressMark && r.Src2.Offset == 7) {
      r.Src2.Value = static_cast<uint16_t>(area + 8);
      return true;
    }
    if (r.Op == kBitOr && pending(r.Dest) && pending(r.Src1)) {
      r.Dest.Value = r.Src1.Value = static_cast<uint16_t>(area + 8);
      return true;
    }
  }
  return false;
}

// ---- Library variables ---------------------------------------------------------------------

uint16_t DeclareInternalVariable(IdsTable& ids, StartupCode& code, uint16_t name_id,
                                 uint8_t initial, uint16_t type) {
  uint16_t id = 0;
  // At least one bit, so that a type of size 0 does not declare an empty variable.
  const uint32_t bits = std::max<uint32_t>(1, ids.GetTypeSizeBits(type));
  {
    // The inner block ends the file-level state right after the declaration, before any code is
    // generated.
    FileLevelDeclaration file_level(ids);
    uint8_t status = kNoError;
    id = ids.DeclareIdentifier(name_id, kKindVar, type, 0, status, bits, Bit(at::kStatic));
  }
  if (id == 0) return 0;
  // The routine that declares it uses it: no "never used" warning about a variable the
  // program's own source never declared.
  ids.Side(id).Referenced = 1;
  // Uses the shared image, so calling this while an initializer is being parsed would destroy the
  // values read so far.
  code.image.Clear();
  code.image.FillZero((bits + 7) / 8);
  code.image.SetInitialBits(8, initial, bits < 8 ? bits : 8);
  code.GenerateInitCode(ids, id, true, 0);
  return id;
}

uint16_t DeclareByteArray(CompileContext& ctx, IdsTable& ids, std::string_view name,
                          uint16_t count) {
  // Larger counts are cut to 255 without an error, so the array can be shorter than asked for. No
  // initial values are generated.
  if (count > 255) count = 255;
  uint16_t id = 0;
  {
    FileLevelDeclaration file_level(ids);
    uint8_t status = kNoError;
    id = ids.DeclareIdentifier(ctx.names.InternName(name), kKindVar, ty::kByte, 0, status,
                               8u * count, Bit(at::kArray));
  }
  if (id != 0) ids.Rec(id).Entries = count;
  return id;
}

uint16_t DeclareDynamicMemoryHead(CompileContext& ctx, IdsTable& ids, const StartupCode& code) {
  // A one-byte head goes with the 2-byte block header, whose link is one byte too.
  const bool byte_head = !code.Rules().pic18 && code.Rules().heap_header_bytes == 2;
  uint16_t id = 0;
  {
    FileLevelDeclaration file_level(ids);
    uint8_t status = kNoError;
    id = ids.DeclareIdentifier(ctx.names.InternName("__DYNAMIC_HEAD"), kKindVar,
                               byte_head ? ty::kByte : ty::kWord, 0, status, byte_head ? 8 : 16, 0);
  }
  ids.dynamic_memory = true;
  return id;
}

// ---- Initializers --------------------------------------------------------------------------

void InitializerParser::Take() {
  uint8_t code, status;
  uint32_t value;
  GetToken(ctx_, code, value, status);
}

// Reads one value and leaves the token after it current. A float element takes a number directly,
// otherwise the constant callback evaluates an expression if one is set; without it a lone number
// or the address of a global is accepted. On failure STATUS is set and the value must not be used.
InitValue InitializerParser::Element(bool is_float, uint8_t& status) {
  InitValue v;
  // A leading minus belongs to the first operand of an integer constant expression
  // (-5 - 1 is -6), so only a float element or a lone number takes it here.
  bool negative = false;
  if (Peek() == kTokMinus && (is_float || !constant)) {
    negative = true;
    Take();
  }
  if (is_float && (Peek() == kTokFloat || Peek() == kTokNumber)) {
    // A float token already holds the PIC float format, so it is converted to a real before the
    // sign is applied; an integer such as 3 becomes 3.0.
    double x = Peek() == kTokFloat ? PicFloatToReal(ctx_.tok.value) : double(ctx_.tok.value);
    Take();
    v.value = RealToPicFloat(negative ? -x : x);
    return v;
  }
  if (constant) {
    v = constant(ctx_, status);
    // Only a float element takes the minus itself, and a float is never an address.
    if (negative) v.value = 0u - v.value;
    return v;
  }
  if (Peek() == kTokAmp) {
    Take();
    if (Peek() != kTokIdent) {
      status = kNotConstant;
      return v;
    }
    // The value of an identifier token is its name id. The lookup takes globals, and 0 means none
    // was found.
    uint16_t id = ids_.FindGlobalIdentifier(static_cast<uint16_t>(ctx_.tok.value));
    Take();
    if (id == 0) {
      status = 9;
      return v;
    }
    v.is_address = true;
    v.id = id;
    return v;
  }
  int32_t c = 0;
  if (Peek() == kTokNumber) {
    c = static_cast<int32_t>(ctx_.tok.value);
    Take();
  } else {
    status = kNotConstant;
  }
  // Negated as unsigned: -2147483648 is a value of its own, not an overflow.
  v.value = negative ? 0u - static_cast<uint32_t>(c) : static_cast<uint32_t>(c);
  return v;
}

void InitializerParser::ZeroStatic(uint16_t id) {
  // Gives a static variable without an initializer its zeros. They go to the global list even from
  // inside a function, so they are set once at startup and not at each call.
  code_.image.Clear();
  code_.image.FillZero((ids_.GetIdentifierSizeBits(id) + 7) / 8);
  code_.GenerateInitCode(ids_, id, true, static_cast<uint16_t>(GetCurrentLine(ctx_)));
}

void InitializerParser::ParseVariableInitializer(uint16_t id, uint8_t& status) {
  // Where the values go depends on the variable: a const one becomes a table, a global or static
  // one goes to the global list, any other to the local list.
  const bool file_scope = ids_.GetCurrentScope() == 0;
  current_id_ = id;
  code_.image.Clear();
  IDENTIFIER_RECORD& r = ids_.Rec(id);
  // Filling with zeros first gives elements the initializer leaves out their value. An open array
  // starts empty instead, because its size is later taken from the number of slots written.
  if (!r.Has(at::kOpenArray)) code_.image.FillZero((ids_.GetIdentifierSizeBits(id) + 7) / 8);
  // Taken before parsing, which may move on to later lines.
  const uint16_t line = static_cast<uint16_t>(GetCurrentLine(ctx_));
  ParseInitializer(id, 8, 1, status);
  // Must precede code generation, which asks for the size of the variable.
  SizeOpenArrayFromInit(id);
  if (r.Has(at::kConst)) {
    code_.BuildConstTable(static_cast<uint16_t>(ids_.PointerBits() / 8));
    if (define_const_table && status == kNoError) define_const_table(id, code_.const_table, status);
    return;
  }
  const bool global = file_scope || r.Has(at::kStatic);
  code_.GenerateInitCode(ids_, id, global, line);
}

void InitializerParser::ParseInitializer(uint16_t type_ref, uint32_t bit_offset, uint16_t level,
                                         uint8_t& status) {
  // Starts again with the dimensions of TYPE_REF itself, so an array inside a struct is counted
  // from its own first level.
  ArrayInfo info;
  ids_.GetArrayInfo(type_ref, info);
  ParseLevel(type_ref, info, bit_offset, level, status);
}

// Handles one dimension per call and calls itself with level + 1 until the dimensions run out,
// then reads a single element or a struct. Braces are optional at each level, but one that was
// opened must be closed.
void InitializerParser::ParseLevel(uint16_t type_ref, const ArrayInfo& info, uint32_t bit_offset,
                                   uint16_t level, uint8_t& status) {
  if (status != kNoError) return;
  const bool braced = Peek() == kTokLBrace;
  // Element size at this level: the whole size divided by the dimensions from here on.
  if (level <= info.dimensionCount && level <= 5) {
    if (braced) Take();
    // An open dimension, 65535, counts as 1. For a byte array [2][3] of 48 bits, level 1 has 3
    // elements below it, an element of 8 bits and a step of 24, so the second row starts at offset
    // 32, which is slot 3.
    uint64_t elements_below = 1;
    for (uint16_t d = level; d < info.dimensionCount && d < 5; ++d)
      elements_below *= info.dimensions[d] == 65535 ? 1 : info.dimensions[d];
    const uint16_t dim = info.dimensions[level - 1];
    uint64_t all = elements_below * (dim == 65535 ? 1 : dim);
    uint64_t total_elements = 1;
    for (uint16_t d = 0; d < info.dimensionCount && d < 5; ++d)
      total_elements *= info.dimensions[d] == 65535 ? 1 : info.dimensions[d];
    const uint64_t element_bits =
        info.sizeBits / (total_elements ? total_elements : 1);  // one innermost element
    const uint64_t step_bits = element_bits * elements_below;
    (void)all;
    if (Peek() == kTokString && level == info.dimensionCount) {
      std::string text = ctx_.tok.text;
      Take();
      // The terminating zero must fit: "abc" is accepted for 4 elements and refused for 3.
      if (dim != 65535 && text.size() + 1 > dim) {
        status = kStringTooLong;
        return;
      }
      // Runs one step past the text to write the terminating zero, which an open array also counts
      // in its size.
      for (size_t k = 0; k <= text.size(); ++k)
        code_.image.SetInitialBits(static_cast<uint32_t>(bit_offset + 8 * k),
                                   k < text.size() ? static_cast<unsigned char>(text[k]) : 0, 8);
    } else {
      for (uint32_t i = 1; dim == 65535 || i <= dim; ++i) {
        // An open dimension has no upper bound, so the closing brace or the end of the file has to
        // stop the loop.
        if (Peek() == kTokRBrace || Peek() == tk::kEndOfFile) break;
        ParseLevel(type_ref, info, static_cast<uint32_t>(bit_offset + step_bits * (i - 1)),
                   static_cast<uint16_t>(level + 1), status);
        if (status != kNoError) return;
        if (Peek() == kTokComma) Take();
      }
    }
    if (braced) {
      if (Peek() != kTokRBrace) {
        status = kExpectBrace;
        return;
      }
      Take();
    }
    return;
  }

  // Element level.
  uint16_t t = type_ref;
  // Follows type references down to a struct, a union or a pointer. The limit of 64 steps ends the
  // walk if the references form a circle.
  for (int steps = 0; ids_.Valid(t & 0x7FFF) && !(t & kPtrBit) && steps < 64; ++steps) {
    const IDENTIFIER_RECORD& r = ids_.Rec(t & 0x7FFF);
    if (r.Kind == kKindStruct || r.Kind == kKindUnion) break;
    if (r.Has(at::kPtr)) break;
    t = r.TypeId;
  }
  const bool is_struct = ids_.Valid(t & 0x7FFF) && !(t & kPtrBit) &&
                         (ids_.Rec(t).Kind == kKindStruct || ids_.Rec(t).Kind == kKindUnion);
  if (is_struct) {
    if (ids_.Rec(t).Kind == kKindUnion) {
      status = kUnionInit;
      return;
    }
    if (braced) Take();
    // Members come after their struct in the table and are recognized by Parent, so records of
    // other parents in between are skipped. Location is a bit offset in the struct: a member at 16
    // in a struct at offset 8 lands at 24, slot 2.
    for (uint16_t m = static_cast<uint16_t>(t + 1); m <= ids_.Count(); ++m) {
      const IDENTIFIER_RECORD& member = ids_.Rec(m);
      if (member.Parent != t) continue;
      if (member.Kind != kKindElem) continue;
      if (Peek() == kTokRBrace) break;
      ParseInitializer(m, bit_offset + member.Location, 1, status);
      if (status != kNoError) return;
      if (Peek() == kTokComma) Take();
    }
    if (braced) {
      if (Peek() != kTokRBrace) {
        status = kExpectBrace;
        return;
      }
      Take();
    }
    return;
  }
  if (braced) Take();
  // The width of one innermost element: 64 bits over 4 entries gives 16.
  const uint32_t bits = static_cast<uint32_t>(info.sizeBits /
                                              [&] {
                                                uint64_t n = 1;
                                                for (uint16_t d = 0; d < info.dimensionCount && d < 5; ++d)
                                                  n *= info.dimensions[d] == 65535 ? 1 : info.dimensions[d];
                                                return n ? n : 1;
                                              }());
  // Empty braces write nothing, which leaves the zeros filled in beforehand.
  if (Peek() != kTokRBrace) {
    InitValue v = Element(info.isFloat && !info.isPointer, status);
    if (status != kNoError) return;
    if (v.is_address) {
      // An address needs an element exactly as wide as a pointer; a narrower one could not hold
      // it.
      if (bits != ids_.PointerBits()) {
        status = kNotConstant;
        return;
      }
      code_.image.SetInitialAddress(bit_offset, v.offset, v.id, bits);
    } else {
      code_.image.SetInitialBits(bit_offset, v.value, bits);
    }
  }
  if (braced) {
    if (Peek() != kTokRBrace) {
      status = kExpectBrace;
      return;
    }
    Take();
  }
}

// Gives an array declared without a size the length of its initializer. Three 16-bit values fill 6
// slots, so the size is 48 bits and Entries is 3.
void InitializerParser::SizeOpenArrayFromInit(uint16_t id) {
  IDENTIFIER_RECORD& r = ids_.Rec(id);
  if (!r.Has(at::kOpenArray)) return;
  ArrayInfo info;
  ids_.GetArrayInfo(id, info);
  uint32_t element_bits = 8;
  if (ids_.Valid(r.TypeId & 0x7FFF) || (r.TypeId & 0x7FFF) < kFirstUserId)
    element_bits = std::max<uint32_t>(8, ids_.GetTypeSizeBits(r.TypeId));
  const uint32_t bits = 8 * code_.image.CountInitSlots();
  ids_.SetSizeBits(id, bits);
  r.Entries = static_cast<uint16_t>(bits / element_bits);
  // From here on it counts as an ordinary array, and a second call returns at the check above.
  r.Attributes &= ~Bit(at::kOpenArray);
  r.Attributes |= Bit(at::kArray);
}

}  // namespace jx::fe
