// How the IDE decides what kind of page a file opens in: by the open dialog's filter, by the
// file's extension, or by looking at its first bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace jx::ide {

// The open dialog's filter: pairs of description and ';'-separated patterns, all joined by '|'.
inline constexpr std::string_view kOpenDialogFilter =
    "Source Code|*.c;*.h|Output files|*.lst;*.hex;*.sym;*.tre|Text files|*.txt|Debug files|*.cod|"
    "COFF Debug files|*.cof;*.out;*.o|Project files|*.pjt|All files|*.*";
// The filter of the dialogs that name a new source file.
inline constexpr std::string_view kNewFileFilter = "Source files|*.c;*.h";

// Kinds of the open dialog (its 1-based filter index); 0 means "decide by content".
enum FileKind : int {
  kKindByContent = 0,
  kKindSource = 1,
  kKindOutput = 2,
  kKindText = 3,
  kKindCod = 4,
  kKindCoff = 5,
  kKindProject = 6,
  kKindAllFiles = 7,
};

// The text after the last '.' of FILE's last path component, upper-cased, without the '.';
// empty when there is none.
std::string GetFileExtUpper(std::string_view file);

// The 1-based index of the first pattern list of FILTER holding the pattern "*.<extension>"
// (whole patterns compared without letter case); 0 when none does or FILE has no extension.
int FilterIndexForFile(std::string_view file, std::string_view filter);

// What a file of unknown kind holds, judged from its first bytes.
enum class ContentKind { kCompare, kHex, kText };
// HEAD: the file's first bytes (at least its first 1024 when it has them); IS_COMPARE_EXT: the
// file's extension is "$$$".
ContentKind ClassifyContent(std::string_view head, bool is_compare_ext);
// How much of a file ClassifyContent needs.
inline constexpr size_t kContentHeadBytes = 1024;
// The first MAX bytes of a regular file (all of a shorter one); nothing when FILE is no regular
// file or cannot be read. A pipe or device put in its place neither blocks nor reads forever.
std::optional<std::string> ReadRegularFileHead(const std::string& file, size_t max);

// Whether FILE is a regular file (or a link to one), without throwing: a name the system cannot
// look up (too long, a loop of links, a folder that may not be read) counts as none, and WHY,
// when given, gets the reason; WHY stays empty when FILE simply is not there.
bool IsRegularFile(const std::string& file, std::string* why = nullptr);
// Whether anything stands at FILE, without throwing (a name that cannot be looked up: no).
bool PathExists(const std::string& file);
// Whether FILE is marked read-only: an existing file this user may not write, or one that no
// one may write by its mode (root could, but the mark is the file's, not the user's). Opening
// such a file warns, and the editor does not save over it.
bool FileMarkedReadOnly(const std::string& file);
inline constexpr std::string_view kReadOnlyMark = "File is marked READ ONLY";
// The process's working folder; empty when it cannot be told (removed under the program).
std::string WorkingFolder();
// The folder for temporary files (TMPDIR); /tmp when that names no folder.
std::string TempFolder();

// What opening by extension does.
enum class ExtensionAction {
  kSource,        // C and H files: a source page (with the include-folder search when asked)
  kListView,      // LST
  kReadOnlyView,  // HEX, SYM
  kCallTreeView,  // TRE
  kComparePage,   // $$$
  kCodView,       // COD
  kCoffView,      // COF, O
  kProject,       // PJT
  kByContent,     // anything else
};
ExtensionAction ActionForExtension(std::string_view ext_upper);

// The backup an editor page keeps of the file it saves over: the file's name with ".bak"
// added, so that the backups of "prog.c" and "prog.h" never replace each other. Where that
// passes the longest name its folder takes, the name is shortened to its start and a mark of the
// whole name before ".bak" (NameWithEnding), so a file of any name keeps its backup.
std::string BackupFileName(std::string_view file);

// The "&%d: %s" caption of recent-list menu item INDEX (from 0).
std::string RecentCaption(int index, std::string_view path);

}  // namespace jx::ide
