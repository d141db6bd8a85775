/*
 * Turns the halted target's return addresses into lines of text, and such a line back into a
 * source position. ReadCallStack gets the addresses through ReadReturnAddresses, hands them with
 * the PC to the watch library's InterpretStack2 and cuts the answer with SplitStackText.
 * ShowStackLineSource goes the other way: StackLineFunction takes the name from the line, and the
 * watch library gives its address.
 */
#include "ide/debugger/jxw_dbg_stack.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "ide/debugger/jxw_dbg_session.h"

namespace jx::ide {

std::vector<std::string> SplitStackText(const std::string& text) {
  std::vector<std::string> items;
  std::string item;
  char quote = 0;
  auto finish = [&] {
    const size_t first = item.find_first_not_of(' ');
    if (first != std::string::npos) items.push_back(item.substr(first));
    item.clear();
  };
  for (char c : text) {
    // Inside quotes only the same quote character ends the run, so a line end within a string
    // argument stays in its item.
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '\r' || c == '\n') {
      finish();
      continue;
    }
    item += c;
  }
  // The last item may have no line end after it.
  finish();
  return items;
}

std::string StackLineFunction(const std::string& line) {
  size_t n = 0;
  while (n < line.size()) {
    const auto c = static_cast<unsigned char>(line[n]);
    if (!std::isalnum(c) && c != '_' && c != '@') break;
    ++n;
  }
  return line.substr(0, n);
}

std::optional<std::vector<uint32_t>> ReadReturnAddresses(DebugSession& session, bool report) {
  DbgLibrary* dbg = session.GetDbgProxy();
  if (!dbg) return std::nullopt;
  std::string err;
  uint16_t count = 0;
  // The null buffer asks for the count alone, which sizes the vector for the second call.
  if (!dbg->ReadStack(count, nullptr, err)) {
    if (report) session.ReportError(err);
    return std::nullopt;
  }
  std::vector<uint32_t> addresses(count);
  if (count > 0 && !dbg->ReadStack(count, addresses.data(), err)) {
    if (report) session.ReportError(err);
    return std::nullopt;
  }
  // The second call may change the count: a smaller one trims the list, a larger one adds no
  // entries that were not read.
  addresses.resize(std::min<size_t>(count, addresses.size()));
  return addresses;
}

std::vector<std::string> ReadCallStack(DebugSession& session) {
  TWatchProxy* watch = session.GetWatchProxy();
  if (!session.GetDbgProxy() || !watch || !watch->InterpretStack2) return {};
  std::vector<uint32_t> addresses;
  try {
    std::optional<std::vector<uint32_t>> read = ReadReturnAddresses(session, true);
    if (!read) return {};
    addresses = std::move(*read);
  } catch (const RequestUnloadError&) {
    return {};
  }
  std::vector<char> out(4097, '\0');
  const uint16_t result =
      watch->InterpretStack2(static_cast<uint32_t>(session.PC()), static_cast<uint8_t>(addresses.size()),
                             addresses.data(), out.data(), static_cast<uint16_t>(out.size()),
                             &DebugSession::ReadTargetMemory, &session);
  // Keeps the text terminated even if the library filled the whole buffer.
  out.back() = '\0';
  if (result != TAVWATCH_OK) return {"Error getting the stack information"};
  return SplitStackText(out.data());
}

bool ShowStackLineSource(DebugSession& session, const std::string& line) {
  TWatchProxy* watch = session.GetWatchProxy();
  const std::string name = StackLineFunction(line);
  if (!watch || !watch->GetFunctionAddr || name.empty()) return false;
  // The preset value also catches a call that reports success without setting an address.
  uint32_t address = 0xFFFFFFFFu;
  if (watch->GetFunctionAddr(name.c_str(), &address) != TAVWATCH_OK || address == 0xFFFFFFFFu) return false;
  return session.ShowLineOfAddress(static_cast<int32_t>(address));
}

}  // namespace jx::ide
