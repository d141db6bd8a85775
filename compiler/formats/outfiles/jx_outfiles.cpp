#include "compiler/formats/outfiles/jx_outfiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"

namespace jx {

namespace fs = std::filesystem;

std::string OutputFileList::FormatLine(std::string_view description, std::string_view file_name) {
  static constexpr std::string_view kPad = ":               ";  // ':' and 15 blanks
  std::string line(description);
  if (description.size() < 13) line.append(kPad.substr(0, 13 - description.size()));
  line.append(file_name);
  return line;
}

namespace {

// An existing file opens for writing; a missing one has a folder that takes new files.
bool CanBeWritten(const std::string& file_name) {
  // Opened without creating or truncating: an existing file keeps its contents until its
  // writer replaces it whole. O_NONBLOCK: a FIFO without a reader fails instead of hanging
  // the compile.
  const int fd = ::open(file_name.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) return ::close(fd) == 0;
  if (errno != ENOENT) return false;
  const size_t slash = file_name.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".") : file_name.substr(0, slash == 0 ? 1 : slash);
  return IsFolder(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

bool OutputFileList::RegisterOutputFile(std::string& file_name, std::string_view description) {
  file_name = ToSlash(file_name);
  if (!CanBeWritten(file_name)) return true;
  if (!description.empty()) lines_.push_back(FormatLine(description, file_name));
  return false;
}

void OutputFileList::SymbolFileWritten(std::string name, std::string text) {
  sym_name_ = std::move(name);
  sym_text_ = std::move(text);
}

bool OutputFileList::WriteOutputFileList() const {
  if (!sym_text_) return false;
  // The whole file is written again from what this compile wrote: never amended in place, and
  // never added to a symbol file another compile wrote meanwhile.
  std::string text = *sym_text_ + "\r\nOutput Files:\r\n";
  for (const std::string& line : lines_) text += "    " + line + "\r\n";
  return WriteFileAtomic(sym_name_, text);
}

void OutputFileList::RemoveOutputFiles(std::string_view prefix) {
  if (prefix.empty()) {
    lines_.clear();
    return;
  }
  std::erase_if(lines_, [&](const std::string& line) { return line.starts_with(prefix); });
}

bool NormalizeFileName(std::string& path) {
  path = ToSlash(path);
  if (path.empty()) return true;
  std::error_code ec;
  return !fs::exists(path, ec);
}

void StoreFileName(const std::string& name, std::string& dest) { dest = name; }

std::string FileNameOf(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

void ShortPathName(const std::string& name, std::string& short_name) { short_name = name; }

void LongPathName(const std::string& name, std::string& long_name) {
  std::error_code ec;
  fs::path abs = fs::absolute(fs::path(ToSlash(name)), ec);
  if (ec) {
    long_name = ToSlash(name);
    return;
  }
  abs = abs.lexically_normal();
  fs::path out = abs.root_path();
  bool found_so_far = true;
  for (const fs::path& part : abs.relative_path()) {
    std::string text = part.string();
    if (text.empty()) continue;
    if (found_so_far) {
      if (auto hit = FindCaseInsensitive(out, text)) {
        out = *hit;
        continue;
      }
      found_so_far = false;
    }
    out /= text;
  }
  long_name = out.string();
}

void ReadIdeDevelopmentMode(const std::string& settings_ini, std::string& ide_path,
                            std::string& mode) {
  mode.assign(1, '2');
  ide_path.clear();
  if (settings_ini.empty()) return;
  IniFile settings(settings_ini);
  ide_path = settings.ReadString("Software\\TAV, Inc\\JXW", "MPLAB", "");
  if (ide_path.empty()) return;
  std::string ini = ide_path.size() >= 3 ? ide_path.substr(0, ide_path.size() - 3) + "ini" : "ini";
  IniFile ide(ToSlash(ini));
  mode = ide.ReadString("configuration", "Development_Mode", "2");
}

uint32_t SecondsOfDay(int64_t ms_of_day) {
  if (ms_of_day < 0) return 0;
  return static_cast<uint32_t>(ms_of_day / 1000);
}

}  // namespace jx
