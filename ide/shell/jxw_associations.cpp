/*
 * Keeps three per-user files in step: the desktop entry, the MIME package and mimeapps.list. The
 * entry's MimeType list serves as the record of registered types; registering and unregistering
 * read it, change it and regenerate the entry from the result, and the package is built from the
 * same list. Registering writes the default application last, and unregistering takes it away
 * first. No state is held between calls, since the files are read again each time. Neither
 * operation refreshes the desktop's caches; that is the separate call NotifyAssociationsChanged.
 */
#include "ide/shell/jxw_associations.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/process/jx_process.h"
#include "ide/shell/jxw_tools.h"

namespace jx::ide {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaults = "Default Applications";

std::string MimeAppsFile(const XdgPlaces& p) { return WithTrailingSlash(p.config_home) + "mimeapps.list"; }
std::string DesktopFile(const XdgPlaces& p) { return WithTrailingSlash(p.data_home) + "applications/" + kDesktopEntryName; }
std::string PackageFile(const XdgPlaces& p) { return WithTrailingSlash(p.data_home) + "mime/packages/jxw.xml"; }

// Ignores letter case, so "pjt" finds "PJT". The pointer leads into the static list of
// AssociationFileTypes and stays valid; null means the extension is not one of the suite's.
const FileType* FindType(const std::string& extension) {
  for (const FileType& t : AssociationFileTypes())
    if (EqualsNoCase(t.extension, extension)) return &t;
  return nullptr;
}

// Skips empty items, so the closing ';' that JoinList writes adds nothing: "a;;b;" gives "a" and
// "b". Blanks are not trimmed.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start < text.size()) {
    size_t semi = text.find(';', start);
    std::string item = text.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    if (!item.empty()) items.push_back(item);
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return items;
}

// Ends each item with ';', the last one too, as freedesktop lists are written. An empty list gives
// "".
std::string JoinList(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& i : items) text += i + ";";
  return text;
}

// The types the IDE's desktop entry declares.
std::vector<std::string> DeclaredTypes(const XdgPlaces& p) {
  return SplitList(IniFile(DesktopFile(p)).ReadString("Desktop Entry", "MimeType", ""));
}

bool MakeFolderOf(const std::string& file, std::string* error) {
  std::error_code ec;
  // A folder that already exists is not an error, so this can run before every write.
  fs::create_directories(fs::path(file).parent_path(), ec);
  if (ec && error) *error = "cannot create " + fs::path(file).parent_path().string() + ": " + ec.message();
  return !ec;
}

bool RemoveFile(const std::string& file, std::string* error) {
  std::error_code ec;
  // Removing a file that does not exist sets no error code, so repeating an unregistration still
  // succeeds.
  fs::remove(file, ec);
  if (ec && error) *error = "cannot remove " + file + ": " + ec.message();
  return !ec;
}

// Writes the desktop entry declaring TYPES (removed when there is none).
bool WriteDesktopEntry(const XdgPlaces& p, const std::vector<std::string>& types, std::string* error) {
  // The file is rewritten whole from the template below. Only the MimeType list is carried over,
  // through TYPES, so any other key added to the file by hand is lost.
  const std::string file = DesktopFile(p);
  if (types.empty()) return RemoveFile(file, error);
  // The entry is a key=value file: a line break in the program's path would add lines to it.
  if (!IniFile::IsStorable(p.program)) {
    if (error) *error = "the program's path holds a line break or another control character: " + file + " is not written";
    return false;
  }
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=JXW\n"
      "GenericName=C Compiler IDE\n"
      "Comment=Edit, compile and debug C programs for PIC microcontrollers\n"
      "Exec=" + DesktopExecLine(p.program) + "\n"
      "Terminal=false\n"
      "Categories=Development;IDE;\n"
      "MimeType=" + JoinList(types) + "\n";
  return MakeFolderOf(file, error) && WriteFileAtomic(file, text, error);
}

// Writes the package defining the suite's own types among TYPES (removed when there is none).
bool WritePackage(const XdgPlaces& p, const std::vector<std::string>& types, std::string* error) {
  std::string body;
  for (const FileType& t : AssociationFileTypes()) {
    // Types the system already knows, such as text/x-csrc, are never defined here. With only C and
    // H registered the body stays empty and the package is removed.
    if (!t.own_type || std::find(types.begin(), types.end(), t.mime_type) == types.end()) continue;
    // The texts enter the XML unescaped, which works because they come from the constant table;
    // entries there must not contain '<', '&' or quotes. "PJT" gives the pattern "*.pjt".
    body += std::string("  <mime-type type=\"") + t.mime_type + "\">\n    <comment>TAV Jxw " + t.description +
            "</comment>\n    <glob pattern=\"*." + ToLowerAscii(t.extension) + "\"/>\n  </mime-type>\n";
  }
  const std::string file = PackageFile(p);
  if (body.empty()) return RemoveFile(file, error);
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n" +
      body + "</mime-info>\n";
  return MakeFolderOf(file, error) && WriteFileAtomic(file, text, error);
}

}  // namespace

// Built once and shared. The MIME type is the key under which associations are stored, so changing
// one here leaves a user's existing entries under the old name, where they are no longer found.
const std::vector<FileType>& AssociationFileTypes() {
  static const std::vector<FileType> types = {
      {"PJT", "Project", 1, "application/x-jxw-project", true},
      {"C", "C Source File", 0, "text/x-csrc", false},
      {"H", "Header File", 0, "text/x-chdr", false},
      {"LST", "List", 0, "text/x-jxw-list", true},
      {"SYM", "Symbols", 0, "text/x-jxw-symbols", true},
      {"TRE", "Call Tree", 0, "text/x-jxw-calltree", true},
      {"COF", "COFF", 0, "application/x-jxw-coff", true},
      {"COD", "Code", 0, "application/x-jxw-cod", true},
      {"HEX", "Target Hex", 0, "text/x-jxw-hex", true},
  };
  return types;
}

std::string AssociationItemText(const FileType& type) {
  return std::string(".") + type.extension + " (" + type.description + ")";
}

XdgPlaces XdgPlacesFromEnvironment(const std::string& program) {
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as unset, so the defaults under HOME apply to it
    // too.
    return v && *v ? std::string(v) : std::string();
  };
  const std::string home = env("HOME");
  XdgPlaces p;
  p.config_home = env("XDG_CONFIG_HOME");
  if (p.config_home.empty()) p.config_home = home + "/.config";
  p.data_home = env("XDG_DATA_HOME");
  if (p.data_home.empty()) p.data_home = home + "/.local/share";
  p.program = program;
  return p;
}

// For example, /opt/a b/50%$x becomes "/opt/a b/50%%\$x" %f, with the quotes as part of the
// result.
std::string DesktopExecLine(const std::string& program) {
  // Desktop entries quote an argument with reserved characters in double quotes, with '"',
  // '`', '$' and '\' escaped by a backslash; a '%' is written twice.
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  // The %f, which the desktop replaces with the file to open, stands outside the quotes because
  // field codes are not allowed inside a quoted argument.
  return quoted + "\" %f";
}

bool IsAssociated(const XdgPlaces& places, const std::string& extension) {
  const FileType* type = FindType(extension);
  if (!type) return false;
  std::vector<std::string> apps = SplitList(IniFile(MimeAppsFile(places)).ReadString(kDefaults, type->mime_type, ""));
  // Only the first application is the default: "other.desktop;jxw.desktop;" counts as not
  // associated.
  return !apps.empty() && apps.front() == kDesktopEntryName;
}

// The entry and the type are written before the default that refers to them, so a failure on the
// way does not leave a new default naming an entry that could not be written. Steps already done
// are not undone.
bool RegisterFileType(const XdgPlaces& places, const FileType& type, std::string* error) {
  std::vector<std::string> types = DeclaredTypes(places);
  if (std::find(types.begin(), types.end(), type.mime_type) == types.end()) types.push_back(type.mime_type);
  if (!WriteDesktopEntry(places, types, error)) return false;
  if (type.own_type && !WritePackage(places, types, error)) return false;
  const std::string apps_file = MimeAppsFile(places);
  if (!MakeFolderOf(apps_file, error)) return false;
  IniFile apps(apps_file);
  std::vector<std::string> apps_list = SplitList(apps.ReadString(kDefaults, type.mime_type, ""));
  // Removing the name before inserting it in front avoids duplicates and keeps the others in
  // order: "other.desktop;jxw.desktop;" becomes "jxw.desktop;other.desktop;".
  apps_list.erase(std::remove(apps_list.begin(), apps_list.end(), kDesktopEntryName), apps_list.end());
  apps_list.insert(apps_list.begin(), kDesktopEntryName);
  return apps.WriteString(kDefaults, type.mime_type, JoinList(apps_list), error);
}

bool UnregisterFileType(const XdgPlaces& places, const std::string& extension, std::string* error) {
  const FileType* type = FindType(extension);
  // An extension outside the list has nothing to undo, which counts as success.
  if (!type) return true;
  IniFile apps(MimeAppsFile(places));
  if (apps.ValueExists(kDefaults, type->mime_type)) {
    std::vector<std::string> apps_list = SplitList(apps.ReadString(kDefaults, type->mime_type, ""));
    auto ours = std::remove(apps_list.begin(), apps_list.end(), kDesktopEntryName);
    // When the IDE is not in the list, mimeapps.list is not written at all.
    if (ours != apps_list.end()) {
      apps_list.erase(ours, apps_list.end());
      // If the IDE was the only application, the key goes too, rather than staying with an empty
      // value.
      bool ok = apps_list.empty() ? apps.DeleteKey(kDefaults, type->mime_type, error)
                                  : apps.WriteString(kDefaults, type->mime_type, JoinList(apps_list), error);
      if (!ok) return false;
    }
  }
  std::vector<std::string> types = DeclaredTypes(places);
  types.erase(std::remove(types.begin(), types.end(), type->mime_type), types.end());
  // Once the last type is gone, both calls remove their files instead of writing them.
  return WriteDesktopEntry(places, types, error) && WritePackage(places, types, error);
}

void NotifyAssociationsChanged(const XdgPlaces& places) {
  const std::pair<const char*, std::string> updates[] = {
      {"update-mime-database", WithTrailingSlash(places.data_home) + "mime"},
      {"update-desktop-database", WithTrailingSlash(places.data_home) + "applications"},
  };
  for (const auto& [tool, folder] : updates) {
    const std::string program = ResolveProgram(tool);
    // A result without '/' is taken as a tool that was not found. The folder may also be missing,
    // for instance the MIME folder when no type of the suite's own was ever registered.
    if (program.find('/') == std::string::npos || !IsFolder(folder)) continue;
    ProcessOptions options;
    options.stdout_file = "/dev/null";
    options.stderr_file = "&1";
    options.time_limit = std::chrono::seconds(30);
    // The outcome is ignored: the association files are already written, and a failed refresh does
    // not change them.
    RunProcess({program, folder}, options);
  }
}

}  // namespace jx::ide
