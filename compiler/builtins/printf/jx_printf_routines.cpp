/*
 * Builds printf's output routines on demand and supplies the pieces their bodies share: printing
 * one character, division and stepping the pointer register. MakeOutputRoutine names a routine by
 * its base plus a key for the output routine, and runs the body callback only when that name is
 * new. The callback emits code through a CodeWriter, which is flushed before the routine is
 * defined.
 */
#include "compiler/builtins/printf/jx_printf_routines.h"

#include "compiler/builtins/library/jx_muldiv.h"
#include "compiler/builtins/printf/jx_printf.h"
#include "compiler/builtins/writer/jx_routine_support.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/frontend/context/jx_context.h"

namespace jx::builtins::printf_routines {

using namespace jx::ir;
namespace op = jx::codegen::op;

uint16_t MakeOutputRoutine(BuiltinLibrary& lib, const std::string& base, uint16_t out,
                           uint8_t params, uint16_t type, uint8_t ram_code, const Body& body) {
  bool is_new = false;
  const uint16_t name = RoutineName(lib, base + PrintfKey(lib, out), is_new);
  // A later request for the same base and output key ends here, so the body is emitted once.
  if (!is_new) return name;
  const uint16_t p = DeclareRoutine(lib, name, params, type);
  EXPR_RECORD code;
  InitFunctionCode(code);
  {
    CodeWriter w(code, lib.Core(), lib.Context().labels);
    body(w, code, p);
    w.Flush();
  }
  DefineRoutine(lib, name, ram_code, code, 0);
  return name;
}

void Print(BuiltinLibrary& lib, CodeWriter& w, uint16_t out, const OPERAND& character) {
  w.Outside([&] { CallRoutine(lib, w.Code(), out, character); });
}

bool IsInlineOutput(BuiltinLibrary& lib, uint16_t out) {
  const StreamTable& table = lib.Use().serial;
  // The check for a current stream must precede Current().
  return out == kInlinePutc && table.current != 0 && table.Current().InlinePutc();
}

namespace {

IntMulDiv MulDiv(BuiltinLibrary& lib) {
  DeviceModel& model = lib.Model();
  return IntMulDiv(lib.Calls(), lib.Env(),
                   MulDivDevice{[&model] { return uint16_t{model.GetScratchAddress()}; },
                                [&model] { model.UseLargeScratch(); },
                                [&model] { return model.GetGieBitAddress() != 0; }});
}

}  // namespace

uint16_t Div88(BuiltinLibrary& lib) { return MulDiv(lib).MakeDiv88Routine(false); }

uint16_t Div3232(BuiltinLibrary& lib) {
  // Requested before the routine is made, since a 32-bit quotient needs four result bytes.
  lib.Model().UseLargeScratch();  // the quotient fills 0x1001..0x1004
  return MulDiv(lib).MakeDiv3232Routine(false);
}

void PointerUp(CodeWriter& w) {
  // On PIC18 the read is a dummy that steps the whole pointer but overwrites W; INCF keeps W and
  // steps one byte. Both change Z.
  if (w.Pic18()) w.I(op::MOVF_W, CodeWriter::Reg(w.Core().reg.postinc));
  else w.I(op::INCF_F, w.Pointer());
}

void PointerDown(CodeWriter& w) {
  if (w.Pic18()) w.I(op::MOVF_W, CodeWriter::Reg(w.Core().reg.postdec));
  else w.I(op::DECF_F, w.Pointer());
}

}  // namespace jx::builtins::printf_routines
