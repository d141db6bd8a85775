// Table-driven RAM initialisation.
#include "compiler/codegen/backend/jx_backend_raminit.h"

#include <algorithm>

#include "compiler/codegen/backend/jx_backend.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"

namespace jx::codegen {

using namespace ir;

void AddRamInitBytes(std::vector<RamInitRun>& runs, uint16_t address,
                     const std::vector<uint8_t>& bytes) {
  // Only the end of a run is tested: a byte at 0x100 added after a run at 0x101 makes a second
  // run, which BuildRamInitTable joins later.
  for (RamInitRun& run : runs) {
    if (run.start + run.bytes.size() == address) {
      run.bytes.insert(run.bytes.end(), bytes.begin(), bytes.end());
      return;
    }
  }
  auto at = std::find_if(runs.begin(), runs.end(),
                         [&](const RamInitRun& r) { return r.start > address; });
  runs.insert(at, RamInitRun{address, bytes});
}

namespace {

// Appends pieces to a table it does not own. end_ holds the address behind the last piece, which
// lets the next piece drop its address when it starts there.
class TableWriter {
 public:
  explicit TableWriter(std::vector<uint8_t>& out) : out_(out) {}

  void Literal(uint16_t address, const uint8_t* data, size_t n) {
    // An n of 0 writes nothing, which matters because a zero count byte would end the table.
    while (n > 0) {
      const bool cont = continues(address);
      // With a three-byte header, or two bytes when continued, a literal piece takes at most 256
      // bytes.
      const size_t take = std::min<size_t>(n, cont ? 254 : 253);
      out_.push_back(static_cast<uint8_t>(take));
      Header(address, cont, false);
      out_.insert(out_.end(), data, data + take);
      address = static_cast<uint16_t>(address + take);
      end_ = address;
      data += take;
      n -= take;
    }
  }

  // The value is stored once per piece and the count must fit a byte: 300 equal bytes become
  // pieces of 255 and 45.
  void Repeat(uint16_t address, uint8_t value, size_t n) {
    while (n > 0) {
      const size_t take = std::min<size_t>(n, 255);
      out_.push_back(static_cast<uint8_t>(take));
      Header(address, continues(address), true);
      out_.push_back(value);
      address = static_cast<uint16_t>(address + take);
      end_ = address;
      n -= take;
    }
  }

  void Skip() { end_ = -1; }

 private:
  bool continues(uint16_t address) const { return end_ == address; }
  void Header(uint16_t address, bool cont, bool repeat) {
    // Flags take bits 7 and 6 and leave the low nibble for address bits 8 to 11: a repeat at 0x120
    // gives 0x41, 0x20.
    const uint8_t flags = static_cast<uint8_t>((cont ? 0x80 : 0) | (repeat ? 0x40 : 0));
    if (cont) {
      out_.push_back(flags);
    } else {
      out_.push_back(static_cast<uint8_t>(flags | ((address >> 8) & 0x0F)));
      out_.push_back(static_cast<uint8_t>(address & 0xFF));
    }
  }

  std::vector<uint8_t>& out_;
  int32_t end_ = -1;
};

}  // namespace

std::vector<uint8_t> BuildRamInitTable(std::vector<RamInitRun> runs, bool zero_ram) {
  // Runs that meet are one run.
  std::sort(runs.begin(), runs.end(),
            [](const RamInitRun& a, const RamInitRun& b) { return a.start < b.start; });
  std::vector<RamInitRun> merged;
  for (RamInitRun& r : runs) {
    if (!merged.empty() && merged.back().start + merged.back().bytes.size() == r.start) {
      merged.back().bytes.insert(merged.back().bytes.end(), r.bytes.begin(), r.bytes.end());
    } else {
      merged.push_back(std::move(r));
    }
  }
  std::vector<uint8_t> table;
  TableWriter writer(table);
  for (const RamInitRun& r : merged) {
    writer.Skip();
    size_t literal_from = 0;
    size_t p = 0;
    const size_t n = r.bytes.size();
    while (p < n) {
      size_t run = 1;
      while (p + run < n && r.bytes[p + run] == r.bytes[p]) ++run;
      // Short repeats stay in the pending literal, since literal_from does not move; with zero_ram
      // this holds for up to three zeros too.
      if (run < 4) {
        p += run;
        continue;
      }
      writer.Literal(static_cast<uint16_t>(r.start + literal_from), r.bytes.data() + literal_from,
                     p - literal_from);
      if (zero_ram && r.bytes[p] == 0) {
        writer.Skip();
      } else {
        writer.Repeat(static_cast<uint16_t>(r.start + p), r.bytes[p], run);
      }
      p += run;
      literal_from = p;
    }
    writer.Literal(static_cast<uint16_t>(r.start + literal_from), r.bytes.data() + literal_from,
                   n - literal_from);
  }
  table.push_back(0);
  return table;
}

// `GenOptimizedBlock`.
void Backend::GenOptimizedBlock(uint32_t& index, uint32_t last) {
  const CODE_RECORD& open = code_[index];
  if (open.Dest.Value == 254) return;
  const bool zero_ram = open.Dest.Value != 0;
  // The size tested below includes both markers, so a closed block needs at least 24 records
  // between them; a shorter one returns with index unchanged.
  uint32_t close = index + 1;
  while (close <= last && code_[close].Op != kStartupMarker) ++close;
  // A short block is translated move by move.
  if (close - index + 1 <= 25) return;

  std::vector<RamInitRun> runs;
  for (uint32_t j = index + 1; j < close; ++j) {
    if (code_[j].Op != kMove) continue;
    OPERAND dest, src, third;
    ResolveRecordOperands(function_, j, dest, src, third);
    e_.SetEmitLine(code_[j].Line);
    // Moves that the table cannot hold are translated here, so their code comes before the loop
    // that copies the table.
    if (IsFieldType(dest.VType) || !IsConst(src) || !IsReg(dest) || IsIndf(dest)) {
      GenMoveValue(kMove, dest, src, third);
      continue;
    }
    std::vector<uint8_t> bytes;
    const uint16_t size = Size(dest);
    MoveState state;
    for (uint16_t k = 0; k < size; ++k)
      bytes.push_back(static_cast<uint8_t>(BytePart(src, static_cast<uint8_t>(k), state).Value));
    AddRamInitBytes(runs, static_cast<uint16_t>(dest.Value), bytes);
  }
  // index ends on the closing marker, or on last when there is none.
  index = close <= last ? close : last;
  if (runs.empty()) return;
  const std::vector<uint8_t> table = BuildRamInitTable(runs, zero_ram);

  const uint16_t t = NewLabel(), e = NewLabel(), next = NewLabel(), data = NewLabel(),
                 byte = NewLabel(), done = NewLabel();
  constexpr uint16_t kTblptru = 0xFF8, kTblptrh = 0xFF7, kTblptrl = 0xFF6, kTablat = 0xFF5;
  constexpr uint16_t kFsr0h = 0xFEA;
  const uint16_t s0 = ScratchAddr(0), s1 = ScratchAddr(1);
  EmitGoto(e);
  DefineLabel(t);
  for (size_t i = 0; i < table.size(); i += 2) {
    // The earlier byte goes into the low half, which TBLRD reads first; an odd-sized table gets a
    // zero high byte.
    const uint16_t word =
        static_cast<uint16_t>(table[i] | (i + 1 < table.size() ? table[i + 1] << 8 : 0));
    Emit(op::DATA_WORD, word);
  }
  DefineLabel(e);
  e_.EmitInstrFlags(op::MOVPUW, kFlagLabelOperand, t);
  Emit(op::MOVWF, kTblptru);
  e_.EmitInstrFlags(op::MOVPHW, kFlagLabelOperand, t);
  Emit(op::MOVWF, kTblptrh);
  e_.EmitInstrFlags(op::MOVPLW, kFlagLabelOperand, t);
  Emit(op::MOVWF, kTblptrl);
  DefineLabel(next);
  Emit(op::TBLRD_POSTINC, 0);
  Emit(op::MOVF_W, kTablat);
  Emit(op::MOVWF, s0);
  // XORLW 0 keeps W and sets Z for a zero count, the terminator.
  Emit(op::XORLW, 0);
  Emit(op::BTFSC, kZero);
  EmitGoto(done);
  Emit(op::TBLRD_POSTINC, 0);
  Emit(op::MOVF_W, kTablat);
  Emit(op::MOVWF, s1);
  // Bit 7 set means continue: FSR0 already points behind the last stored byte, so the address load
  // is jumped over.
  Emit(op::BTFSC, static_cast<uint16_t>(kWreg * 8 + 7));
  EmitGoto(data);
  Emit(op::ANDLW, 0x0F);
  Emit(op::MOVWF, kFsr0h);
  Emit(op::TBLRD_POSTINC, 0);
  Emit(op::MOVF_W, kTablat);
  Emit(op::MOVWF, kFsr0l);
  DefineLabel(data);
  // A repeat piece reads its value once here; in the loop bit 6 then skips the read, so the same
  // TABLAT is stored each time. A literal skips this read and fetches each byte in the loop.
  Emit(op::BTFSC, static_cast<uint16_t>(s1 * 8 + 6));
  Emit(op::TBLRD_POSTINC, 0);
  DefineLabel(byte);
  Emit(op::BTFSS, static_cast<uint16_t>(s1 * 8 + 6));
  Emit(op::TBLRD_POSTINC, 0);
  Emit(op::MOVF_W, kTablat);
  Emit(op::MOVWF, kPostinc0);
  // DCFSNZ skips the next jump while the count is not zero; at zero that jump goes on to the next
  // piece.
  Emit(op::DCFSNZ_F, s0);
  EmitGoto(next);
  EmitGoto(byte);
  DefineLabel(done);
  Emit(op::CLRF, kTblptru);
}

}  // namespace jx::codegen
