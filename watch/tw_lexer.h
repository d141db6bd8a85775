// The expression reader: turns a watch expression into tokens in the compiler's dialect
// (operators, keywords, numbers, character and string constants, identifiers) and expands the
// program's macros, with parameters, "#" and "##", as it reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "watch/tw_errors.h"
#include "watch/tw_spellings.h"

namespace jx::watch {

// Token codes. Keywords keep the compiler's codes (type keywords 2 to 24); the others are the
// reader's own.
namespace tk {
inline constexpr int kEnd = 0;
inline constexpr int kAuto = 2, kRegister = 4, kExtern = 6, kStatic = 7, kConst = 8;
inline constexpr int kInt8 = 9, kInt16 = 10, kInt1 = 11, kInt32 = 15;
inline constexpr int kChar = 16, kFloatKw = 17, kDouble = 18, kStruct = 19, kUnion = 20;
inline constexpr int kUnsigned = 21, kSigned = 22, kEnum = 23, kVoid = 24, kTypedef = 25;
inline constexpr int kGoto = 26, kReturn = 27, kSizeof = 28, kBreak = 29, kContinue = 30;
inline constexpr int kIf = 31, kElse = 32, kFor = 33, kDo = 34, kWhile = 35, kSwitch = 36;
inline constexpr int kCase = 37, kDefault = 38, kEntry = 39, kInline = 90, kSeparate = 91;

inline constexpr int kIdent = 200;    // value: spelling index
inline constexpr int kNumber = 201;   // value: the constant; size: 8, 16 or 32 bits
inline constexpr int kFloat = 202;    // value: the target's float layout
inline constexpr int kString = 203;

// Operators.
enum : int {
  kNot = 300, kNotEq, kMod, kModAssign, kAmp, kAndAnd, kAndAssign, kLParen, kRParen, kStar,
  kMulAssign, kPlus, kInc, kAddAssign, kComma, kMinus, kDec, kSubAssign, kArrow, kDot, kSlash,
  kDivAssign, kColon, kSemicolon, kLess, kShl, kShlAssign, kLessEq, kAssign, kEqEq, kGreater,
  kGreaterEq, kShr, kShrAssign, kQuestion, kLBracket, kRBracket, kCaret, kXorAssign, kLBrace,
  kBar, kOrOr, kOrAssign, kRBrace, kTilde,
};
}  // namespace tk

inline constexpr char kEndOfText = 26;

class ExpressionReader {
 public:
  ExpressionReader(const Spellings& spellings, const TargetOptions& options)
      : spellings_(spellings), options_(options) {}

  // TEXT becomes the input and the first token is read.
  void Start(std::string_view text);
  // Reads the next token (nothing once an error is set).
  void Next();

  int Token() const { return token_; }
  uint32_t Value() const { return value_; }
  unsigned Size() const { return size_; }
  int Status() const { return status_; }
  bool Ok() const { return status_ == kStatusOk; }
  void SetError(int status) {
    if (status_ == kStatusOk) status_ = status;
  }
  // The input from the start of the current token.
  std::string RemainingText() const;

 private:
  char Cur() const { return pos_ < input_.size() ? input_[pos_] : kEndOfText; }
  char At(size_t k) const { return k < input_.size() ? input_[k] : kEndOfText; }
  bool SkipBlanksAndComments();
  void ReadNumber();
  void ReadFloat(size_t start);
  bool ReadEscape(uint32_t& code);
  void ReadCharConstant();
  void ReadString();
  void ReadIdentifier();
  bool Expand(uint16_t name);
  bool ReadOperator();

  const Spellings& spellings_;
  const TargetOptions& options_;
  std::string input_;
  size_t pos_ = 0;
  size_t token_start_ = 0;
  int token_ = tk::kEnd;
  uint32_t value_ = 0;
  unsigned size_ = 8;
  int status_ = kStatusOk;
  unsigned expansions_ = 0;
};

// The keyword's token, 0 for a name that is no keyword.
int KeywordToken(std::string_view name, const Spellings& spellings, const TargetOptions& options);

}  // namespace jx::watch
