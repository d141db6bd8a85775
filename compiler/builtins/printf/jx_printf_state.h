// The state of the printf built-ins through one compile: the sprintf pointer variable and the
// keys the number-output routines are named with.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace jx::builtins {

struct PrintfState {
  // "@sprintf_string": where SPRINTF stores its next character (identifier; 0 not declared).
  uint16_t sprintf_string_var = 0;
  // Which output a routine key was first used for: a stream's key names one stream's routines
  // only, however many streams share its baud rate and pins.
  std::map<std::string, uint32_t> key_owner;

  void ResetForCompile() { *this = PrintfState{}; }
};

}  // namespace jx::builtins
