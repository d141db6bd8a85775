/*
 * Sorts device names into colour groups and marks the part-number digits that are drawn bold.
 */
#include "devsmith/ds_name_colours.h"

#include <string>

#include "common/paths/jx_paths.h"

namespace jx::devsmith {

int NameGroup(std::string_view name) {
  const std::string upper = ToUpperAscii(name);
  static constexpr const char* kPrefixes[4] = {"PIC12", "PIC14", "PIC16", "PIC18"};
  for (int g = 0; g < 4; ++g)
    if (upper.find(kPrefixes[g]) != std::string::npos) return g;
  return 4;
}

std::vector<NameCharStyle> NameCharStyles(std::string_view name) {
  const size_t pic = ToUpperAscii(name).find("PIC");
  std::vector<NameCharStyle> out;
  for (size_t i = 0; i < name.size(); ++i) {
    const bool digit = name[i] >= '0' && name[i] <= '9';
    // In "PIC16F877" the digits from index 5 on, 877, are bold and the 16 is not. The npos test
    // must come first, because npos + 5 wraps round to 4.
    out.push_back({name[i], pic != std::string::npos && i >= pic + 5 && digit});
  }
  return out;
}

}  // namespace jx::devsmith
