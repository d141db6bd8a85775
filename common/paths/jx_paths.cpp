/*
 * Turns names with either separator into usable paths, with helpers for ASCII case, shortened
 * names, file times and lines. NameAsGiven and StoredName ask the disk only when the name holds a
 * '\', and fall back on ToSlash. NameWithEnding finds how much room the folder leaves and has
 * NameThatFits do the cutting. No state is kept between calls, so an answer about the disk may be
 * outdated by the time it is used.
 */
#include "common/paths/jx_paths.h"

#include "common/paths/jx_reading_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace jx {

std::string ToSlash(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string NameAsGiven(std::string_view name, const fs::path& folder) {
  if (name.find('\\') == std::string_view::npos) return std::string(name);
  const std::string slashed = ToSlash(name);
  auto where = [&folder](const std::string& n) {
    const fs::path p(n);
    return p.is_absolute() || folder.empty() ? p : folder / p;
  };
  auto present = [](const fs::path& p) {
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling link still counts as present.
    return fs::exists(fs::symlink_status(p, ec));
  };
  const fs::path as_given = where(std::string(name)), as_slashed = where(slashed);
  // Tested before the slashed form, so the name as given wins when both exist.
  if (present(as_given)) return std::string(name);
  if (present(as_slashed)) return slashed;
  // A new file: the reading whose folder exists.
  const fs::path given_folder = as_given.has_parent_path() ? as_given.parent_path() : fs::path(".");
  // A bare relative name has an empty parent path, which is no folder to IsFolder; "." stands for
  // it.
  const fs::path slashed_folder = as_slashed.has_parent_path() ? as_slashed.parent_path() : fs::path(".");
  // With both folders there, or neither, the slashes win: "only\new.c" becomes "only/new.c" once
  // "only" exists.
  return IsFolder(given_folder) && !IsFolder(slashed_folder) ? std::string(name) : slashed;
}

std::string StoredName(std::string_view name, const fs::path& folder) {
  if (name.find('\\') == std::string_view::npos) return std::string(name);
  const fs::path p(name);
  std::error_code ec;
  // Unlike NameAsGiven, no parent folder is consulted: a new "new\file.c" becomes "new/file.c".
  if (fs::exists(fs::symlink_status(p.is_absolute() || folder.empty() ? p : folder / p, ec))) return std::string(name);
  return ToSlash(name);
}

std::string WithTrailingSlash(std::string_view folder) {
  std::string out = ToSlash(folder);
  // Runs after the conversion, so "x\" gives "x/" and not "x//".
  if (!out.empty() && out.back() != '/') out.push_back('/');
  return out;
}

fs::path ResolveAgainst(const fs::path& folder, std::string_view name) {
  fs::path p(ToSlash(name));
  if (p.is_absolute()) return p;
  return folder / p;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // Equal sizes also keep b[i] in range below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::optional<fs::path> FindCaseInsensitive(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  fs::path exact = folder / fs::path(std::string(name));
  if (fs::exists(exact, ec)) return exact;
  // A folder that cannot be opened sets ec and ends the loop at once, without an exception.
  // Directory order is unspecified, so among several case variants no particular one is promised.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (EqualsNoCase(it->path().filename().string(), name)) return it->path();
  }
  return std::nullopt;
}

std::optional<std::string> ReadFileBytes(const fs::path& path) {
  // What a test or the build reads: its own outputs, never near this.
  constexpr FileBound kAnyFile{1024 * bounds::kMiB, "a file"};
  return ReadNamedFile(path, kAnyFile);
}

std::string NameThatFits(std::string_view name, size_t room) {
  if (name.size() <= room) return std::string(name);
  // FNV-1a of every byte.
  uint32_t hash = 2166136261u;
  // The cast keeps bytes above 0x7F from being sign-extended; the product wraps modulo 2^32.
  for (char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  char mark[16];
  std::snprintf(mark, sizeof mark, "~%08x", hash);
  const size_t mark_size = std::strlen(mark);
  // With room for 9 bytes or fewer, only hash digits are returned, without the '~': room 4 gives
  // four digits.
  if (room <= mark_size) return std::string(mark + 1, std::min(room, mark_size - 1));
  // Here name.size() > room > keep, so name[keep], the first byte dropped, exists. Room 100 gives
  // keep 91; if that byte continues a two-byte character, keep drops to 90 and the result has 99
  // bytes.
  size_t keep = room - mark_size;
  // Not inside a character of UTF-8: its continuation bytes are 10xxxxxx.
  while (keep > 0 && (static_cast<uint8_t>(name[keep]) & 0xC0) == 0x80) --keep;
  return std::string(name.substr(0, keep)) + mark;
}

std::string NameWithEnding(std::string_view name, std::string_view ending, const fs::path& folder) {
  // pathconf gives -1 both on failure and for no limit; either way the usual 255 applies.
  const long most = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  const size_t longest = most > 0 ? static_cast<size_t>(most) : kUsualLongestName;
  if (name.size() + ending.size() <= longest) return std::string(name) + std::string(ending);
  // For 255 bytes plus ".bak", the room is 251: 242 bytes of the name, 9 of mark, 4 of ending. The
  // fallback of 1 keeps the unsigned subtraction from wrapping.
  return NameThatFits(name, longest > ending.size() ? longest - ending.size() : 1) + std::string(ending);
}

std::optional<int64_t> FileAgeNs(const fs::path& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  // This is a point in time since the epoch, not an elapsed age: a larger value means a newer
  // file.
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

std::string FileStamp(const fs::path& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "none";
  // The inode shows a replacement by rename, and the change time a write whose modification time
  // was set back. A mere chmod alters the stamp too.
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
         std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

bool IsFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\n' || c == '\r') {
      lines.emplace_back(text.substr(start, i - start));
      // Steps over the LF of a CR LF pair, which would otherwise add an empty line.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  // Only an unfinished last line is left here: "a\n" gives one line, not a second empty one.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

}  // namespace jx
