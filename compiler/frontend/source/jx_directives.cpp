/*
 * Reads the word after '#' and runs the matching preprocessor directive, or offers it to the
 * host's hook. Handlers report back through ctx.tok: the code they leave there decides whether the
 * parser receives a token.
 */
#include "compiler/frontend/source/jx_directives.h"

#include "common/paths/jx_paths.h"
#include "compiler/frontend/context/jx_context.h"

namespace jx::fe {

namespace {

// Codes 94 and 97 lie between the accepted ranges but are refused.
bool LeavesToken(uint8_t code) {
  return code == 0 || code == 3 || (code >= 90 && code <= 93) || code == 95 || code == 96 ||
         (code >= 98 && code <= 104);
}

}  // namespace

bool DispatchDirective(CompileContext& ctx) {
  MarkTokenStart(ctx);
  SkipSpaces(ctx);
  // A '#' alone on its line is accepted silently.
  if (CurrentChar(ctx) == kEof || IsLineEnd(ctx.reader.current)) {
    ctx.tok.code = tk::kNothing;
    return false;
  }
  std::string word = ToUpperAscii(ReadWord(ctx));
  if (word == "PRAGMA") {
    SkipBlanks(ctx);
    word = ToUpperAscii(ReadWord(ctx));
  }
  // Cleared before dispatch so that no stale code from an earlier token reaches LeavesToken.
  ctx.tok.code = tk::kNothing;
  ctx.tok.value = 0;
  if (word == "DEFINE") DirectiveDefine(ctx);
  else if (word == "UNDEF") DirectiveUndef(ctx);
  else if (word == "INCLUDE") DirectiveInclude(ctx);
  else if (word == "IF") DirectiveIf(ctx);
  else if (word == "ELIF" && ctx.cond.open_groups > 0) DirectiveElse(ctx, true);
  else if (word == "IFDEF") DirectiveIfdef(ctx, true);
  else if (word == "IFNDEF") DirectiveIfdef(ctx, false);
  else if (word == "ELSE") DirectiveElse(ctx, false);
  else if (word == "ENDIF") DirectiveEndif(ctx);
  else if (word == "LINE") DirectiveLine(ctx);
  else if (word == "ERROR") DirectiveError(ctx);
  else if (ctx.host.directive && ctx.host.directive(ctx, word)) {
  } else {
    ReportTokenError(ctx, 4, kAtScanningToken);
  }
  return LeavesToken(ctx.tok.code);
}

void DirectiveError(CompileContext& ctx) {
  ctx.tok.code = tk::kNothing;
  std::string text;
  ReadDirectiveText(ctx, text, "\n", false);
  uint8_t code = 105;
  // Compares an upper-case copy, so the message keeps its own case; substr also accepts text
  // shorter than 8.
  if (ToUpperAscii(text.substr(0, 8)) == "/WARNING") {
    text.erase(0, 8);
    code = 150;
  } else if (ToUpperAscii(text.substr(0, 12)) == "/INFORMATION") {
    text.erase(0, 12);
    code = 147;
  }
  // Must precede the report, which appends this tag to the row's text.
  SetInternalErrorTag(ctx, text);
  ReportTokenError(ctx, code, kAtScanningToken);
}

}  // namespace jx::fe
