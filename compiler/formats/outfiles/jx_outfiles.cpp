#include "compiler/formats/outfiles/jx_outfiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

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

// The old file at TARGET (links followed) may still be written over: the create test again.
bool StillWritable(const std::string& target) {
  struct stat st {};
  if (lstat(target.c_str(), &st) != 0) return errno == ENOENT;
  return !S_ISREG(st.st_mode) || faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
}

// Holds off the signals that end a program while the outputs replace their files one after
// another, so that a stop there waits until the set is whole.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, sig);
    pthread_sigmask(SIG_BLOCK, &ending, &before_);
  }
  ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool OutputFileList::RegisterOutputFile(std::string& file_name, std::string_view description) {
  if (!CanBeWritten(file_name)) {
    failed_ = true;
    return true;
  }
  if (!description.empty()) lines_.push_back(FormatLine(description, file_name));
  return false;
}

void OutputFileList::SymbolFileWritten(std::string name, std::string text) {
  sym_name_ = std::move(name);
  sym_text_ = std::move(text);
}

bool OutputFileList::WriteOutputFileList() {
  if (!sym_text_) return false;
  // The whole file is written again from what this compile wrote: never amended in place, and
  // never added to a symbol file another compile wrote meanwhile.
  std::string text = *sym_text_ + "\r\nOutput Files:\r\n";
  for (const std::string& line : lines_) text += "    " + line + "\r\n";
  return WriteOutput(sym_name_, text);
}

bool OutputFileList::Refuse(const std::string& why, std::string* error) {
  failed_ = true;
  if (error) *error = why;
  return false;
}

void OutputFileList::Drop(const std::string& target) {
  std::erase_if(pending_, [&](const Pending& p) { return p.file.Target() == target; });
}

bool OutputFileList::WriteOutput(const std::string& name, std::string_view data, std::string* error) {
  std::string why;
  ReplacingFile file;
  if (!file.Open(name, &why)) return Refuse(why, error);
  Drop(file.Target());
  Pending pending{name, ReplacingFile(), false, std::nullopt};
  if (file.InPlace()) {
    pending.in_place = std::string(data);
  } else if (!file.Write(data) || !file.Finish(&why)) {
    return Refuse(why, error);
  }
  pending.file = std::move(file);
  pending_.push_back(std::move(pending));
  return true;
}

bool OutputFileList::KeepOutput(ReplacingFile file, bool report, std::string* error) {
  std::string why;
  if (!file.IsOpen()) return Refuse("an output that is not open", error);
  if (!file.Finish(&why)) return Refuse(why, error);
  const std::string target = file.Target();
  Drop(target);
  pending_.push_back(Pending{target, std::move(file), report, std::nullopt});
  return true;
}

bool OutputFileList::CheckOutputs(std::string* refused) {
  for (const Pending& p : pending_) {
    if (!p.file.CanReplace() || !StillWritable(p.file.Target())) {
      if (refused) *refused = p.name;
      failed_ = true;
      return false;
    }
  }
  return true;
}

bool OutputFileList::ReplaceOutputs(std::string* refused) {
  const bool all = !failed_;
  bool ok = true;
  if (all && !CheckOutputs(refused)) ok = false;
  std::set<std::string> targets;
  {
    EndingSignalsHeld held;
    for (Pending& p : pending_) {
      if (!p.file.InPlace()) targets.insert(p.file.Target());
      if (!ok || (!all && !p.report)) {
        p.file.Abandon();
        continue;
      }
      if (p.in_place) p.file.Write(*p.in_place);
      if (!p.file.Replace() && ok) {
        // Found ready a moment ago: nothing better is left than to say which one failed.
        if (refused) *refused = p.name;
        ok = false;
      }
    }
  }
  pending_.clear();
  // What killed compiles left beside these files.
  for (const std::string& target : targets) {
    const std::string name = FileNameOf(target);
    jx::RemoveLeftTemporaries(FolderOf(target), [&name](std::string_view replaced) { return replaced == name; });
  }
  return ok;
}

void OutputFileList::AbandonOutputs() {
  failed_ = true;
  pending_.clear();  // each file abandons its temporary file
}

int OutputFileList::RemoveLeftTemporaries(const std::string& base) {
  const std::string prefix = FileNameOf(base) + ".";
  if (prefix.size() < 2) return 0;
  return jx::RemoveLeftTemporaries(FolderOf(base), [&prefix](std::string_view replaced) {
    // The base name and one extension, which holds no further dot.
    return replaced.size() > prefix.size() && replaced.starts_with(prefix) &&
           replaced.substr(prefix.size()).find('.') == std::string_view::npos;
  });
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
  // NAME is a file the compile read, as found on this system: a '\' in it is part of a name.
  fs::path abs = fs::absolute(fs::path(name), ec);
  if (ec) {
    long_name = name;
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
