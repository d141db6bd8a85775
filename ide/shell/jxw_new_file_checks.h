// Checks before a command writes a new file the user named (a wizard's project, File > New,
// Save As): the question when the name is a symbolic link, and names an #include line can not
// hold.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/paths/jx_replace_question.h"

namespace jx::ide {

// The questions before a new file is written through a link (jx_replace_question.h).
using jx::LinkedFile;
using jx::LinkQuestion;
using jx::LinkStatement;
using jx::ReplaceQuestion;

// Why a header named HEADER_NAME (a file name, no folder) can not be named by the line
// #include "<HEADER_NAME>" of a generated source: a line break or another control character, a
// '"', or a '\' (the compiler reads it as a folder separator there). Empty when it can.
std::string IncludeNameFault(std::string_view header_name);

}  // namespace jx::ide
