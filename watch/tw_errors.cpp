#include "watch/tw_errors.h"

#include <cerrno>

namespace jx::watch {

uint16_t SystemErrorResult(int errno_value) {
  uint16_t code = 31;
  switch (errno_value) {
    case ENOENT: code = 2; break;
    case ENOTDIR: code = 3; break;
    case EMFILE:
    case ENFILE: code = 4; break;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EINVAL: code = 5; break;  // EINVAL: a FIFO or a device, no file to read
    default: break;
  }
  return static_cast<uint16_t>(code << 8);
}

const char* ErrorText(int n) {
  switch (n) {
    case 1: return "Illegal C character in input file";
    case 2: return "Too many identifiers in program";
    case 3: return "Floating point numbers not supported";
    case 5: return "Character constant constructed incorrectly";
    case 6: return "String too long";
    case 8: return "Define syntax error";
    case 9: return "Macro identifier requires parameters";
    case 10: return "End of file while within define definition";
    case 11: return "Define expansion is too large";
    case 12: return "Undefined identifier";
    case 22: return "Bad expression syntax";
    case 25: return "End of source file reached without closing comment */ symbol";
    case 30: return "Expecting a ]";
    case 34: return "Unknown type";
    case 38: return "This type can not be qualified with this qualifier";
    case 45: return "Subscript out of range";
    case 49: return "Expecting LVALUE such as a variable name  or  * expression";
    case 50: return "Expression too complex";
    case 51: return "A numeric expression must appear here";
    case 54: return "Expecting a variable";
    case 56: return "Element is not a member";
    case 57: return "Expecting a structure/union";
    case 58: return "Expecting a close paren";
    case 60: return "Expecting :";
    case 61: return "LVALUE required";
    case 64: return "Too many subscripts";
    case 65: return "Divide by zero";
    case 66: return "Previous identifier must be a pointer";
    case 117: return "Improper use of a function identifier";
    default: return "";
  }
}

}  // namespace jx::watch
