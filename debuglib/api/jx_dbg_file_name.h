// A file name handed to a debugger library (a file to download, verify against, read the part
// into, or take firmware from) travels as a length-prefixed text of at most 255 characters. A
// longer name would arrive cut and reach another file, so the hosts refuse it instead.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "debuglib/api/jx_dbg_api.h"

namespace jx::dbg {

// FILE as the library's text in NAME; false (ERR says why) when it is longer than that holds.
inline bool FileNameText(const std::string& file, DbgShortString& name, std::string& err) {
  if (file.size() > sizeof name.text) {
    err = file + ": the name has " + std::to_string(file.size()) + " characters; the debugger library takes " +
          std::to_string(sizeof name.text) + " at most";
    return false;
  }
  name = DbgShortString{};
  name.len = static_cast<uint8_t>(file.size());
  std::memcpy(name.text, file.data(), file.size());
  return true;
}

}  // namespace jx::dbg
