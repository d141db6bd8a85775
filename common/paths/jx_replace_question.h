// The one question every program asks before it replaces (or writes through a link) a file the
// user named. The save routine (jx_replacing_file.h) follows a link of the user's own, so what is
// really written is the file the link leads to, which may lie anywhere: the question names that
// file. Another user's link is never followed (the save refuses it and says whose it is), so
// there is nothing to ask about it.
#pragma once

#include <optional>
#include <string>

namespace jx {

// The file that writing FILE really writes: the end of the chain of links at FILE, its folders'
// links resolved too. Empty when FILE is no symbolic link or its chain does not end.
std::string LinkedFile(const std::string& file);

// What writing FILE does when FILE is a symbolic link the save follows, naming the file that
// would be written ("f is a link to t.  Writing f replaces t."); nothing when FILE is no link or
// another user's.
std::optional<std::string> LinkStatement(const std::string& file);
// The same followed by the question whether to write it.
std::optional<std::string> LinkQuestion(const std::string& file);

// The question before FILE is written: LinkQuestion for a link, "FILE already exists.  Replace
// it?" for a file that stands there; nothing when nothing does, or something that is no file (a
// FIFO or a device the write goes into, a folder it refuses), or FILE is another user's link,
// which the save refuses.
std::optional<std::string> ReplaceQuestion(const std::string& file);

}  // namespace jx
