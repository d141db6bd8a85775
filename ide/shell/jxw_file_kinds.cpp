/*
 * Sorts files into page kinds by dialog filter, by extension or by first bytes, and answers simple
 * questions about paths. The extension functions work on upper-cased text from GetFileExtUpper. An
 * extension without an action of its own yields kByContent, for which ReadRegularFileHead supplies
 * the bytes that ClassifyContent judges. Nothing is kept between calls, and the path queries
 * report a failed lookup through their result instead of throwing.
 */
#include "ide/shell/jxw_file_kinds.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"

namespace jx::ide {

namespace {

// Empty fields are kept, so "a||b" gives three parts; FilterIndexForFile needs this to keep
// descriptions and patterns in step. The parts are views into TEXT and must not outlive it.
std::vector<std::string_view> Split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    size_t end = text.find(sep, start);
    out.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

// The folder is cut off first, so the dot in "v1.2/readme" is no extension. A trailing dot gives
// an empty result, the same as no dot.
std::string GetFileExtUpper(std::string_view file) {
  size_t slash = file.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return ToUpperAscii(name.substr(dot + 1));
}

int FilterIndexForFile(std::string_view file, std::string_view filter) {
  std::string ext = GetFileExtUpper(file);
  if (ext.empty()) return 0;
  std::string wanted = "*." + ext;
  std::vector<std::string_view> fields = Split(filter, '|');
  int kind = 0;
  // Odd fields hold the patterns, even ones the descriptions. With kOpenDialogFilter "a.tre"
  // matches in field 3 and returns 2. "*.*" is compared as plain text, so "a.xyz" returns 0 and
  // not 7.
  for (size_t i = 1; i < fields.size(); i += 2) {
    ++kind;
    // Whole patterns only: "x.p" must not match "*.pjt" (it would be opened as a project).
    for (std::string_view pattern : Split(fields[i], ';'))
      if (EqualsNoCase(pattern, wanted)) return kind;
  }
  return 0;
}

// The compare heading is tested first and needs at least one byte after "Comparing". Otherwise a
// zero byte or one of 128 and above makes the file hex, which includes UTF-8 text with accented
// letters. An empty head is text.
ContentKind ClassifyContent(std::string_view head, bool is_compare_ext) {
  if (is_compare_ext && head.size() >= 10 && head.starts_with("Comparing")) return ContentKind::kCompare;
  std::string_view first = head.substr(0, 1024);
  for (char c : first) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b == 0 || b >= 128) return ContentKind::kHex;
  }
  return ContentKind::kText;
}

bool IsRegularFile(const std::string& file, std::string* why) {
  std::error_code ec;
  const bool regular = fs::is_regular_file(file, ec);
  if (why) {
    // A folder also leaves WHY empty: its lookup succeeds, it just is no regular file.
    const bool missing = ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
    *why = ec && !missing ? ec.message() : std::string();
  }
  return regular;
}

bool PathExists(const std::string& file) {
  std::error_code ec;
  return fs::exists(file, ec);
}

bool FileMarkedReadOnly(const std::string& file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return false;
  // The mode test catches a 0444 file even for root, whom access() would let write. The access()
  // test catches a 0644 file that belongs to another user.
  return (st.st_mode & 0222) == 0 || ::access(file.c_str(), W_OK) != 0;
}

std::string WorkingFolder() {
  std::error_code ec;
  return fs::current_path(ec).string();
}

std::string TempFolder() {
  std::error_code ec;
  fs::path folder = fs::temp_directory_path(ec);
  return ec ? std::string("/tmp") : folder.string();
}

std::optional<std::string> ReadRegularFileHead(const std::string& file, size_t max) {
  // Opened without waiting, so a named pipe with no writer cannot hold the window.
  return ReadNamedFileHead(file, max);
}

// The comparison is exact, so a lower-case "c" would end up as kByContent.
ExtensionAction ActionForExtension(std::string_view ext) {
  if (ext == "C" || ext == "H") return ExtensionAction::kSource;
  if (ext == "LST") return ExtensionAction::kListView;
  if (ext == "HEX" || ext == "SYM") return ExtensionAction::kReadOnlyView;
  if (ext == "TRE") return ExtensionAction::kCallTreeView;
  if (ext == "$$$") return ExtensionAction::kComparePage;
  if (ext == "COD") return ExtensionAction::kCodView;
  if (ext == "COF" || ext == "O") return ExtensionAction::kCoffView;
  if (ext == "PJT") return ExtensionAction::kProject;
  return ExtensionAction::kByContent;
}

std::string RecentCaption(int index, std::string_view path) {
  return "&" + std::to_string(index + 1) + ": " + std::string(path);
}

// The folder is passed along with the bare name because the length limit depends on it; a name
// without a slash is measured against the current folder.
std::string BackupFileName(std::string_view file) {
  const size_t slash = file.rfind('/');
  if (slash == std::string_view::npos) return NameWithEnding(file, ".bak", ".");
  const std::string folder(file.substr(0, slash + 1));
  return folder + NameWithEnding(file.substr(slash + 1), ".bak", folder);
}

}  // namespace jx::ide
