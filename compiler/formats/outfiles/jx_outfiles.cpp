#include "compiler/formats/outfiles/jx_outfiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/paths/jx_replacing_file.h"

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

// Why FILE_NAME cannot be written (the system's reason); empty when it can: an existing file
// opens for writing, a missing one has a folder that takes new files.
std::string WhyNotWritable(const std::string& file_name) {
  // Another user's link is not followed (the save routine refuses it).
  if (std::string refused = RefusedLink(file_name); !refused.empty()) return refused;
  // Opened without creating or truncating: an existing file keeps its contents until its
  // writer replaces it whole. O_NONBLOCK: a FIFO without a reader fails instead of hanging
  // the compile.
  const int fd = ::open(file_name.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd >= 0) return ::close(fd) == 0 ? std::string() : std::strerror(errno);
  const int err = errno;
  if (err == ENXIO) {
    struct stat st {};
    if (::stat(file_name.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) return "no program reads the FIFO " + file_name;
  }
  if (err != ENOENT) return std::strerror(err);
  const size_t slash = file_name.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".") : file_name.substr(0, slash == 0 ? 1 : slash);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return {};
}

// Why the old file at TARGET (links followed) may no longer be written over (the create test
// again); 0 when it may.
int NotWritableAnyMore(const std::string& target) {
  struct stat st {};
  if (lstat(target.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  if (!S_ISREG(st.st_mode) || faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0) return 0;
  return errno;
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

FileIdentity OutputFileList::IdentityOf(const std::string& file_name) const { return jx::IdentityOf(file_name, &canonical_); }

std::string OutputFileList::InputConflict(const FileIdentity& identity) const {
  return inputs_.Reads(identity) ? inputs_.Reason() : std::string();
}

bool OutputFileList::Refused(const std::string& file_name, std::string reason) {
  failed_ = true;
  failures_.emplace_back(file_name, std::move(reason));
  return true;
}

std::string OutputFileList::FailureReason(std::string_view file_name) const {
  const std::string name(file_name);
  for (auto it = failures_.rbegin(); it != failures_.rend(); ++it)
    if (it->first == name) return it->second;
  return {};
}

void OutputFileList::NoteInputFile(const std::string& file_name) {
  if (!inputs_.Note(IdentityOf(file_name))) return;
  // Every output is checked against the new input.
  for (Claim& claim : claims_) claim.checked = false;
  for (Pending& p : pending_) p.checked = false;
}

bool OutputFileList::ClaimOutputFile(const std::string& file_name, std::string_view description) {
  const std::string& name = file_name;
  FileIdentity id = IdentityOf(name);
  if (std::string why = InputConflict(id); !why.empty()) return Refused(name, why);
  for (const Claim& claim : claims_) {
    // The same writer may register its file again; another writer's file of the same name
    // would be lost without a word.
    if (claim.identity == id && claim.description != description)
      return Refused(name, "another output of this compile (" + claim.description + ", " + claim.name +
                               ") is written to the same file");
  }
  claims_.push_back(Claim{name, std::string(description), std::move(id)});
  return false;
}

bool OutputFileList::RegisterOutputFile(std::string& file_name, std::string_view description) {
  if (ClaimOutputFile(file_name, description)) return true;
  if (std::string why = WhyNotWritable(file_name); !why.empty()) return Refused(file_name, why);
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
  if (std::string why = InputConflict(IdentityOf(name)); !why.empty()) {
    Refused(name, why);
    return Refuse("cannot write " + name + ": " + why, error);
  }
  std::string why;
  ReplacingFile file;
  if (!file.Open(name, &why)) {
    Refused(name, file.FailureReason());
    return Refuse(why, error);
  }
  Drop(file.Target());
  Pending pending{name, ReplacingFile(), false, std::nullopt};
  if (file.InPlace()) {
    pending.in_place = std::string(data);
  } else if (!file.Write(data) || !file.Finish(&why)) {
    Refused(name, file.FailureReason());
    return Refuse(why, error);
  }
  pending.file = std::move(file);
  pending_.push_back(std::move(pending));
  return true;
}

bool OutputFileList::KeepOutput(ReplacingFile file, bool report, std::string* error) {
  std::string why;
  if (!file.IsOpen()) return Refuse("an output that is not open", error);
  const std::string target = file.Target();
  if (!file.Finish(&why)) {
    Refused(target, file.FailureReason());
    return Refuse(why, error);
  }
  Drop(target);
  pending_.push_back(Pending{target, std::move(file), report, std::nullopt});
  return true;
}

bool OutputFileList::CheckOutputs(std::string* refused) {
  bool ok = true;
  auto refuse = [&](const std::string& name, std::string reason) {
    if (ok && refused) *refused = name;
    ok = false;
    Refused(name, std::move(reason));
  };
  // Every output registered, the error file too: an included file read after it was
  // registered counts as well.
  for (Claim& claim : claims_) {
    if (claim.checked) continue;
    if (std::string why = InputConflict(IdentityOf(claim.name)); !why.empty()) {
      refuse(claim.name, why);
      refused_targets_.push_back(claim.name);
    } else {
      claim.checked = true;
    }
  }
  for (Pending& p : pending_) {
    if (p.checked) continue;
    std::string why;
    if (std::string conflict = InputConflict(IdentityOf(p.file.Target())); !conflict.empty()) {
      refuse(p.name, conflict);
      refused_targets_.push_back(p.file.Target());
    } else if (!p.file.CanReplace(nullptr, &why)) {
      refuse(p.name, why);
    } else if (const int err = NotWritableAnyMore(p.file.Target()); err != 0) {
      refuse(p.name, std::strerror(err));
    } else {
      p.checked = true;
    }
  }
  return ok;
}

void OutputFileList::PutBackKept() {
  for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
    std::string why;
    if (!it->file.PutBack(&why)) Refused(it->name, why);
  }
  kept_.clear();
}

bool OutputFileList::ReplaceOutputs(std::string* refused, bool keep_old) {
  if (!set_lock_.Held()) {
    // Every output this compile may put in place, the error file too (it is put in place by
    // the last call, under the lock the first one took).
    std::vector<std::string> files;
    for (const Claim& claim : claims_) files.push_back(claim.name);
    for (const Pending& p : pending_) files.push_back(p.file.Target());
    std::string why;
    if (!set_lock_.Acquire(files, kSetLockWait, &why)) {
      // Put in place now, this compile's files would mix with the other's: none is, and the
      // earlier set stays whole.
      if (refused) *refused = pending_.empty() ? std::string() : pending_.front().name;
      for (const Pending& p : pending_) Refused(p.name, why);
      failed_ = true;
      pending_.clear();
      PutBackKept();
      return false;
    }
  }
  struct ReleaseAtEnd {
    OutputSetLock& lock;
    bool release;
    ~ReleaseAtEnd() {
      if (release) lock.Release();
    }
  } release_at_end{set_lock_, !keep_old};
  const bool all = !failed_;
  bool ok = true;
  if (all && !CheckOutputs(refused)) ok = false;
  auto never = [this](const Pending& p) {
    const FileIdentity target = IdentityOf(p.file.Target());
    for (const std::string& name : refused_targets_)
      if (IdentityOf(name) == target) return true;
    return !InputConflict(target).empty();
  };
  {
    EndingSignalsHeld held;
    // An output failed since the files kept aside were put in place: they go back, and only
    // the error file is put in place below.
    if (!all) PutBackKept();
    std::vector<Pending*> replaced;
    auto fail = [&](Pending& p, std::string reason) {
      if (ok && refused) *refused = p.name;
      ok = false;
      Refused(p.name, std::move(reason));
      // Every file replaced so far goes back, the last first, and so do those kept aside
      // before.
      for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
        std::string why;
        if (!(*it)->file.PutBack(&why)) Refused(p.name, FailureReason(p.name) + "; " + why);
      }
      replaced.clear();
      PutBackKept();
    };
    // Files first, devices and FIFOs after: what is written in place cannot be taken back.
    for (bool devices : {false, true}) {
      for (Pending& p : pending_) {
        if (p.file.InPlace() != devices) continue;
        if (!ok || (!all && !p.report) || never(p)) {
          p.file.Abandon();
          continue;
        }
        std::string why;
        if (devices) {
          if (p.in_place) p.file.Write(*p.in_place);
          if (!p.file.Replace(&why)) fail(p, p.file.FailureReason().empty() ? why : p.file.FailureReason());
        } else if (!p.file.ReplaceKeepingOld(&why)) {
          fail(p, p.file.FailureReason().empty() ? why : p.file.FailureReason());
        } else {
          replaced.push_back(&p);
        }
      }
    }
    if (keep_old) {
      for (Pending* p : replaced) kept_.push_back(std::move(*p));
    } else {
      for (Pending* p : replaced) p->file.ReleaseOld();
      for (Pending& p : kept_) p.file.ReleaseOld();
      kept_.clear();
    }
  }
  pending_.clear();
  return ok;
}

void OutputFileList::AbandonOutputs() {
  failed_ = true;
  pending_.clear();  // each file abandons its temporary file
  PutBackKept();
}

int OutputFileList::RemoveLeftTemporaries(const std::string& base, const std::vector<std::string>& extensions) {
  const std::string stem = FileNameOf(base);
  if (stem.empty()) return 0;
  std::vector<std::string> names;
  for (const std::string& extension : extensions)
    if (!extension.empty()) names.push_back(stem + "." + extension);
  return jx::RemoveLeftTemporaries(FolderOf(base), names);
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
