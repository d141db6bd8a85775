/*
 * Finds the install base from the program's path, derives the suite's folders from it, and chooses
 * between the per-user and the shared settings file. Lookups go through GetBaseDir and ignore
 * letter case; results are kept in string members where an empty string means not yet computed.
 * GetIniFileName also keeps the settings it parsed until TakeSettingsRead hands them out or
 * SetUserIni drops them. The free functions find and make the state and log folders and convert
 * install paths to and from their stored, relative form.
 */
#include "common/dirs/jx_dirs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"

namespace jx {

namespace {

// The folder part of a path text, with its trailing '/' ("" when there is none).
std::string CutToSlash(std::string text) {
  while (!text.empty() && text.back() != '/') text.pop_back();
  // "/app/bin/tool" gives "/app/bin/"; a text that already ends with '/' comes back unchanged.
  return text;
}

// One level up from a folder text that ends with '/'.
std::string ParentOf(std::string folder) {
  // The trailing '/' must go first, or CutToSlash would return the same folder: "/app/bin/"
  // becomes "/app/bin", then "/app/".
  if (!folder.empty()) folder.pop_back();
  return CutToSlash(std::move(folder));
}

// The subfolder SUB of FOLDER (found without letter case) when it exists.
std::optional<std::string> ExistingSub(const std::string& folder, const char* sub) {
  if (folder.empty()) return std::nullopt;
  std::optional<fs::path> found = FindCaseInsensitive(folder, sub);
  if (!found || !IsFolder(*found)) return std::nullopt;
  return WithTrailingSlash(found->string());
}

std::string ProcessProgramPath() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

std::string DefaultUserConfigDir() {
  // A relative value is passed over, and the home folder is used instead.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    // Without HOME, the user database supplies the home folder.
    if (passwd* pw = getpwuid(getuid())) home = pw->pw_dir;
  }
  if (home && *home) return std::string(home) + "/.config";
  return {};
}

}  // namespace

InstallDirs::InstallDirs(std::string program_path, std::string user_config_dir)
    : program_path_(ToSlash(program_path)),
      user_config_dir_(user_config_dir.empty() ? DefaultUserConfigDir() : ToSlash(user_config_dir)) {}

InstallDirs& InstallDirs::ForProcess() {
  static InstallDirs dirs(ProcessProgramPath());
  return dirs;
}

std::string InstallDirs::GetBaseDir() {
  if (!base_.empty()) return base_;
  std::string folder = CutToSlash(program_path_);
  // For "/app/a/b/tool" without a "dll" in "a/b" or "a", the two steps go from "/app/a/b/" to
  // "/app/a/" to "/app/". When the first test succeeds, the second looks at the same folder and
  // leaves it alone.
  if (!ExistingSub(folder, "dll")) folder = ParentOf(folder);
  if (!ExistingSub(folder, "dll")) folder = ParentOf(folder);
  base_ = folder;
  return base_;
}

std::string InstallDirs::Cached(std::string& cache, const char* sub, const std::string& fallback) {
  // The fallback is kept just like a found folder, so a subfolder created later is not noticed by
  // this object.
  if (cache.empty()) cache = ExistingSub(GetBaseDir(), sub).value_or(fallback);
  return cache;
}

std::string InstallDirs::GetDllDir() {
  if (dll_.empty()) dll_ = ExistingSub(GetBaseDir(), "dll").value_or(GetBaseDir() + "dll/");
  return dll_;
}

std::string InstallDirs::GetDebuggerProfilesDir() {
  if (profiles_.empty())
    profiles_ = ExistingSub(GetBaseDir(), "Debugger Profiles").value_or(GetBaseDir() + "Debugger Profiles/");
  return profiles_;
}

std::string InstallDirs::GetUtilsDir() { return Cached(utils_, "utils", GetBaseDir()); }
std::string InstallDirs::GetCompilerDir() { return Cached(compiler_, "dorn", GetBaseDir()); }
std::string InstallDirs::GetTavcDir() { return Cached(tavc_, "tavc", GetBaseDir()); }
std::string InstallDirs::GetPortlookDir() { return Cached(portlook_, "Portlook", GetBaseDir()); }
std::string InstallDirs::GetWatchDir() { return Cached(watch_, "watch", GetDllDir()); }
std::string InstallDirs::GetProgrammerDir() { return Cached(programmer_, "vilmo", GetBaseDir()); }

// Tries SUB, then OTHER in any letter case, and last the plain text of OTHER. With "FH" and
// "Devices/", an existing "devices" folder gives base + "devices/", and with neither present the
// result is base + "Devices/".
std::string InstallDirs::SubOr(const char* sub, const char* other) {
  if (std::optional<std::string> found = ExistingSub(GetBaseDir(), sub)) return *found;
  // The fallback folder is the suite's own: found in any letter case ("devices/" for "Devices/").
  std::string name(other);
  // The lookup takes a bare folder name, while OTHER carries the '/' needed for the last fallback.
  if (!name.empty() && name.back() == '/') name.pop_back();
  return ExistingSub(GetBaseDir(), name.c_str()).value_or(GetBaseDir() + other);
}

std::string InstallDirs::GetExamplesDir() {
  if (examples_.empty()) examples_ = SubOr("FE", "Examples/");
  return examples_;
}

std::string InstallDirs::GetDriversDir() {
  if (drivers_.empty()) drivers_ = SubOr("FE", "Drivers/");
  return drivers_;
}

std::string InstallDirs::GetDevicesDir() {
  if (devices_.empty()) devices_ = SubOr("FH", "Devices/");
  return devices_;
}

std::string InstallDirs::GetDevicesFileName(bool prefer_private) {
  std::string utils = GetUtilsDir();
  std::string shared = (FindCaseInsensitive(utils, "devices.dat").value_or(utils + "devices.dat")).string();
  if (prefer_private) {
    if (std::optional<fs::path> priv = FindCaseInsensitive(utils, "devicesp.dat")) {
      std::optional<int64_t> priv_age = FileAgeNs(*priv);
      std::optional<int64_t> shared_age = FileAgeNs(shared);
      // Equal ages keep the shared file. A private file whose age can be read also wins when the
      // shared one has none, as when it is missing.
      if (priv_age && (!shared_age || *priv_age > *shared_age)) return priv->string();
    }
  }
  return shared;
}

void InstallDirs::AddDllFiles(const std::string& folder, std::vector<std::string>& list) {
  // Collected apart from LIST so that the sort leaves the entries of earlier folders in front.
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // The length test leaves out a file named just ".so"; a versioned name such as "libx.so.1"
    // does not match either.
    if (name.size() > 3 && EqualsNoCase(name.substr(name.size() - 3), ".so") && it->is_regular_file(ec))
      found.push_back(WithTrailingSlash(folder) + name);
  }
  // Directory iteration has no defined order; sorting gives the same list on every run.
  std::sort(found.begin(), found.end());
  list.insert(list.end(), found.begin(), found.end());
}

void InstallDirs::GetDebuggerDllList(std::vector<std::string>& list) {
  list.clear();
  if (std::optional<std::string> debuggers = ExistingSub(GetBaseDir(), "debuggers")) {
    for (const char* sub : {"tavicd", "tavicdv", "simdll"})
      if (std::optional<std::string> folder = ExistingSub(*debuggers, sub)) AddDllFiles(*folder, list);
    // Once "debuggers" exists the dll folder is not searched, even if nothing was found.
    return;
  }
  AddDllFiles(GetDllDir(), list);
}

std::string InstallDirs::GetUserIniFileName() const {
  if (user_config_dir_.empty()) return {};
  return WithTrailingSlash(user_config_dir_) + "jxw.ini";
}

std::string InstallDirs::GetIniFileName() {
  if (!ini_.empty()) return ini_;
  std::string user = GetUserIniFileName();
  std::error_code ec;
  std::optional<IniFile> read;
  // The existence test matters because userini defaults to true: a missing file must not count as
  // a per-user choice.
  if (!user.empty() && fs::exists(user, ec)) read.emplace(user);
  if (read && read->ReadBool("jxwform", "userini", true)) {
    ini_ = user;
    settings_read_ = std::move(read);
  } else {
    std::string dorn = GetCompilerDir();
    ini_ = FindCaseInsensitive(dorn, "jxw.ini").value_or(dorn + "jxw.ini").string();
  }
  return ini_;
}

std::optional<IniFile> InstallDirs::TakeSettingsRead() {
  // Moving from an optional leaves it holding a value, so the reset is what makes a second call
  // return none.
  std::optional<IniFile> read = std::move(settings_read_);
  settings_read_.reset();
  return read;
}

bool InstallDirs::SetUserIni(bool per_user, std::string* error) {
  // The write at the end would make the kept settings out of date.
  settings_read_.reset();
  std::string user = GetUserIniFileName();
  if (user.empty()) {
    if (error) *error = "no folder for the per-user settings file (HOME is not set)";
    return false;
  }
  // Set before the copy is attempted, so the per-user path stays in effect even if the copy fails.
  // Switching off leaves the path alone, and the running program keeps its file until the next
  // start.
  if (per_user) ini_ = user;
  std::error_code ec;
  // An existing per-user file keeps its contents; the shared one is copied only when there is
  // none.
  if (!fs::exists(user, ec)) {
    std::string dorn = GetCompilerDir();
    fs::path shared = FindCaseInsensitive(dorn, "jxw.ini").value_or(dorn + "jxw.ini");
    std::string why;
    std::optional<std::string> bytes = ReadNamedFile(shared, bounds::kSettings, &why);
    if (!bytes) {
      if (error) *error = "Cannot open file \"" + shared.string() + "\": " + why;
      return false;
    }
    fs::create_directories(fs::path(user).parent_path(), ec);
    if (!WriteFileAtomic(user, *bytes, error)) return false;
  }
  return IniFile(user).WriteBool("jxwform", "userini", per_user, error);
}

bool MakePrivateFolder(const std::string& folder) {
  std::error_code ec;
  if (fs::exists(folder, ec)) return fs::is_directory(folder, ec);
  fs::path made = fs::path(folder).lexically_normal();
  // For "/s/jxw/" the path has an empty last part. Dropping it gives "/s/jxw", whose parent is
  // "/s"; otherwise create_directories below would make the folder itself with the usual mode.
  if (!made.has_filename()) made = made.parent_path();
  if (made.has_parent_path()) fs::create_directories(made.parent_path(), ec);
  // The mode is given at creation, so the folder is never open to others in between. EEXIST means
  // something else made the name since the test above, and the last line checks that it is a
  // folder.
  if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return fs::is_directory(folder, ec);
}

std::string UserStateDir() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') return WithTrailingSlash(state) + "jxw/";
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    if (passwd* pw = getpwuid(getuid())) home = pw->pw_dir;
  }
  if (home && *home) return WithTrailingSlash(home) + ".local/state/jxw/";
  return {};
}

namespace {

// The log folder when the settings name NAMED (empty: none).
std::string LogFolderNamed(const std::string& named) {
  std::string folder = named.empty() ? UserStateDir() : WithTrailingSlash(ToSlash(named));
  if (folder.empty()) return {};
  MakePrivateFolder(folder);
  return folder;
}

}  // namespace

std::string LogFolder(const std::string& ini_file) {
  return ini_file.empty() ? LogFolderNamed("") : LogFolder(IniFile(ini_file));
}

std::string LogFolder(const IniFile& settings) {
  return LogFolderNamed(settings.ReadString("ICD Paths", "Log Folder", ""));
}

std::string StoredInstallPath(const std::string& path, const std::string& base) {
  // With base "/app/", "/app/dorn/x" is stored as "dorn/x". The base itself stays absolute, since
  // cutting it would leave an empty text.
  if (base.empty() || base.front() != '/' || path.size() <= base.size() || path.compare(0, base.size(), base) != 0)
    return path;
  return path.substr(base.size());
}

std::string ResolvedInstallPath(const std::string& stored, const std::string& base) {
  // An empty text stays empty and does not turn into the base folder.
  if (base.empty() || stored.empty() || stored.front() == '/') return stored;
  return base + stored;
}

namespace {

// CHANGE applied to each entry of a ';'-separated list.
std::string EachListEntry(const std::string& list, const std::string& base,
                          std::string (*change)(const std::string&, const std::string&)) {
  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t end = list.find(';', start);
    // Empty entries and separators survive: with base "/app/", "/app/a;;/x" is stored as "a;;/x".
    out += change(list.substr(start, end == std::string::npos ? std::string::npos : end - start), base);
    if (end == std::string::npos) return out;
    out += ';';
    start = end + 1;
  }
}

}  // namespace

std::string StoredInstallPathList(const std::string& list, const std::string& base) {
  return EachListEntry(list, base, StoredInstallPath);
}

std::string ResolvedInstallPathList(const std::string& stored, const std::string& base) {
  return EachListEntry(stored, base, ResolvedInstallPath);
}
}  // namespace jx
