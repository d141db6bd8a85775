// Reading a file whose name comes from outside (a user, a source, a settings or project file),
// the one way the suite does it:
//  - the name is opened without waiting (a FIFO with no writer, or one whose writer stalls,
//    never holds the reader), and what it reaches is checked on the open descriptor before
//    anything is read: a FIFO, a device (such as /dev/zero, which would fill memory), a socket
//    or a folder is refused, naming what it is; a device is never opened at all;
//  - at most the bound of the file's format is read: a file that holds more is refused, naming
//    the bound, and a file that grows while it is read stops at the bound the same way;
//  - nothing here waits on anything but the disk, so a signal is always handled at once.
// A reason says why a file was not read without naming it ("Permission denied", "it is not a
// regular file but a FIFO", "it holds more than 8 MiB, the most a settings file holds"); the
// caller names the file in its message.
//
// The bounds of every format are in the one table below.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace jx {

// The most a file of one format holds, and that format's name in a refusal.
struct FileBound {
  uint64_t bytes;
  std::string_view kind;  // "a settings file"
};

// Every format's bound.
namespace bounds {
inline constexpr uint64_t kMiB = 1024 * 1024;
// A C source or header (the compiler reads it whole into memory; a 20 MB file compiles in
// seconds), and any text file the IDE opens in a page.
inline constexpr FileBound kSource{64 * kMiB, "a source file"};
// Settings, project, option and list files (ini files, .pjt, tavc.ini, @file, defines, choices).
inline constexpr FileBound kSettings{8 * kMiB, "a settings file"};
// A data file of the installation (fuses.txt, drivers.dat, sfr.txt, the help text), which a
// user may change.
inline constexpr FileBound kSuiteData{8 * kMiB, "a data file of the suite"};
// An Intel HEX file: program memory of at most 2 MB, one data byte per record at worst, with
// its comments.
inline constexpr FileBound kHex{64 * kMiB, "a HEX file"};
// A .cod file: 512-byte blocks numbered in 16 bits.
inline constexpr FileBound kCod{32 * kMiB, "a .cod file"};
// A COFF object or debug file.
inline constexpr FileBound kCoff{64 * kMiB, "a COFF file"};
// The compiler's text outputs read back: the error, symbol, statistics and call-tree files.
inline constexpr FileBound kCompilerReport{16 * kMiB, "a compiler report file"};
// What a tool the IDE runs wrote for it (its messages, its standard error).
inline constexpr FileBound kToolOutput{16 * kMiB, "a tool's output"};
// A list file (the compiler's listing).
inline constexpr FileBound kListing{256 * kMiB, "a list file"};
// The device database: at most 65536 blocks of 1024 bytes.
inline constexpr FileBound kDeviceDatabase{64 * kMiB, "a device database"};
// A device description text (devdb import and build).
inline constexpr FileBound kDeviceText{16 * kMiB, "a device text file"};
// A file of burn-time ID values a HEX file's BURNTIME directive names.
inline constexpr FileBound kBurnValues{16 * kMiB, "a file of ID values"};
// A firmware archive or file of a debugger unit.
inline constexpr FileBound kFirmware{16 * kMiB, "a firmware file"};
// A picture shown beside a program's text.
inline constexpr FileBound kPicture{16 * kMiB, "a picture"};
// A file the IDE shows as hexadecimal bytes (a page of about five characters per byte).
inline constexpr FileBound kHexView{16 * kMiB, "a file shown as bytes"};
// Each of the two files File Compare compares line by line.
inline constexpr FileBound kCompared{32 * kMiB, "a compared file"};
// A file Find in Files searches.
inline constexpr FileBound kSearched{256 * kMiB, "a searched file"};
}  // namespace bounds

// An open file checked to be a regular file of at most BOUND bytes (when it was opened); the
// descriptor is closed with the object. A reader by blocks (the device database) reads no
// further than Size().
class ReadingFile {
 public:
  ReadingFile() = default;
  ~ReadingFile();
  ReadingFile(const ReadingFile&) = delete;
  ReadingFile& operator=(const ReadingFile&) = delete;
  ReadingFile(ReadingFile&& other) noexcept;
  ReadingFile& operator=(ReadingFile&& other) noexcept;

  // Opens PATH for reading as the rules above say. False (WHY says why) when it cannot.
  bool Open(const std::filesystem::path& path, const FileBound& bound, std::string* why = nullptr);
  // Reads the rest of the file, at most the bound. False (WHY says why) on a read error or
  // when the file holds more than the bound.
  bool ReadAll(std::string& out, std::string* why = nullptr);
  // Reads at most MOST bytes from where the file stands (a head: the rest is not wanted). False
  // (WHY says why) on a read error.
  bool ReadAtMost(size_t most, std::string& out, std::string* why = nullptr);

  // The system's error number of the last failure, for a caller that passes a number on:
  // EISDIR for a folder, EINVAL for another file that is not a regular file, EFBIG for a file
  // past the bound.
  int Error() const { return error_; }
  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  // The size when the file was opened.
  uint64_t Size() const { return size_; }
  // Hands the descriptor over to the caller, who closes it.
  int Release();

 private:
  void Close();
  bool Fail(int error, std::string reason, std::string* why);
  int fd_ = -1;
  int error_ = 0;
  uint64_t size_ = 0;
  FileBound bound_{0, {}};
};

// Reads PATH whole as ReadingFile does. Nothing (WHY says why) when it cannot.
std::optional<std::string> ReadNamedFile(const std::filesystem::path& path, const FileBound& bound,
                                         std::string* why = nullptr);

// Reads at most the first MOST bytes of PATH, a regular file of any size, opened as ReadingFile
// opens it: for a reader that looks at a file's head only. Nothing (WHY says why) when it
// cannot.
std::optional<std::string> ReadNamedFileHead(const std::filesystem::path& path, size_t most,
                                             std::string* why = nullptr);

// Reads at most the last MOST bytes of PATH (as they stood when it was opened), a regular file
// of any size, opened as ReadingFile opens it: for a reader that wants a log's end only.
std::optional<std::string> ReadNamedFileTail(const std::filesystem::path& path, size_t most,
                                             std::string* why = nullptr);

// The refusal of a file past BOUND: "it holds more than 8 MiB, the most a settings file holds".
std::string PastBound(const FileBound& bound);

}  // namespace jx
