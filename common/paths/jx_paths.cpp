#include "common/paths/jx_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

namespace jx {

std::string ToSlash(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string WithTrailingSlash(std::string_view folder) {
  std::string out = ToSlash(folder);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  return out;
}

fs::path ResolveAgainst(const fs::path& folder, std::string_view name) {
  fs::path p(ToSlash(name));
  if (p.is_absolute()) return p;
  return folder / p;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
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
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (EqualsNoCase(it->path().filename().string(), name)) return it->path();
  }
  return std::nullopt;
}

std::optional<std::string> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(buffer).str();
}

namespace {

// Writes DATA to a new temporary file beside PATH, runs BEFORE_REPLACE and renames the file over
// PATH; a failure at any step removes the temporary file and leaves PATH as it was.
bool WriteThroughTemporary(const fs::path& path, std::string_view data, std::string* error,
                           const std::function<bool(std::string*)>& before_replace) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  std::string tmpl = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  int fd = mkstemp(tmpl.data());
  if (fd < 0) return fail("cannot create a temporary file in " + folder.string() + ": " + std::strerror(errno));
  // Keep the old file's permissions when there is one.
  struct stat st{};
  if (stat(path.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
  else fchmod(fd, 0644);
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string why = std::strerror(errno);
      close(fd);
      unlink(tmpl.c_str());
      return fail("cannot write " + path.string() + ": " + why);
    }
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    std::string why = std::strerror(errno);
    unlink(tmpl.c_str());
    return fail("cannot write " + path.string() + ": " + why);
  }
  if (before_replace && !before_replace(error)) {
    unlink(tmpl.c_str());
    return false;
  }
  if (rename(tmpl.c_str(), path.c_str()) != 0) {
    std::string why = std::strerror(errno);
    unlink(tmpl.c_str());
    return fail("cannot replace " + path.string() + ": " + why);
  }
  return true;
}

}  // namespace

bool WriteFileAtomic(const fs::path& path, std::string_view data, std::string* error) {
  return WriteThroughTemporary(path, data, error, {});
}

bool WriteFileWithBackup(const fs::path& path, std::string_view data, const fs::path& backup, std::string* error) {
  return WriteThroughTemporary(path, data, error, [&](std::string* why) {
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
    fs::path folder = backup.parent_path();
    if (folder.empty()) folder = ".";
    // The old file itself becomes the backup through a second name, so it is never copied
    // half; where the file system has no second names its bytes are copied.
    std::string link_name = (folder / ("." + backup.filename().string() + ".XXXXXX")).string();
    int fd = mkstemp(link_name.data());
    if (fd >= 0) {
      close(fd);
      unlink(link_name.c_str());
      if (link(path.c_str(), link_name.c_str()) == 0) {
        if (rename(link_name.c_str(), backup.c_str()) == 0) return true;
        unlink(link_name.c_str());
      }
    }
    std::optional<std::string> old = ReadFileBytes(path);
    std::string copy_error;
    if (old && WriteFileAtomic(backup, *old, &copy_error)) return true;
    if (why) *why = "cannot write the backup " + backup.string() + (copy_error.empty() ? "" : ": " + copy_error);
    return false;
  });
}

std::optional<int64_t> FileAgeNs(const fs::path& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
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
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

}  // namespace jx
