// Directive dispatch for the preprocessor's directives; words it does not know go to the
// host's directive hook (the other directives), else they are reported.
#pragma once

namespace jx::fe {

struct CompileContext;

// Called by the lexer right after '#'. True when it leaves a token for the parser.
bool DispatchDirective(CompileContext& ctx);
void DirectiveError(CompileContext& ctx);

}  // namespace jx::fe
