#include "ide/shell/jxw_new_file_checks.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "common/ini/jx_ini_template.h"
#include "common/paths/jx_replacing_file.h"

namespace jx::ide {

namespace fs = std::filesystem;

namespace {

bool IsLink(const std::string& file) {
  struct stat st {};
  return !file.empty() && lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The statement and the question that follows it.
std::optional<std::pair<std::string, std::string>> Describe(const std::string& file) {
  if (!IsLink(file)) return std::nullopt;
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

std::string IncludeNameFault(std::string_view header_name) {
  for (unsigned char c : header_name)
    if (c < 0x20 || c == 0x7F)
      return "the name " + EscapeControlCharacters(header_name) +
             " holds a line break or another control character, which an #include line can not hold";
  if (header_name.find('"') != std::string_view::npos)
    return "the name " + std::string(header_name) + " holds a '\"', which an #include line can not hold";
  // The compiler reads a '\' in an #include name as a folder separator, as names written on
  // other systems use it.
  if (header_name.find('\\') != std::string_view::npos)
    return "the name " + std::string(header_name) + " holds a '\\', which an #include line reads as a folder separator";
  return {};
}

}  // namespace jx::ide
