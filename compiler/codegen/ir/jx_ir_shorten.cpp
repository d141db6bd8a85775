#include "compiler/codegen/ir/jx_ir_shorten.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "compiler/codegen/ir/jx_ir_types.h"

namespace jx::ir {

namespace {

// Bytes of an integer type; 0 for any other type.
uint32_t IntBytes(uint16_t type) {
  switch (type) {
    case kTypeByte: case kTypeSByte: return 1;
    case kTypeWord: case kTypeSWord: return 2;
    case kTypeDWord: case kTypeSDWord: return 4;
    default: return 0;
  }
}

bool SameOperand(const OPERAND& a, const OPERAND& b) {
  return a.Kind == b.Kind && a.Value == b.Value && a.Offset == b.Offset && a.BitNo == b.BitNo &&
         a.VType == b.VType;
}

uint8_t Inverted(uint8_t op) { return op == kBitTest ? kNotBitTest : kBitTest; }

// The zero flag as the front end names it for a condition (STATUS, bit 2).
bool IsZeroFlag(const OPERAND& o) {
  return o.Kind == kOpAddr && o.VType == kTypeBit && o.Offset == 2 && o.BitNo == kBitAddressMark;
}

size_t Count(const std::vector<CODE_RECORD>& code) { return code.empty() ? 0 : code.size() - 1; }

// The scratch bytes a temporary operand covers: [first, first + size).
bool Overlaps(const OPERAND& o, uint32_t first, uint32_t size) {
  if (o.Kind != kOpDyn && o.Kind != kOpDynAddress) return false;
  if (o.Kind == kOpDynAddress) return true;  // its address escapes: any byte may be reached
  const uint32_t start = o.Value + o.Offset;
  uint32_t bytes = IntBytes(o.VType);
  if (bytes == 0) bytes = 4;
  return start < first + size && first < start + bytes;
}

// True when the temporary TEMP is not read after record AT: the first later record that names
// any of its bytes writes all of them without reading them, or none does.
bool TempDeadAfter(const std::vector<CODE_RECORD>& code, size_t at, const OPERAND& temp) {
  const uint32_t first = temp.Value + temp.Offset, size = IntBytes(temp.VType);
  for (size_t k = at + 1; k <= Count(code); ++k) {
    const CODE_RECORD& r = code[k];
    if (Overlaps(r.Src1, first, size) || Overlaps(r.Src2, first, size)) return false;
    if (!Overlaps(r.Dest, first, size)) continue;
    return r.Dest.Kind == kOpDyn && r.Dest.Value + r.Dest.Offset <= first &&
           r.Dest.Value + r.Dest.Offset + IntBytes(r.Dest.VType) >= first + size &&
           r.Op != kInc && r.Op != kDec && r.Op != kIncPrel && r.Op != kDecPrel;
  }
  return true;
}

// Whether `V op K` holds for the value V of TYPE, for the comparisons a loop test is made of.
bool CompareConstants(uint8_t op, uint16_t type, uint32_t v, uint32_t k, bool& result) {
  const uint32_t bytes = IntBytes(type);
  if (bytes == 0) return false;
  const uint64_t mask = bytes == 4 ? 0xFFFFFFFFull : (1ull << (8 * bytes)) - 1;
  const uint64_t uv = v & mask, uk = k & mask;
  auto as_signed = [&](uint64_t x) {
    const uint64_t sign = 1ull << (8 * bytes - 1);
    return static_cast<int64_t>(x & sign ? x - (mask + 1) : x);
  };
  switch (op) {
    case kLess: result = uv < uk; return true;
    case kLessEq: result = uv <= uk; return true;
    case kLessSigned: result = as_signed(uv) < as_signed(uk); return true;
    case kLessEqSigned: result = as_signed(uv) <= as_signed(uk); return true;
    case kEqual: result = uv == uk; return true;
    case kNotEqual: result = uv != uk; return true;
    default: return false;
  }
}

}  // namespace

void ShortenBitConditions(std::vector<CODE_RECORD>& code) {
  for (size_t i = 1; i + 2 <= Count(code); ++i) {
    const CODE_RECORD& a = code[i];
    if (a.Op != kBitAnd || a.Dest.Kind != kOpW || a.Src1.Kind != kOpVar || a.Src2.Kind != kOpConst)
      continue;
    const uint32_t bytes = IntBytes(a.Src1.VType);
    if (bytes == 0) continue;
    const uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
    const uint32_t c = a.Src2.Value & mask;
    if (c == 0 || !IsPowerOfTwo(c)) continue;
    const CODE_RECORD& b = code[i + 1];
    const CODE_RECORD& test = code[i + 2];
    if (b.Label != 0 || test.Label != 0 || !IsCondition(test.Op)) continue;
    uint8_t op = 0;
    if (bytes == 2 && b.Op == kBitOr && b.Dest.Kind == kOpW && b.Src1.Kind == kOpW &&
        b.Src2.Kind == kOpAddr && b.Src2.Value == kPseudo4 && IsZeroFlag(test.Dest)) {
      // The two bytes ORed together and the zero flag tested: the bit is set when Z is clear.
      op = Inverted(test.Op);
    } else if ((b.Op == kEqual || b.Op == kNotEqual) && b.Src1.Kind == kOpW &&
               IntBytes(b.Src1.VType) == bytes && b.Src2.Kind == kOpConst && b.Src2.Value == 0 &&
               test.Dest.Kind == kOpNone) {
      // (x & bit) != 0 is the bit; == 0 its complement.
      op = b.Op == kNotEqual ? test.Op : Inverted(test.Op);
    } else {
      continue;
    }
    const uint8_t bit = Log2Int(c);
    CODE_RECORD r = test;
    r.Op = op;
    r.Dest = a.Src1;
    r.Dest.VType = kTypeBit;
    r.Dest.Offset = static_cast<uint16_t>(r.Dest.Offset + bit / 8);
    r.Dest.BitNo = static_cast<uint8_t>(bit % 8);
    r.Label = a.Label;
    r.Line = a.Line;
    code[i] = r;
    code.erase(code.begin() + static_cast<std::ptrdiff_t>(i) + 1, code.begin() + static_cast<std::ptrdiff_t>(i) + 3);
  }
}

void ShiftInPlace(std::vector<CODE_RECORD>& code) {
  for (size_t i = 1; i + 1 <= Count(code); ++i) {
    CODE_RECORD& shift = code[i];
    if ((shift.Op != kShl && shift.Op != kShr) || shift.Dest.Kind != kOpDyn ||
        shift.Src1.Kind != kOpVar || IntBytes(shift.Src1.VType) == 0 ||
        shift.Dest.VType != shift.Src1.VType || shift.Src2.Kind != kOpConst)
      continue;
    CODE_RECORD& logic = code[i + 1];
    if (logic.Label != 0 || (logic.Op != kXor && logic.Op != kBitOr && logic.Op != kBitAnd) ||
        !SameOperand(logic.Dest, shift.Src1))
      continue;
    OPERAND* temp = nullptr;
    if (SameOperand(logic.Src1, shift.Dest) && logic.Src2.Kind == kOpConst) temp = &logic.Src1;
    else if (SameOperand(logic.Src2, shift.Dest) && logic.Src1.Kind == kOpConst) temp = &logic.Src2;
    if (temp == nullptr || !TempDeadAfter(code, i + 1, shift.Dest)) continue;
    *temp = shift.Src1;
    shift.Dest = shift.Src1;
  }
}

void TestLoopsAtTheBottom(std::vector<CODE_RECORD>& code) {
  constexpr size_t kLongestTest = 6;
  std::unordered_map<uint32_t, size_t> label_at;
  auto index_labels = [&] {
    label_at.clear();
    for (size_t k = 1; k <= Count(code); ++k)
      if (code[k].Label != 0) label_at[code[k].Label] = k;
  };
  index_labels();
  for (size_t g = 1; g < Count(code); ++g) {
    const CODE_RECORD& jump = code[g];
    if (jump.Op != kGoto || jump.Dest.Kind != kOpLab || jump.Label != 0) continue;
    const auto found = label_at.find(jump.Dest.Value);
    if (found == label_at.end() || found->second >= g) continue;
    const size_t h = found->second;
    if (code[h].Op != kNop) continue;
    // The test: plain operations and comparisons, no label among them, ended by the
    // conditional jump whose targets are the body (right behind it) and the loop's exit
    // (right behind the jump back).
    size_t t = 0;
    bool plain = true;
    for (size_t k = h + 1; k < g && k <= h + kLongestTest && plain; ++k) {
      const CODE_RECORD& r = code[k];
      if (r.Label != 0) plain = false;
      else if (IsCondition(r.Op)) t = k;
      else if (r.Op != kMove && r.Op != kBitAnd && r.Op != kBitOr && r.Op != kXor && !IsComparison(r.Op))
        plain = false;
      if (t != 0) break;
    }
    if (!plain || t == 0 || t + 1 >= g) continue;
    const CODE_RECORD& test = code[t];
    if (test.Src1.Kind != kOpLab || test.Src2.Kind != kOpLab) continue;
    const uint32_t body = code[t + 1].Label, exit = code[g + 1].Label;
    if (body == 0 || exit == 0 || body == exit) continue;
    const uint32_t when_true = test.Op == kBitTest ? test.Src2.Value : test.Src1.Value;
    const uint32_t when_false = test.Op == kBitTest ? test.Src1.Value : test.Src2.Value;
    if (!((when_true == body && when_false == exit) || (when_true == exit && when_false == body)))
      continue;
    // A counter set to a constant right before a test of it against a constant that passes
    // needs no jump to the test on entry.
    bool enter_body = false;
    if (h > 1 && t == h + 2 && when_true == body) {
      const CODE_RECORD& init = code[h - 1];
      const CODE_RECORD& cmp = code[h + 1];
      bool holds = false;
      enter_body = init.Op == kMove && init.Dest.Kind == kOpVar && init.Src1.Kind == kOpConst &&
                   init.Src2.Kind == kOpNone && cmp.Src1.Kind == kOpVar &&
                   SameOperand(cmp.Src1, init.Dest) && cmp.Src2.Kind == kOpConst &&
                   CompareConstants(cmp.Op, cmp.Src1.VType, init.Src1.Value, cmp.Src2.Value, holds) &&
                   holds;
    }
    std::vector<CODE_RECORD> moved;
    moved.reserve(g - h + 1);
    if (!enter_body) {
      CODE_RECORD entry;
      entry.Line = code[h].Line;
      entry.Op = kGoto;
      entry.Dest = jump.Dest;
      moved.push_back(entry);
    }
    moved.insert(moved.end(), code.begin() + static_cast<std::ptrdiff_t>(t) + 1,
                 code.begin() + static_cast<std::ptrdiff_t>(g));
    const size_t test_at = h + moved.size();
    moved.insert(moved.end(), code.begin() + static_cast<std::ptrdiff_t>(h),
                 code.begin() + static_cast<std::ptrdiff_t>(t) + 1);
    code.erase(code.begin() + static_cast<std::ptrdiff_t>(h), code.begin() + static_cast<std::ptrdiff_t>(g) + 1);
    code.insert(code.begin() + static_cast<std::ptrdiff_t>(h), moved.begin(), moved.end());
    index_labels();
    g = test_at + (t - h);  // the moved test's conditional jump; the scan goes on behind it
  }
}

void ShortenFunctionCode(std::vector<CODE_RECORD>& code) {
  ShortenBitConditions(code);
  ShiftInPlace(code);
  TestLoopsAtTheBottom(code);
}

}  // namespace jx::ir
