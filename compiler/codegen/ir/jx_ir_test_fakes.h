// Test stand-ins for the compiler services the value and conversion routines call, and a
// compact one-line-per-record view of a code list for table tests.
#pragma once

#include <bit>
#include <map>
#include <string>
#include <vector>

#include "compiler/codegen/ir/jx_ir_dump.h"
#include "compiler/codegen/ir/jx_ir_env.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/ir/jx_ir_scratch.h"

namespace jx::ir::test {

class FakeServices : public IrServices {
 public:
  // Function names: name id -> (pointer type it matches, entry label).
  std::map<uint16_t, std::pair<uint16_t, uint16_t>> functions;
  std::map<std::string, uint16_t> interned;
  std::vector<uint16_t> declared;
  std::vector<std::string> routines_made;
  std::string prefix = "@";

  // The target float layout: exponent byte, then sign and mantissa bits 22..16, then 15..8,
  // then 7..0, in memory order (the low byte of the 32-bit value first).
  uint32_t RealToPicFloat(double value) override {
    const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(value));
    const uint32_t exponent = (bits >> 23) & 0xFF;
    const uint32_t sign = bits >> 31;
    const uint32_t mantissa = bits & 0x7FFFFF;
    return exponent | ((sign << 7 | (mantissa >> 16)) << 8) | (((mantissa >> 8) & 0xFF) << 16) |
           ((mantissa & 0xFF) << 24);
  }
  double PicFloatToReal(uint32_t v) override {
    const uint32_t exponent = v & 0xFF;
    const uint32_t sign = (v >> 15) & 1;
    const uint32_t mantissa = ((v >> 8) & 0x7F) << 16 | ((v >> 16) & 0xFF) << 8 | (v >> 24);
    return std::bit_cast<float>(sign << 31 | exponent << 23 | mantissa);
  }
  bool FunctionMatchesPointer(uint16_t name_id, uint16_t pointer_type) override {
    return functions.count(name_id) && functions[name_id].first == pointer_type;
  }
  uint16_t TakeFunctionAddress(uint16_t name_id) override { return functions[name_id].second; }
  uint16_t Routine(const std::string& name) {
    routines_made.push_back(name);
    bool is_new = false;
    return InternNewName(name, is_new);
  }
  uint16_t MakeIntToFloatRoutine(bool s, Status&) override {
    return Routine(s ? "@SITOF" : "@ITOF");
  }
  uint16_t MakeLongToFloatRoutine(bool s, Status&) override {
    return Routine(s ? "@SLTOF" : "@LTOF");
  }
  uint16_t MakeFloatToIntRoutine(bool s, Status&) override {
    return Routine(s ? "@FTOSI" : "@FTOI");
  }
  uint16_t MakeFloatToLongRoutine(bool s, Status&) override {
    return Routine(s ? "@FTOSL" : "@FTOL");
  }
  void EmitLibraryCall(EXPR_RECORD& list, uint16_t routine, const OPERAND& argument,
                       const OPERAND& second, const OPERAND& result, Status&) override {
    EmitBinaryOp(list, kFunction, NewOpConst16(routine), NewOpConst8(HighestTempInUse(list)),
                 NewOpConst16(200 + routine));
    for (const OPERAND* arg : {&argument, &second}) {
      if (arg->Kind == kOpNone) continue;
      NewCodeRecord(list);
      list.Last().Dest = *arg;
    }
    EmitBinaryOp(list, kEndFunc, NewOpW(), NewOpW(), NewOpNone());
    if (result.Kind == kOpNone) PushWResult(list, kTypeByte);
    else EmitMove(list, result, NewOpAddr8(kPseudo2));
  }
  TypemodRoutine GetTypemodFunction(uint8_t space, bool for_read) override {
    return {static_cast<uint16_t>(for_read ? 60 + space : 80 + space),
            static_cast<uint16_t>(for_read ? 160 + space : 180 + space)};
  }
  std::string LibraryNamePrefix() override { return prefix; }
  uint16_t InternNewName(const std::string& name, bool& is_new) override {
    auto it = interned.find(name);
    is_new = it == interned.end();
    if (is_new) it = interned.emplace(name, static_cast<uint16_t>(900 + interned.size())).first;
    return it->second;
  }
  void AddFunctionIdentifier(uint16_t name_id) override { declared.push_back(name_id); }
  uint16_t LibraryLine() override { return 0; }
};

// "OP|dest|src1|src2" per record, with the label as "L<n> " in front when there is one.
inline std::vector<std::string> Compact(const EXPR_RECORD& list) {
  std::vector<std::string> lines;
  for (uint16_t i = 1; i <= list.Count; ++i) {
    const CODE_RECORD& r = list[i];
    std::string line = r.Label ? "L" + std::to_string(r.Label) + " " : "";
    line += std::string(CodeOpText(r.Op)) + "|" + FormatOperand(r.Dest) + "|" +
            FormatOperand(r.Src1) + "|" + FormatOperand(r.Src2);
    lines.push_back(line);
  }
  return lines;
}

inline EXPR_RECORD ListWith(const OPERAND& value) {
  EXPR_RECORD list;
  InitExprRecord(list);
  NewCodeRecord(list);
  list.Last().Dest = value;
  return list;
}

// An operand of KIND "*W" or "*W/2" whose pointee has type POINTEE (bit BIT of it for a bit).
inline OPERAND PointerInW(uint8_t kind, uint16_t pointee, uint8_t bit = 0) {
  OPERAND op = NewOpWTyped(pointee);
  op.Kind = kind;
  op.BitNo = bit;
  return op;
}

}  // namespace jx::ir::test
