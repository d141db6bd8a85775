// Shifts of the 14-bit and 12-bit back end: the shared text with this core's hooks.
#include "compiler/cores/core14/jx_backend14.h"
#include "compiler/cores/core14/jx_core14_ids.h"

namespace jx::core14 {

using namespace ir;
using Backend = Backend14;
using MoveState = MoveState14;

#include "compiler/codegen/backend/jx_backend_shift_shared.inc"

}  // namespace jx::core14
