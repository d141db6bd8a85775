// How a device name is drawn in the device-name lists: each name belongs to a colour group by
// its part-number prefix, and the digits of the part number are drawn in bold black.
#pragma once

#include <string_view>
#include <vector>

namespace jx::devsmith {

// Group of a name: the first of "PIC12" (0), "PIC14" (1), "PIC16" (2), "PIC18" (3) that occurs
// in it, upper-cased; 4 for anything else.
int NameGroup(std::string_view name);

struct NameCharStyle {
  char ch;
  bool bold_black;  // drawn black and bold; otherwise in the group's colour
};

// The style of each character: from the sixth character after the start of "PIC" onwards each
// decimal digit is bold black. A name without "PIC" is wholly in its group's colour.
std::vector<NameCharStyle> NameCharStyles(std::string_view name);

}  // namespace jx::devsmith
