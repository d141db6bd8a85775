// Loading a debug executive image from an Intel HEX file into a debugger style record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "devicedb/jx_devrec.h"

namespace jx::devsmith {

// Stores the data bytes of HEX_TEXT whose byte address lies in [START, END] and less than 896
// bytes above START at image offset (address - START), and sets COUNT to the number stored.
// Lines that do not start with ':' carry no data. Records are checked (syntax, either case,
// checksum); types 00 (data), 01 (end: the rest is not read), 02 and 04 (extended segment and
// linear address) are used, 03 and 05 ignored. A bad record or an unknown type stops the load
// with ERROR naming the line ("line 7: ...") and nothing stored.
bool LoadExecutiveHex(std::string_view hex_text, uint32_t start, uint32_t end, TIcdStyleRecord& rec, int* count,
                      std::string* error);

}  // namespace jx::devsmith
