/*
 * Hands the listing's own size bound to ReadNamedFile, which does the reading.
 */
#include "compiler/formats/listing/jx_text_lines.h"

#include "common/paths/jx_reading_file.h"

namespace jx::formats {

std::optional<std::string> ReadWholeFile(const std::string& path) { return ReadNamedFile(path, bounds::kListing); }

}  // namespace jx::formats
