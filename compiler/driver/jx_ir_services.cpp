/*
 * Gives the intermediate-code generator its float conversions, function addresses, memory-space
 * routines and library calls by passing each request to the compile context or to one of two
 * optional helpers, library_ and float_routines_. Neither helper is owned here. A request that
 * needs an absent helper sets an internal error in the status, so callers must check the status
 * before using the returned routine.
 */
#include "compiler/driver/jx_ir_services.h"

#include "common/picfloat/jx_picfloat.h"

namespace jx::driver {

uint32_t ContextIrServices::RealToPicFloat(double value) { return fe::RealToPicFloat(value); }

double ContextIrServices::PicFloatToReal(uint32_t bits) { return fe::PicFloatToReal(bits); }

bool ContextIrServices::FunctionMatchesPointer(uint16_t name_id, uint16_t pointer_type) {
  return ctx_.ids.FunctionMatchesPointer(name_id, pointer_type);
}

uint16_t ContextIrServices::TakeFunctionAddress(uint16_t name_id) {
  return ctx_.ids.TakeFunctionAddress(name_id);
}

uint16_t ContextIrServices::MissingRoutine(const char* name, ir::Status& status) {
  // The 0 returned with this error is no usable routine; the status is what tells the caller of
  // the failure.
  status.Set(ir::kErrInternal, std::string("no built-in library for ") + name);
  return 0;
}

uint16_t ContextIrServices::MakeIntToFloatRoutine(bool is_signed, ir::Status& status) {
  if (float_routines_) return float_routines_->MakeIntToFloatRoutine(is_signed, status);
  return MissingRoutine(is_signed ? "@SITOF" : "@ITOF", status);
}

uint16_t ContextIrServices::MakeLongToFloatRoutine(bool is_signed, ir::Status& status) {
  if (float_routines_) return float_routines_->MakeLongToFloatRoutine(is_signed, status);
  return MissingRoutine(is_signed ? "@SDTOF" : "@DTOF", status);
}

uint16_t ContextIrServices::MakeFloatToIntRoutine(bool is_signed, ir::Status& status) {
  if (float_routines_) return float_routines_->MakeFloatToIntRoutine(is_signed, status);
  // The signedness matters only to the generator here; the message names the same routine for both
  // cases.
  return MissingRoutine("@SFTOI", status);
}

uint16_t ContextIrServices::MakeFloatToLongRoutine(bool is_signed, ir::Status& status) {
  if (float_routines_) return float_routines_->MakeFloatToLongRoutine(is_signed, status);
  return MissingRoutine("@FTOSD", status);
}

void ContextIrServices::EmitLibraryCall(ir::EXPR_RECORD& list, uint16_t routine,
                                        const ir::OPERAND& argument, const ir::OPERAND& second,
                                        const ir::OPERAND& result, ir::Status& status) {
  if (!library_) {
    // Returning at this point leaves the expression list as it was, with no partial call in it.
    status.Set(ir::kErrInternal, "no built-in library for " + ctx_.names.NameText(routine));
    return;
  }
  library_->EmitLibraryCall(list, routine, argument, second, result, status);
}

ir::IrServices::TypemodRoutine ContextIrServices::GetTypemodFunction(uint8_t space,
                                                                     bool for_read) {
  TypemodRoutine routine;
  // Spaces are numbered from 1. With two typemods, 1 and 2 are looked up, while 0 and 3 return the
  // default routine.
  if (space == 0 || space > ctx_.ids.TypemodCount()) return routine;
  const fe::TYPEMOD_RECORD& r = ctx_.ids.Typemod(space);
  routine.name_id = for_read ? r.ReadFunction : r.WriteFunction;
  // The call names the routine by its identifier: its parameters are the entries after it.
  routine.function_ref = routine.name_id == 0 ? 0 : ctx_.ids.FindGlobalIdentifier(routine.name_id);
  return routine;
}

uint16_t ContextIrServices::InternNewName(const std::string& name, bool& is_new) {
  if (library_) return library_->InternNewName(name, is_new);
  uint16_t found = ctx_.names.LookupName(false, name);
  // Newness is decided before InternName runs, since the name would be found afterwards. A second
  // call with the same name returns the same id with is_new false.
  is_new = found == 0;
  return found ? found : ctx_.names.InternName(name);
}

void ContextIrServices::AddFunctionIdentifier(uint16_t name_id) {
  ctx_.ids.AddFunctionIdentifier(name_id, 0, 0, 0);
}

}  // namespace jx::driver
