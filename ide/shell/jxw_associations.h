// The suite's file extensions associated with the IDE for the current user, the freedesktop way:
// a desktop entry "jxw.desktop" in the user's applications folder, the suite's own MIME types in
// a package of the user's MIME folder, and the user's default applications in mimeapps.list.
// Nothing outside the user's own folders is touched, and only the IDE's own entries are ever
// written or removed: another program's default stays unless the user makes the IDE the
// default for that type.
#pragma once

#include <string>
#include <vector>

namespace jx::ide {

struct FileType {
  const char* extension;    // upper case, without '.'
  const char* description;  // "C Source File"
  int icon;                 // the image: 1 for projects, 0 for the others
  const char* mime_type;    // the type files of the extension have
  bool own_type;            // the suite defines the type (the system does not know it)
};

// The file types of the File Formats dialog's System page, in order.
const std::vector<FileType>& AssociationFileTypes();
// ".PJT (Project)"
std::string AssociationItemText(const FileType& type);

// Where the user's associations live.
struct XdgPlaces {
  std::string config_home;  // $XDG_CONFIG_HOME (default ~/.config): mimeapps.list
  std::string data_home;    // $XDG_DATA_HOME (default ~/.local/share): applications/, mime/
  std::string program;      // the IDE's program file
};
XdgPlaces XdgPlacesFromEnvironment(const std::string& program);

inline constexpr const char* kDesktopEntryName = "jxw.desktop";

// Whether the user's default application for the type of EXTENSION is the IDE.
bool IsAssociated(const XdgPlaces& places, const std::string& extension);
// Makes the IDE the user's default application for the type of TYPE (defining the type first
// when it is the suite's own). False when a file could not be written (ERROR says why).
bool RegisterFileType(const XdgPlaces& places, const FileType& type, std::string* error = nullptr);
// Takes the IDE away as the default for the type of EXTENSION; another program's entry stays.
bool UnregisterFileType(const XdgPlaces& places, const std::string& extension, std::string* error = nullptr);
// Tells the desktop that associations changed: rebuilds the user's MIME database and the
// applications' cache when the tools for it are installed.
void NotifyAssociationsChanged(const XdgPlaces& places);

// The desktop entry's Exec key for PROGRAM (quoted as desktop entries quote arguments).
std::string DesktopExecLine(const std::string& program);

}  // namespace jx::ide
