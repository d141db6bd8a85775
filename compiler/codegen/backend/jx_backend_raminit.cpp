#include "compiler/codegen/backend/jx_backend.h"
namespace jx::codegen {
void Backend::GenOptimizedBlock(uint32_t& index, uint32_t last) { (void)index; (void)last; }
}
