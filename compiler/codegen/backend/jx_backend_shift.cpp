// Shifts of the PIC18 back end: the shared text with this core's hooks.
#include "compiler/codegen/backend/jx_backend.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"

namespace jx::codegen {

using namespace ir;

#include "compiler/codegen/backend/jx_backend_shift_shared.inc"

}  // namespace jx::codegen
