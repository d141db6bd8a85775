// The COFF debug writer's view of a compile taken from the snapshot the output stage gathers
// for every debug-file writer (DebugFileInput), so the dispatcher can hand format 4 the same
// snapshot as the COD and MAP writers.
//
// The snapshot names functions by name id and keeps identifier names with their scope prefix;
// the view maps them back: a function range's name id to the global identifier of that name,
// and a name id to the name without prefix.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "compiler/formats/coffdebug/jx_coff_debug_writer.h"
#include "compiler/formats/debugfiles/jx_debug_input.h"

namespace jx::formats {

// f_timdat of a compile's local date and time: its seconds since 1970 read as if they were
// UTC, plus five hours.
uint32_t CoffTimeStampOfLocal(const std::tm& local);

// The view of IN for the files BASE_NAME (folder and name, no extension) of a part with the
// MPLAB id MPLAB_DEVICE_ID. The view refers to IN, which must outlive it.
CoffDebugInput CoffInputFromDebugFile(const DebugFileInput& in, const std::string& base_name,
                                      uint16_t mplab_device_id);

// Debug-file format 4 for the dispatcher: writes BASE_NAME + ".cof" from IN. STATE lives as long
// as the loaded compiler. The result is 169, or 114 with the file name.
DebugStatus WriteCoffDebugFile(const DebugFileInput& in, const std::string& base_name,
                               uint16_t mplab_device_id, OutputFileList& outputs);

}  // namespace jx::formats
