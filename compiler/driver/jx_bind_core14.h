// The 14-bit core in the driver: link stage G (reset, interrupt and function placement through
// the 14-bit back end), stage K (label resolution with page bits), the ROM image's words and
// configuration addresses, and the list file's instruction column.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "compiler/codegen/ir/jx_ir_types.h"
#include "compiler/formats/listing/jx_listing.h"
#include "compiler/formats/reports/jx_reports.h"

namespace jx::codegen {
class RomImages;
class RomSegments;
}  // namespace jx::codegen
namespace jx::ir {
class ProcTable;
}  // namespace jx::ir

namespace jx::driver {

class Compiler;
class ProgramSegments;

// What stage G leaves for the reports and the list file.
struct Core14Placement {
  // Per function index: its first program word and length in words (length 0: not placed).
  std::vector<std::pair<uint32_t, uint32_t>> placed;
  std::vector<formats::SegmentView> segments;
  uint32_t words_placed = 0;
};

// The placement's outcome for the reports and the list file: every program segment with the
// words it uses, and the first word and length of every placed function. OUT.placed is sized
// by the caller (one entry per function index).
void CollectPlacement(const codegen::RomSegments& segments, const ir::ProcTable& procs,
                      const codegen::RomImages& images, Core14Placement& out);

// Link stage G for a 14-bit part. Errors are reported through the compile context.
void PlaceCode14(Compiler& compiler, const ir::TypeFacts& types, ProgramSegments& program,
                 uint16_t opt_level, Core14Placement& out);

// Stages K and H and the HEX writer's core for the 14-bit build; the scratch area of the
// build's code generator.
void BindCore14Stages(Compiler& compiler);

// The list file's words and instruction texts of the 14-bit core.
std::unique_ptr<formats::ListingCoder> MakeCore14ListingCoder(Compiler& compiler,
                                                              const codegen::ListingNames* names);

}  // namespace jx::driver
