// Fuzz target: template lines of the project file with their placeholders.
#include <cstddef>
#include <cstdint>
#include <string>

#include "compiler/formats/pjt/jx_pjt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  jx::formats::PjtPlaceholders values{"c", "bl%Fink", "2", "+FH", "0420", "/x/%S.c"};
  jx::IniTemplateLine built;
  jx::formats::ExpandPjtTemplateLine(line, values, built);
  // Every character of the template either stays or is replaced once.
  if (built.Text().size() > line.size() * 8 + 16) __builtin_trap();
  return 0;
}
