// Conditional compilation and #INCLUDE: #IF, #IFDEF, #IFNDEF, #ELIF, #ELSE, #ENDIF, #LINE, the
// skipping of excluded groups and the search for include files.
#pragma once

#include <cstdint>
#include <string>

namespace jx::fe {

struct CompileContext;

struct ConditionalState {
  uint16_t open_groups = 0;
  bool include_tracing = false;
  int last_io_error = 0;
};

void DirectiveIf(CompileContext& ctx);
void DirectiveIfdef(CompileContext& ctx, bool want_defined);
void DirectiveElse(CompileContext& ctx, bool is_elif);
void DirectiveEndif(CompileContext& ctx);
void DirectiveLine(CompileContext& ctx);
void DirectiveInclude(CompileContext& ctx);

// Skips source text to the directive that ends the group; true when it stopped at an #ELIF
// whose condition is to be evaluated.
bool SkipConditional(CompileContext& ctx, bool allow_elif, bool else_counts_as_elif);

// True when the file exists; NAME becomes its full path. QUOTE is '"' or '<'.
bool FindIncludeFile(CompileContext& ctx, std::string& name, char quote);
// Why WRITTEN, a name FindIncludeFile did not find, is no file to read: what stands at the name
// in the main source's folder (a folder, a FIFO, a device, a file that cannot be read), or that
// nothing does ("No such file or directory").
std::string WhyNoIncludeFile(const CompileContext& ctx, const std::string& written);
// Size in bytes, 0 when the file cannot be opened (the error number is kept).
uint64_t GetFileSize(CompileContext& ctx, const std::string& name);

// The main file has ended while groups are still open: reports the missing #ENDIF once.
void ReportUnclosedGroups(CompileContext& ctx);

// The default evaluator of #IF conditions: an integer constant expression read from the
// look-ahead token on (numbers, defined, + - * / % << >> < <= > >= == != & ^ | && || ?: ! ~
// and parentheses). A float operand makes the arithmetic floating; the result is truncated.
int32_t EvaluateConditionExpression(CompileContext& ctx, uint8_t& status);

}  // namespace jx::fe
