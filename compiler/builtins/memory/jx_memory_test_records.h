// Test support: a code list as short lines, one per record, for tables of expected records.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/isa/pic18_opcodes.h"
#include "compiler/builtins/memory/jx_memcpy.h"
#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/codegen/ir/jx_ir_dump.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/ir/jx_ir_scratch.h"
#include "compiler/codegen/ir/jx_ir_test_fakes.h"

namespace jx::builtins::test {

using namespace jx::ir;

inline std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// A short operand text: 0xFE9 (an address), &v1, v1, t1 (scratch), #9, W, L1; the type after
// a colon unless it is Byte, a bit after a dot.
inline std::string Operand(const OPERAND& o) {
  std::string text;
  switch (o.Kind) {
    case kOpNone: return "-";
    case kOpConst: text = "#" + std::to_string(o.Value); break;
    case kOpVar: text = "v" + std::to_string(o.Value); break;
    case kOpVarAddress: text = "&v" + std::to_string(o.Value); break;
    case kOpAddr: text = Hex(o.Value); break;
    case kOpDyn: text = "t" + std::to_string(o.Value); break;
    case kOpW: text = "W"; break;
    case kOpLab: return "L" + std::to_string(o.Value);
    default: text = "kind" + std::to_string(o.Kind); break;
  }
  if (o.BitNo == kBitAddressMark) text += "." + std::to_string(o.Offset);
  else if (o.Offset != 0 && o.Kind != kOpConst) text += "+" + std::to_string(o.Offset);
  if (o.VType == kTypeBytePointer) text += ":ptr";
  else if (o.VType == kTypeWord) text += ":Word";
  else if (o.VType != kTypeByte) text += ":" + std::to_string(o.VType);
  return text;
}

// "MOVE dest <- src", "<instruction>[,W|,F] operand" or "<op> dest", "L<n>: " for a label.
inline std::vector<std::string> Records(const EXPR_RECORD& list) {
  std::vector<std::string> lines;
  for (uint16_t i = 1; i <= list.Count; ++i) {
    const CODE_RECORD& r = list[i];
    std::string line = r.Label ? "L" + std::to_string(r.Label) + ": " : "";
    if (r.Op == kMachCode) {
      const pic18::OpcodeForm& form = pic18::kOpcodeForms[r.Src1.Value];
      line += form.name;
      if (form.destination == pic18::Destination::kW) line += ",W";
      if (form.destination == pic18::Destination::kF) line += ",F";
      line += " " + Operand(r.Src2);
    } else if (r.Op == kFunction) {
      line += "CALL TABLE " + Operand(r.Dest);
    } else if (r.Op == kMove) {
      line += "MOVE " + Operand(r.Dest) + " <- " + Operand(r.Src1);
    } else {
      line += std::string(CodeOpText(r.Op)) + " " + Operand(r.Dest);
    }
    lines.push_back(line);
  }
  return lines;
}

using Lines = std::vector<std::string>;

inline Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A compile's services with 2-byte pointers; labels count from 1. String constants: table 5
// holds "ABCDEFGHIJ" and its 0 (short), table 6 holds 300 bytes (long); a table call is one
// FUNCTION record naming the table.
class RecordsFixture : public ::testing::Test {
 protected:
  RecordsFixture() : env_{types_, fake_, labels_} {
    types_.pointer_bytes = 2;
    labels_.ResetLabelCounter();
    memory_.env = &env_;
    memory_.gie_bit_address = [] { return uint16_t{0x7F97}; };
    memory_.const_table_length = [](uint32_t table) -> uint16_t { return table == 6 ? 300 : 11; };
    memory_.const_table_value = [](uint32_t table, uint16_t i) -> uint16_t {
      if (table == 6) return i & 0xFF;
      return i < 10 ? 'A' + i : 0;
    };
    memory_.emit_const_table_call = [](EXPR_RECORD& list, uint32_t table) {
      EmitBinaryOp(list, kFunction, NewOpConst16(table), NewOpNone(), NewOpNone());
    };
    InitFunctionCode(list_);
  }

  // A fresh list, labels and status for the next case of a table.
  void Restart() {
    InitFunctionCode(list_);
    labels_.ResetLabelCounter();
    status_ = Status{};
  }

  BasicTypeFacts types_;
  jx::ir::test::FakeServices fake_;
  LabelCounter labels_;
  IrEnv env_;
  MemoryServices memory_;
  EXPR_RECORD list_;
  Status status_;
};

}  // namespace jx::builtins::test
