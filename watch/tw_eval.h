// The expression evaluator: reads one watch expression in C, evaluates it against target RAM
// (through the memory source) under the current scope, and writes the formatted result or the
// error text. Assignments and increments write into target RAM.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "watch/tw_context.h"
#include "watch/tw_format.h"
#include "watch/tw_lexer.h"
#include "watch/tw_values.h"

namespace jx::watch {

class Evaluator {
 public:
  explicit Evaluator(WatchContext& ctx)
      : ctx_(ctx), reader_(ctx.spellings, ctx.options), values_(ctx), formatter_(ctx, values_) {}

  // Evaluates TEXT and writes one result item to OUT (the library's sink by default): the
  // value, "ERROR #n : text" for an error of the expression, "ERROR : text" for a target
  // memory error. No item end follows.
  void EvaluateWatch(std::string_view text, TextOut& out);
  void EvaluateWatch(std::string_view text) { EvaluateWatch(text, ctx_.sink); }
  // Writes the value of symbol N (a variable or parameter) as EvaluateWatch writes the value of
  // its name; a compiler routine's parameters have no name to read them by.
  void EvaluateSymbol(uint16_t n, TextOut& out);
  // The parameters of function F, each under F's scope, separated by ",".
  void WriteParameters(uint16_t f, TextOut& out);

 private:
  // Ends the evaluation with a status.
  struct Stop {
    int status;
  };

  // Counts one level of nesting for its lifetime; too deep a nesting ends the evaluation.
  struct Nesting {
    explicit Nesting(Evaluator& e);
    ~Nesting() { --e.depth_; }
    Evaluator& e;
  };

  // Formats RESULT (with the format SUFFIX) or the error STATUS into OUT.
  void WriteResult(const Operand& result, const std::string& suffix, int status, TextOut& out);
  void Advance();
  void Expect(int token, int status);
  [[noreturn]] void Fail(int status);

  Operand Assignment();
  Operand Conditional();
  Operand Binary(int level);
  Operand Unary();
  Operand Postfix(Operand op);
  Operand Primary();
  Operand Cast();
  Operand Sizeof();

  // A type name after "(" (cast or sizeof); false when the current token starts none.
  bool StartsTypeName() const;
  // Reads the type name up to its ")": REF its type reference (bit 15 for "T *"). TAGS: "struct"
  // and "union" with a name are taken (sizeof), else they are an unknown type (a cast).
  uint16_t ReadTypeName(bool tags = false);

  Operand Constant(uint16_t type, uint32_t value, uint16_t ref = 0) const;
  Operand Apply(int op, const Operand& a, const Operand& b);
  Operand Dereference(const Operand& op);
  Operand AddressOf(const Operand& op);
  Operand Negate(const Operand& op);
  Operand Step(const Operand& op, int direction, bool postfix);
  Operand Index(const Operand& op, const Operand& index);
  Operand Member(const Operand& op, uint16_t name, bool arrow);
  Operand ConvertTo(uint16_t type, const Operand& op);
  void Assign(const Operand& left, const Operand& right);
  bool Truth(const Operand& op) const;
  double Real(const Operand& op) const;

  WatchContext& ctx_;
  ExpressionReader reader_;
  bool cast_is_char_ = false;  // the last type name read was char
  int depth_ = 0;              // nesting of the expression being read
  Values values_;
  Formatter formatter_;
};

}  // namespace jx::watch
