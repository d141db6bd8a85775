#include "ide/shell/jxw_settings.h"

#include <string>
#include <string_view>
#include <vector>

#include "common/paths/jx_paths.h"

namespace jx::ide {

IdeSettingsDefaults DefaultsForInstall(const std::string& base, const std::string& compiler_dir) {
  // The device headers are staged in the settings folder's "devices"; a tree that has them at
  // its base (an older layout) keeps that.
  std::string devices = base + "devices/";
  if (!IsFolder(devices)) {
    auto found = FindCaseInsensitive(compiler_dir, "devices");
    if (found && IsFolder(*found)) devices = WithTrailingSlash(found->string());
  }
  auto drivers = FindCaseInsensitive(base, "drivers");
  auto examples = FindCaseInsensitive(base, "examples");
  IdeSettingsDefaults d;
  d.base = base;
  d.includes = devices + ";" + (drivers ? WithTrailingSlash(drivers->string()) : base + "drivers/");
  d.default_dir = examples ? WithTrailingSlash(examples->string()) : base + "examples/";
  return d;
}

IdeSettings LoadIdeSettings(const IniFile& ini, const IdeSettingsDefaults& defaults) {
  IdeSettings s;
  s.top = static_cast<int>(ini.ReadInteger("jxwform", "top", 0));
  s.left = static_cast<int>(ini.ReadInteger("jxwform", "left", 0));
  s.height = static_cast<int>(ini.ReadInteger("jxwform", "height", 400));
  s.width = static_cast<int>(ini.ReadInteger("jxwform", "width", 500));
  s.size = static_cast<int>(ini.ReadInteger("jxwform", "size", kWindowMaximised));
  s.user_ini = ini.ReadBool("jxwform", "userini", false);
  s.last_dir = ResolvedInstallPath(ToSlash(ini.ReadString("lastproject", "dir", "")), defaults.base);
  s.recall = ini.ReadBool("editoptions", "recall", false);
  s.order_files = ini.ReadBool("editoptions", "orderfiles", false);
  if (s.recall) {
    long count = ini.ReadInteger("openfiles", "count", 0);
    for (long i = 1; i <= count; ++i) s.open_files.push_back(ToSlash(ini.ReadString("openfiles", "f" + std::to_string(i), "")));
    s.project_file = ToSlash(ini.ReadString("openfiles", "projectfile", ""));
    s.current_file = ToSlash(ini.ReadString("openfiles", "currentfile", ""));
  }
  s.includes = ResolvedInstallPathList(ini.ReadString("default", "includes", defaults.includes), defaults.base);
  s.default_dir = ResolvedInstallPath(ToSlash(ini.ReadString("default", "dir", defaults.default_dir)), defaults.base);
  s.compiler_index = static_cast<int>(ini.ReadInteger("compiler", "index", 1));
  s.recent_files.Load(ini, "MRU");
  s.recent_projects.Load(ini, "MRUP");
  return s;
}

bool SaveIdeSettings(const IdeSettings& s, IniFile& ini, std::string* error, const std::string& base) {
  // A path the settings file cannot keep (a line break or another control character in its name)
  // is left out: the file was opened, it is only not recalled. A folder keeps its earlier value.
  std::vector<std::string> open_files;
  for (const std::string& file : s.open_files)
    if (IniFile::IsStorable(file)) open_files.push_back(file);
  const auto storable_or_empty = [](const std::string& path) { return IniFile::IsStorable(path) ? path : std::string(); };
  // Every key goes into the file in one write of it, made on the file as it is then (under the
  // lock of its folder, so the recent lists merge with what another window stored just before).
  bool ok = true;
  const bool written = ini.Update(
      [&](IniFile& now) {
        const auto write_folder = [&](std::string_view section, std::string_view key, const std::string& value) {
          return !IniFile::IsStorable(value) || now.WriteString(section, key, value, error);
        };
        ok = now.WriteInteger("jxwform", "size", s.size, error);
        if (ok && s.size != kWindowMaximised) {
          ok = now.WriteInteger("jxwform", "top", s.top, error) && now.WriteInteger("jxwform", "left", s.left, error) &&
               now.WriteInteger("jxwform", "height", s.height, error) &&
               now.WriteInteger("jxwform", "width", s.width, error);
        }
        ok = ok && write_folder("lastproject", "dir", StoredInstallPath(s.last_dir, base));
        ok = ok && s.recent_files.Save(now, "MRU", error) && s.recent_projects.Save(now, "MRUP", error);
        ok = ok && now.WriteBool("editoptions", "recall", s.recall, error) &&
             now.WriteBool("editoptions", "orderfiles", s.order_files, error);
        ok = ok && now.WriteBool("jxwform", "userini", s.user_ini, error);
        ok = ok && now.WriteInteger("openfiles", "count", static_cast<long>(open_files.size()), error);
        for (size_t i = 0; ok && i < open_files.size(); ++i)
          ok = now.WriteString("openfiles", "f" + std::to_string(i + 1), open_files[i], error);
        ok = ok && now.WriteString("openfiles", "projectfile", storable_or_empty(s.project_file), error) &&
             now.WriteString("openfiles", "currentfile", storable_or_empty(s.current_file), error);
        ok = ok && write_folder("default", "includes", StoredInstallPathList(s.includes, base)) &&
             write_folder("default", "dir", StoredInstallPath(s.default_dir, base));
        ok = ok && now.WriteInteger("compiler", "index", s.compiler_index, error);
      },
      error);
  return written && ok;
}

}  // namespace jx::ide
