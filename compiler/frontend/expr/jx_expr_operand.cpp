#include "compiler/frontend/expr/jx_expr_impl.h"

namespace jx::fe {
}  // namespace jx::fe
