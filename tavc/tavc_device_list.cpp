/*
 * Splits the device list text into lines, derives a header name from a line, looks that header up
 * on disk and builds the command that opens it. OpenCommand relies on HeaderOf, which relies on
 * HeaderName, and its result is what EditorLauncher starts. The launcher holds the ids of started
 * processes and drops each one once polling reports its end.
 */
#include "tavc/tavc_device_list.h"

#include <optional>
#include <string_view>
#include <utility>

#include "common/paths/jx_paths.h"
#include "common/process/jx_process.h"
#include "tavc/tavc_actions.h"

namespace jx::tavc {

DeviceList::DeviceList(const std::string& text, std::string devices_dir)
    : devices_dir_(std::move(devices_dir)) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Empty lines are dropped, so an index counts kept lines only: "a\n\nb" gives "a" at 0 and "b"
    // at 1.
    if (end > start) lines_.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::vector<std::string> DeviceList::Columns(const std::string& line) {
  std::vector<std::string> columns;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    // Two TABs in a row give an empty column, and a line without a TAB gives one column.
    columns.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return columns;
}

std::string DeviceList::HeaderName(const std::string& line) {
  std::string name = line.substr(0, line.find('\t'));
  if (name.size() >= 3 && EqualsNoCase(std::string_view(name).substr(0, 3), "PIC")) name.erase(0, 3);
  return name + ".h";
}

DeviceHeader DeviceList::HeaderOf(int index) const {
  DeviceHeader header;
  if (index < 0 || static_cast<size_t>(index) >= lines_.size()) return header;
  const std::string name = HeaderName(lines_[static_cast<size_t>(index)]);
  // A name that would leave the folder names no header of it.
  if (name.find('/') == std::string::npos) {
    if (std::optional<fs::path> found = FindCaseInsensitive(devices_dir_, name)) {
      // With an error code the check reports failure instead of throwing; a folder of that name
      // falls through to the error below.
      std::error_code ec;
      if (fs::is_regular_file(*found, ec)) {
        header.path = found->string();
        return header;
      }
    }
  }
  header.error = "There is no " + name + " in " + devices_dir_;
  return header;
}

std::vector<std::string> DeviceList::OpenCommand(int index, std::string& error) const {
  const DeviceHeader header = HeaderOf(index);
  error = header.error;
  if (header.path.empty()) return {};
  return EditorCommand(header.path);
}

bool EditorLauncher::Start(const std::vector<std::string>& argv, std::string& error) {
  Reap();
  const long pid = StartProcess(argv, &error);
  if (pid < 0) return false;
  running_.push_back(pid);
  return true;
}

size_t EditorLauncher::Reap() {
  // An id must leave the list once its end is reported, because the system may reuse the number
  // for another process.
  std::erase_if(running_, [](long pid) { return PollProcess(pid).has_value(); });
  return running_.size();
}

}  // namespace jx::tavc
