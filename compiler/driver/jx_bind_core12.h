// The 12-bit core in the driver: link stage G (function placement with call stubs through the
// 14-bit back end set up for this core), stage K (label resolution with CALL reach and page
// bits), the ROM image's words and configuration addresses, and the list file's instruction
// column.
#pragma once

#include <memory>

#include "compiler/codegen/ir/jx_ir_types.h"
#include "compiler/driver/jx_bind_core14.h"
#include "compiler/formats/listing/jx_listing.h"

namespace jx::driver {

class Compiler;
class ProgramSegments;

// Link stage G for a 12-bit part. Errors are reported through the compile context.
void PlaceCode12(Compiler& compiler, const ir::TypeFacts& types, ProgramSegments& program,
                 uint16_t opt_level, Core14Placement& out);

// Stages K and H and the HEX writer's core for the 12-bit build.
void BindCore12Stages(Compiler& compiler);

// The list file's words and instruction texts of the 12-bit core.
std::unique_ptr<formats::ListingCoder> MakeCore12ListingCoder(Compiler& compiler,
                                                              const codegen::ListingNames* names);

}  // namespace jx::driver
