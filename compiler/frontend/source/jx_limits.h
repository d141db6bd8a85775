// Limits of the front end that no real program reaches. Past one the compile ends with a single
// message at the line that went past it ("Internal compiler limit reached" and what was too
// deep, or the table's own row for it), and the rest of the source is not read, so deep or
// explosive input ends promptly instead of exhausting the stack or running for days.
// tests/LIMITS.md lists every limit of the compiler and what happens past it.
#pragma once

#include <cstddef>

namespace jx::fe {

// Statements inside statements (blocks, if, while, for, do, switch, labels), structure and
// union definitions inside each other, and #IF groups open at once.
inline constexpr int kMaxNestingDepth = 1000;

// The text that the macros used on one source line may expand to, all expansions of the line
// together (a macro that doubles at each level reaches any size); past it, "Define expansion
// is too large".
inline constexpr size_t kMaxLineExpansion = 1000000;

}  // namespace jx::fe
