// Checks before a command writes a new file the user named (a wizard's project, File > New,
// Save As): the question when the name is a symbolic link, and names an #include line can not
// hold.
//
// The save routine follows a link, so what is really written is the file the link leads to,
// which may lie anywhere (another user may have made the link in a folder others may write):
// the question names that file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace jx::ide {

// The file that writing FILE really writes: the end of the chain of links at FILE, its folders'
// links resolved too. Empty when FILE is no symbolic link or its chain does not end.
std::string LinkedFile(const std::string& file);

// What writing FILE does when FILE is a symbolic link, naming the file that would be written
// ("f is a link to t.  Writing f replaces t."); nothing when FILE is no link.
std::optional<std::string> LinkStatement(const std::string& file);
// The same followed by the question whether to write it.
std::optional<std::string> LinkQuestion(const std::string& file);

// Why a header named HEADER_NAME (a file name, no folder) can not be named by the line
// #include "<HEADER_NAME>" of a generated source: a line break or another control character, a
// '"', or a '\' (the compiler reads it as a folder separator there). Empty when it can.
std::string IncludeNameFault(std::string_view header_name);

}  // namespace jx::ide
