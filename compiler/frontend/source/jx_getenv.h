// GETENV("name"): compile-time queries about the target and the build, answered as source
// text (a decimal number, a string literal or a version number).
#pragma once

#include <functional>
#include <string>

namespace jx::fe {

struct CompileContext;

// A character source: the reader or the rest of a directive line.
struct CharSource {
  std::function<int()> current;
  std::function<int()> take;
};

// Reads the call's argument (the current character is the '(') and sets TEXT to the answer.
// False when an error was reported.
bool GetenvCall(CompileContext& ctx, CharSource& src, std::string& text);
// The answer for an upper-case query name.
void GetenvValue(const CompileContext& ctx, const std::string& name, std::string& value);

}  // namespace jx::fe
