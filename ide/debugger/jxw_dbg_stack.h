// The Stack window's logic without a toolkit: the call stack of the halted target as the watch
// library describes it (the hardware return addresses from the debugger library, the names and
// arguments read through the RAM cache), one line an item; and the function a line names, for
// the double-click that shows its source.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jx::ide {

class DebugSession;

// The watch library's stack text split into items: at CR and LF outside quotes, each without
// its leading blanks, empty ones dropped.
std::vector<std::string> SplitStackText(const std::string& text);
// The leading run of identifier characters (letters, digits, '_' and '@') of LINE.
std::string StackLineFunction(const std::string& line);
// The return addresses on the halted target's stack, bottom first; none when the library
// failed (reported when REPORT).
std::optional<std::vector<uint32_t>> ReadReturnAddresses(DebugSession& session, bool report);
// The call stack now; a library failure is reported (no items), a watch-library failure gives
// the one item "Error getting the stack information".
std::vector<std::string> ReadCallStack(DebugSession& session);
// Shows the first source line of the function LINE names; false when there is none.
bool ShowStackLineSource(DebugSession& session, const std::string& line);

}  // namespace jx::ide
