// Shared records of the compiler's intermediate code: operands, code records, code lists,
// operand descriptors, the status that every code producer passes along, and the register
// addresses of the core the compiler is built for.
//
// Everything here is a value type. A code list owns its records; records own no heap memory
// (operands are copied into them by value). Operand builders return operands by value: no
// record or operand has an owner to free it.
#pragma once

#include <bitset>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace jx::ir {

// ---- Status and error codes ------------------------------------------------------------

// Internal error codes (rows of the compiler's error table) that these units set.
enum ErrorCode : uint8_t {
  kErrFloatNotSupported = 1,      // "Floating point numbers not supported for this operation"
  kErrBadSyntax = 17,             // "Bad expression syntax"
  kErrInternal = 36,              // "Internal Error - Contact TAV" + tag
  kErrNotLValue = 41,             // "Expecting LVALUE such as a variable name  or  * expression"
  kErrTooComplex = 42,            // "Expression too complex"
  kErrNumericExpected = 43,       // "A numeric expression must appear here"
  kErrDuplicateFunction = 57,     // "Duplicate function"
  kErrRecursion = 58,             // "Recursion not permitted"
  kErrNoMain = 59,                // "No MAIN() function found"
  kErrDuplicateInterrupt = 80,    // "Duplicate Interrupt function"
  kErrConstRange = 90,            // "Constant out of the valid range"
  kErrUndefinedFunction = 98,     // "Function used but not defined:"
  kErrLimit = 99,                 // "Internal compiler limit reached"
  kErrFunctionIdentifier = 103,   // "Improper use of a function identifier"
  kErrTypeConversion = 104,       // "Invalid type conversion"
  kErrInterruptStack = 118,       // "Interrupt handler uses too much stack"
  kErrRootCallsTooDeep = 171,     // "Calls below a task or an uncalled function nest deeper than the part's return stack"
  kErrTypemodFunction = 128,      // "TYPEMOD function definition is incorrect"
  kErrNoPointerTarget = 130,      // "No valid assignment made to function pointer"
  kNoError = 169,
};

// The status byte every routine passes by reference, with the detail text (internal-error
// tag, function name, range text) that goes with the first error. A routine does nothing
// once the status is not kNoError; the first error set is kept.
struct Status {
  uint8_t code = kNoError;
  std::string detail;

  bool ok() const { return code == kNoError; }
  void Set(uint8_t error, std::string text = {}) {
    if (ok()) {
      code = error;
      detail = std::move(text);
    }
  }
};

// Where a unit that owns a status reports it once (the front end's error table plugs in here).
class ErrorSink {
 public:
  virtual ~ErrorSink() = default;
  virtual void ReportError(uint8_t code, const std::string& detail) = 0;
};

// Raised where a routine has no status to pass (for example a code list that would exceed
// its 16-bit record count). The front end's nearest handler turns it into a report.
class IrError : public std::runtime_error {
 public:
  IrError(uint8_t code, std::string detail)
      : std::runtime_error("compiler error " + std::to_string(code) + " " + detail),
        code_(code),
        detail_(std::move(detail)) {}
  uint8_t code() const { return code_; }
  const std::string& detail() const { return detail_; }

 private:
  uint8_t code_;
  std::string detail_;
};

// ---- Operands ----------------------------------------------------------------------------

// OPERAND_KIND
enum OperandKind : uint8_t {
  kOpNone = 0,
  kOpConst = 1,
  kOpVar = 2,
  kOpAddr = 3,
  kOpDyn = 4,
  kOpW = 5,
  kOpStr = 6,
  kOpLab = 7,
  kOpVarAddress = 8,   // "&Var"
  kOpPtrW = 9,         // "*W": object behind a byte pointer held in W
  kOpPtrW2 = 10,       // "*W/2": object behind a 16-bit pointer held in W
  kOpDynAddress = 11,  // "&Dyn"
  kOpUsa = 12,         // access to a user memory space
  kOpFunct = 13,
};

// "*W" and "*W/2": the object behind a pointer held in W.
inline constexpr bool IsPointerInW(uint8_t kind) { return kind == kOpPtrW || kind == kOpPtrW2; }

// VALUE_TYPE codes of the predefined types; above 16 are user types of the identifier table,
// bit 15 marks a pointer to the type in bits 0..14.
enum ValueType : uint16_t {
  kTypeNone = 0,
  kTypeBit = 1,  // 2..7 are bit fields of that many bits
  kTypeByte = 8,
  kTypeSByte = 9,
  kTypeWord = 10,
  kTypeSWord = 11,
  kTypeDWord = 12,
  kTypeSDWord = 13,
  kTypeFloat = 14,
  kType16 = 15,
  kTypeVoid = 16,
  kTypePointerFlag = 0x8000,
  kTypeBytePointer = 0x8008,    // the type of an address loaded into the pointer register
  kTypeFunctionPointer = 0x800F,
};

// Bit number that marks Offset as a bit address (byte offset * 8 + bit).
inline constexpr uint8_t kBitAddressMark = 255;
// Bit number of a label operand whose label stands in another function, perhaps in another
// program page: a GOTO to it selects the label's page (the 12-bit core's long GOTO).
inline constexpr uint8_t kFarLabelMark = 254;

struct OPERAND {
  uint8_t Kind = kOpNone;
  uint16_t VType = kTypeByte;
  uint32_t Value = 0;
  uint16_t Offset = 0;
  uint8_t BitNo = 0;

  bool operator==(const OPERAND&) const = default;
};

// ---- Code records ------------------------------------------------------------------------

// CODE_OP
enum CodeOp : uint8_t {
  kNop = 0,
  kMove = 1,
  kMoveSe = 2,
  kMovePart = 3,
  kNot = 4,
  kBitTest = 5,
  kNotBitTest = 6,
  kGoto = 7,
  kMul = 8,
  kAdd = 9,
  kDiv = 10,
  kMod = 11,
  kSub = 12,
  kShr = 13,
  kShl = 14,
  kLess = 15,
  kGreater = 16,
  kLessEq = 17,
  kLessSigned = 18,
  kLessEqSigned = 19,
  kGreaterEq = 20,
  kEqual = 21,
  kNotEqual = 22,
  kTestZero = 23,
  kBitAnd = 24,
  kXor = 25,
  kBitOr = 26,
  kLogOr = 27,
  kLogAnd = 28,
  kInc = 29,
  kDec = 30,
  kIncPrel = 31,
  kDecPrel = 32,
  kFunction = 33,
  kEndFunc = 34,
  kMachCode = 35,
  kSwitch = 36,
  kCase = 37,
  kDefault = 38,
  kReturn = 39,
  kBitBit = 40,
  kBitNBit = 41,
  kBitComp = 42,
  kTypemodAccess = 43,
  kDisp = 44,
  kStartupMarker = 45,
  kCGen = 46,
};

// BIT TEST and NOT BIT TEST: the records that stand for a condition.
inline constexpr bool IsCondition(uint8_t op) { return op == kBitTest || op == kNotBitTest; }
// The comparisons, LESS .. NOT EQUAL.
inline constexpr bool IsComparison(uint8_t op) { return op >= kLess && op <= kNotEqual; }

struct CODE_RECORD {
  uint16_t Line = 0;
  uint16_t Label = 0;
  uint8_t Op = kNop;
  OPERAND Dest;
  OPERAND Src1;
  OPERAND Src2;

  bool operator==(const CODE_RECORD&) const = default;
};

// One list of intermediate code. Records are numbered 1..Count; element 0 of Items is never
// used. Count is 16 bits wide: appending a 65536th record raises IrError 99.
struct EXPR_RECORD {
  uint16_t Count = 0;
  uint8_t TempBytesNeeded = 0;  // highest scratch byte the list has used
  uint8_t IndirectIndex = 0;    // low byte of the last record that reads through FSR0; 0 none
  std::bitset<40> TempsInUse;   // scratch bytes in use; only 1..32 are ever set
  uint16_t HighWater = 0;       // highest record handed out since the list was last emptied
  std::vector<CODE_RECORD> Items;

  CODE_RECORD& operator[](uint16_t i) { return Items[i]; }
  const CODE_RECORD& operator[](uint16_t i) const { return Items[i]; }
  CODE_RECORD& Last() { return Items[Count]; }
  const CODE_RECORD& Last() const { return Items[Count]; }
};

// ---- Operand descriptors -----------------------------------------------------------------

// VALUE_DESC kinds: 0 plain operand, 1 value saved in a scratch temporary, 2 condition left
// in the list; as an assignment target 0 variable/register, 3 through a byte pointer in a
// temporary, 4 a 16-bit pointer (filled by the expression compiler), 5 user memory space.
struct VALUE_DESC {
  uint8_t Kind = 0;
  OPERAND Operand;
  uint16_t CondIndex = 0;
  uint16_t RecordIndex = 0;
  uint16_t BitRecord = 0;
  uint16_t Extra = 0;
};

// ---- Core registers ----------------------------------------------------------------------

// The hardware registers the intermediate code names directly; the builds for the 14-bit
// and 12-bit cores put their own addresses in the same places.
struct CoreRegisters {
  uint16_t PointerLow;  // FSR0L; FSR
  uint16_t Indirect;    // INDF0; INDF
  uint16_t Status;      // STATUS

  static constexpr CoreRegisters Core16() { return {0xFE9, 0xFEF, 0xFD8}; }
  static constexpr CoreRegisters Core14() { return {0x04, 0x00, 0x03}; }
  static constexpr CoreRegisters Core12() { return {0x04, 0x00, 0x03}; }
};

// Pseudo registers in which library routines and conversions leave multi-byte results.
enum PseudoRegister : uint16_t {
  kPseudo1 = 0x1001,  // lowest byte of a 4-byte result
  kPseudo2 = 0x1002,  // a 1- or 2-byte result
  kPseudo3 = 0x1003,
  kPseudo4 = 0x1004,  // the high byte that goes with W
};

}  // namespace jx::ir
