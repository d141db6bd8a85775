#include "common/paths/jx_replace_question.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "common/paths/jx_replacing_file.h"

namespace jx {

namespace fs = std::filesystem;

namespace {

bool IsLink(const std::string& file) {
  struct stat st {};
  return !file.empty() && lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The statement and the question that follows it, for a link the save follows.
std::optional<std::pair<std::string, std::string>> Describe(const std::string& file) {
  if (!IsLink(file) || !RefusedLink(file).empty()) return std::nullopt;
  const std::string real = LinkedFile(file);
  if (real.empty()) return std::pair{file + " is a link that leads to no file (a loop of links).", "Write it all the same?"};
  std::error_code ec;
  if (!fs::exists(real, ec))
    return std::pair{file + " is a link to " + real + ", which does not exist.  Writing " + file + " creates " + real + ".",
                     "Create it?"};
  return std::pair{file + " is a link to " + real + ".  Writing " + file + " replaces " + real + ".", "Replace it?"};
}

}  // namespace

std::string LinkedFile(const std::string& file) {
  if (!IsLink(file)) return {};
  const std::string end = LinkTarget(file);
  if (end.empty()) return {};
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(fs::absolute(end, ec), ec);
  return ec ? fs::path(end).lexically_normal().string() : real.string();
}

std::optional<std::string> LinkStatement(const std::string& file) {
  if (auto d = Describe(file)) return d->first;
  return std::nullopt;
}

std::optional<std::string> LinkQuestion(const std::string& file) {
  if (auto d = Describe(file)) return d->first + "  " + d->second;
  return std::nullopt;
}

std::optional<std::string> ReplaceQuestion(const std::string& file) {
  if (IsLink(file)) return LinkQuestion(file);
  struct stat st {};
  if (file.empty() || lstat(file.c_str(), &st) != 0) return std::nullopt;
  // Only a file is replaced: a FIFO or a device is written into, and a folder is refused by the
  // write, which says why (a question would come before that refusal).
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return file + " already exists.  Replace it?";
}

}  // namespace jx
