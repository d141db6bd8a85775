// Records of every kind with operands of every kind and width: translation either succeeds or
// stops with an internal error, never crashes (the sanitizer build checks memory and UB), and
// the peephole pass keeps labels and skip fixes inside the list.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "compiler/codegen/backend/jx_backend_test_harness.h"

namespace jx::codegen::test {
namespace {

using namespace ir;

// Draws one of seven operand shapes with a random type. Shapes that cannot be a bit here fall back
// to a byte type, and label is used only when the label shape is drawn.
OPERAND RandomOperand(std::mt19937& rng, BackendHarness& h, uint16_t label) {
  static const uint16_t types[] = {kTypeBit, 3, kTypeByte, kTypeSByte, kTypeWord,
                                   kTypeSWord, kTypeDWord, kTypeSDWord};
  const uint16_t t = types[rng() % std::size(types)];
  switch (rng() % 7) {
    case 0:
      return NewOpConstTyped(static_cast<uint32_t>(rng()), t == kTypeBit ? uint16_t{kTypeBit} : t);
    case 1:
      return NewOpWTyped(t == kTypeBit ? uint16_t{kTypeByte} : t);
    case 2:
      return NewOpAddrTyped(0xFEF, t < 8 ? uint16_t{kTypeByte} : t);
    case 3:
      return NewOpLabel(label);
    case 4: {
      OPERAND o = NewOpAddrTyped(0x40 + rng() % 0x400, t);
      if (t == kTypeBit) {
        // A bit address is the byte address times 8 plus the bit number: bit 3 of 0x40 becomes
        // 0x203.
        o.Value = o.Value * 8 + rng() % 8;
        o.BitNo = 0xFE;
      } else if (t < 8) {
        o.BitNo = static_cast<uint8_t>(rng() % 5);
      }
      return o;
    }
    case 5:
      return NewOpNone();
    default:
      (void)h;
      return NewOpAddrTyped(0x1001 + rng() % 4, t < 8 ? uint16_t{kTypeByte} : t);
  }
}

TEST(BackendRobustness, RandomRecordsTranslateOrStopCleanly) {
  // The fixed seed makes a failure repeatable with the same build. Several calls below draw
  // numbers inside one argument list, whose evaluation order is unspecified, so another compiler
  // may produce other programs.
  std::mt19937 rng(20261214);
  const uint8_t ops[] = {kMove, kMoveSe, kMovePart, kNot, kBitTest, kNotBitTest, kGoto, kAdd,
                         kSub, kShr, kShl, kLess, kLessEq, kLessSigned, kLessEqSigned, kEqual,
                         kNotEqual, kTestZero, kBitAnd, kXor, kBitOr, kInc, kDec, kIncPrel,
                         kDecPrel, kSwitch, kCase, kDefault, kBitBit, kBitNBit, kBitComp, kNop};
  for (int program = 0; program < 300; ++program) {
    BackendHarness h(static_cast<uint16_t>(rng() % 12));
    h.Host().scratch_bytes[1] = 0x5E0;
    std::vector<uint16_t> labels;
    for (int i = 0; i < 8; ++i) labels.push_back(h.NewLabel());
    auto bit_operand = [&]() {
      OPERAND o = NewOpAddrTyped(0x40 + rng() % 0x400, kTypeBit);
      o.Value = o.Value * 8 + rng() % 8;
      o.BitNo = 0xFE;
      return o;
    };
    auto any_label = [&]() { return NewOpLabel(labels[rng() % labels.size()]); };
    // Draws again until the operand carries a value, because labels and empty operands are passed
    // on purpose where a record takes them.
    auto data = [&]() {
      OPERAND o;
      do {
        o = RandomOperand(rng, h, labels[0]);
      } while (o.Kind == kOpLab || o.Kind == kOpNone);
      return o;
    };
    // Narrows data() to address operands, for the increment and decrement records that change
    // their operand in place.
    auto reg = [&]() {
      OPERAND o;
      do {
        o = data();
      } while (o.Kind != kOpAddr);
      return o;
    };
    // One round can add more than one record: a switch adds five, a compare two.
    for (int r = 0; r < 40; ++r) {
      const uint8_t op = ops[rng() % std::size(ops)];
      const bool same_line = rng() % 3 != 0;
      CODE_RECORD* rec = nullptr;
      switch (op) {
        case kInc: case kDec: case kIncPrel: case kDecPrel:
          rec = &h.Add(op, reg(), NewOpNone(), NewOpConst8(1 + rng() % 4), same_line);
          break;
        // A case or default drawn alone becomes a kNop; real ones are added only behind their
        // kSwitch.
        case kCase: case kDefault: case kNop:
          rec = &h.Add(kNop, NewOpNone(), NewOpNone(), NewOpNone(), same_line);
          break;
        // Case values run up to 599, beyond one byte, while the selector may be of any width
        // drawn, and two cases may share a value.
        case kSwitch:
          rec = &h.Add(kSwitch, NewOpNone(), data(), NewOpNone(), same_line);
          for (int c = 0; c < 3; ++c)
            h.Add(kCase, NewOpConst32(rng() % 600), any_label(), NewOpNone(), true);
          h.Add(kDefault, NewOpNone(), any_label(), NewOpNone(), true);
          break;
        case kGoto:
          rec = &h.Add(kGoto, any_label(), NewOpNone(), NewOpNone(), same_line);
          break;
        case kBitTest: case kNotBitTest:
          rec = &h.Add(op, bit_operand(), any_label(), any_label(), same_line);
          break;
        case kBitBit: case kBitNBit: case kBitComp:
          rec = &h.Add(op, bit_operand(), bit_operand(), bit_operand(), same_line);
          // The result of the compare has no destination of its own, so a branch record with an
          // empty Dest follows at once.
          if (op == kBitComp) h.Add(kBitTest, NewOpNone(), any_label(), any_label(), true);
          break;
        case kLess: case kLessEq: case kLessSigned: case kLessEqSigned: case kEqual: case kNotEqual:
          rec = &h.Add(op, NewOpNone(), data(), data(), same_line);
          // Both branch senses are drawn, so each compare kind can meet kBitTest and kNotBitTest.
          h.Add(rng() % 2 ? kBitTest : kNotBitTest, NewOpNone(), any_label(), any_label(), true);
          break;
        case kTestZero:
          rec = &h.Add(op, data(), any_label(), NewOpLabel(0), same_line);
          break;
        case kMovePart:
          rec = &h.Add(op, data(), data(), NewOpConst16(1000 + rng() % 4), same_line);
          break;
        default:
          // A quarter of the kMove records get a small constant from 0 to 5 as third operand; the
          // rest get random data.
          rec = &h.Add(op, data(), data(), op == kMove && rng() % 4 == 0 ? NewOpConst8(rng() % 6) : data(),
                       same_line);
          if ((op == kShl || op == kShr) && rng() % 2)
            h.Add(kCGen, NewOpNone(), NewOpConst8(2), NewOpConst8(1), true);
          break;
      }
      if (rng() % 6 == 0 && rec) rec->Label = labels[rng() % labels.size()];
    }
    // Every label gets a place behind the last record, so a jump to one that no record carries
    // still has a target.
    for (uint16_t l : labels) h.Place(l);
    Status status = h.Translate();
    // Setting JX_SHOW prints each program's status, which shows how many translate and how many
    // stop.
    if (std::getenv("JX_SHOW")) std::printf("%d %s\n", status.code, status.detail.c_str());
    // An internal error is an accepted outcome for a random program; any other error code fails
    // the test.
    EXPECT_TRUE(status.ok() || status.code == kErrInternal) << status.code << " " << status.detail;
    const MachineEmitter& e = h.Emitter();
    // Count() + 1 is allowed, for a label that stands behind the last emitted record.
    for (const MachineLabel& l : e.LabelList()) EXPECT_LE(l.record, e.Count() + 1);
    // Holds for stopped programs too: something must have been emitted before the error.
    EXPECT_TRUE(e.Count() > 0);
  }
}

}  // namespace
}  // namespace jx::codegen::test
