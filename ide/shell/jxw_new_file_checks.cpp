#include "ide/shell/jxw_new_file_checks.h"

#include <string>

#include "common/ini/jx_ini_template.h"

namespace jx::ide {

std::string IncludeNameFault(std::string_view header_name) {
  for (unsigned char c : header_name)
    if (c < 0x20 || c == 0x7F)
      return "the name " + EscapeControlCharacters(header_name) +
             " holds a line break or another control character, which an #include line can not hold";
  if (header_name.find('"') != std::string_view::npos)
    return "the name " + std::string(header_name) + " holds a '\"', which an #include line can not hold";
  // The compiler reads a '\' in an #include name as a folder separator, as names written on
  // other systems use it.
  if (header_name.find('\\') != std::string_view::npos)
    return "the name " + std::string(header_name) + " holds a '\\', which an #include line reads as a folder separator";
  return {};
}

}  // namespace jx::ide
