// Path and file helpers shared by every deliverable.
//
// File names from users, sources and settings may use '/' or '\'; they are kept with '/'.
// Nothing here changes the process's working directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jx {

namespace fs = std::filesystem;

// Replaces every '\' by '/'.
std::string ToSlash(std::string_view name);

// A file name a user gave (a command line, a file dialog, a typed name), as this system reads it:
// '\' is a character of a name here, and a separator only in names written for another system.
// The name stays as given when something of that name exists, or when it is new and only its
// own folder exists; otherwise every '\' is a folder separator (ToSlash). A relative name is
// looked up in FOLDER (the working folder when FOLDER is empty).
std::string NameAsGiven(std::string_view name, const fs::path& folder = {});

// A file name read from a file that another system may have written (a project's file list): as
// given where something of that name exists, else every '\' is a folder separator (ToSlash). A
// relative name is looked up in FOLDER (the working folder when FOLDER is empty).
std::string StoredName(std::string_view name, const fs::path& folder = {});

// Makes sure a folder text ends with '/' (an empty text stays empty).
std::string WithTrailingSlash(std::string_view folder);

// Resolves NAME (either separator) against FOLDER unless it is absolute.
fs::path ResolveAgainst(const fs::path& folder, std::string_view name);

// Finds NAME inside FOLDER: the exact name when it exists, else the first entry whose name
// equals NAME ignoring ASCII letter case. Nothing when neither exists.
std::optional<fs::path> FindCaseInsensitive(const fs::path& folder, std::string_view name);

// ASCII case-insensitive comparison and upper/lower casing (bytes, not UTF-8).
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string ToUpperAscii(std::string_view text);
std::string ToLowerAscii(std::string_view text);

// Reads a whole file as bytes, for the tests and the build's own tools, which read files the
// build or the test made: a file a user names is read through ReadNamedFile
// (jx_reading_file.h), with its format's bound, and scripts/check-readers.py keeps this out of
// the deliverables. A FIFO, a device or a folder gives nothing, at once. Nothing when it cannot
// be opened or read.
std::optional<std::string> ReadFileBytes(const fs::path& path);

// Replaces PATH's contents with DATA through a unique temporary file beside it and a rename, so
// a failure leaves the old file whole (a link is followed, a device or FIFO written in place:
// jx_replacing_file.h). Returns false (and ERROR gets the reason) when the write failed; the
// old file is then unchanged.
bool WriteFileAtomic(const fs::path& path, std::string_view data, std::string* error = nullptr);

// Like WriteFileAtomic, and the file PATH held before is kept as BACKUP: once the new text is
// written whole, the old file replaces BACKUP, then the new text replaces PATH. A failure at any
// step leaves PATH and BACKUP whole (BACKUP may then already hold the old file).
bool WriteFileWithBackup(const fs::path& path, std::string_view data, const fs::path& backup,
                         std::string* error = nullptr);

// Adds DATA at the end of PATH (a log), which is created when missing. Links are followed or
// refused as a replace does (jx_replacing_file.h), a device or FIFO is written in place (a FIFO
// nobody reads is an error at once), a folder is refused. The write is checked and flushed to
// the disk; when it fails, what it added is taken back, so the file keeps what it held.
// Returns false (ERROR says so, naming the file; REASON gets the reason alone) when DATA was
// not added.
bool AppendToFile(const fs::path& path, std::string_view data, std::string* error = nullptr,
                  std::string* reason = nullptr);

// The longest name of a folder's entry on the usual file systems (NAME_MAX).
inline constexpr size_t kUsualLongestName = 255;

// NAME when it is at most ROOM bytes long; else its first bytes (a character of UTF-8 is not cut
// in two) followed by "~" and eight hexadecimal digits of a hash of the whole of NAME, at most
// ROOM bytes in all: two long names that share their start get different names, and a name the
// same one every time.
std::string NameThatFits(std::string_view name, size_t room);

// NAME followed by ENDING, as a name in FOLDER: where the whole passes the longest name FOLDER's
// file system takes, NAME is shortened as NameThatFits does and ENDING kept ("...~1f2e3d4c.bak").
std::string NameWithEnding(std::string_view name, std::string_view ending, const fs::path& folder);

// Modification time of a file in nanoseconds; nothing when it does not exist.
std::optional<int64_t> FileAgeNs(const fs::path& path);

// What tells the file PATH names now from an earlier one (device, inode, size, modification
// and change times; links followed): two stamps differ when the file was written or replaced
// in between. "none" when it does not exist.
std::string FileStamp(const fs::path& path);

// True when PATH exists and is a folder.
bool IsFolder(const fs::path& path);

// Splits a text into lines, accepting LF, CR LF and CR; the line ends are removed.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace jx
