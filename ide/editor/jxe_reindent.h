// Re-indenting the selected lines of C text from its structure: braces, statements under an
// unbraced if/for/while head, case and other labels, preprocessor continuation lines and
// in-line assembler blocks. Text only, no parser; indentation is made of blanks.
#pragma once

#include <string>
#include <vector>

#include "ide/editor/jxe_text.h"

namespace jx::ide {

// The new text of lines FIRST..LAST (in order; lines inside block comments unchanged).
std::vector<std::string> ReindentLines(const TextLines& text, int first, int last, int tab_size);

}  // namespace jx::ide
