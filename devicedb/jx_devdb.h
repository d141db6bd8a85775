// The device database devices.dat: a file of 1024-byte blocks holding the fuse-name table
// (blocks tagged "@3", "@A" and optionally "@B") followed by records of one or two blocks.
//
// Every deliverable reads its device knowledge through DeviceDb; only the device editor and the
// devdb tool write. Every call opens the file, works and closes it again, so other programs may
// read between calls. Writers hold an advisory lock while they write, and a rewrite that has to
// move blocks builds a new file and renames it over the old one, so readers always see a whole
// file.
//
// CMake target: jx_devicedb.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devicedb/jx_devrec.h"

namespace jx {

// Read, write and format errors of an open database (missing files are not errors for the
// readers). ErrorCode() is the system error number, 0 for a format error.
class DeviceDbError : public std::runtime_error {
 public:
  DeviceDbError(const std::string& message, int error_code = 0)
      : std::runtime_error(message), error_code_(error_code) {}
  int ErrorCode() const { return error_code_; }

 private:
  int error_code_;
};

// An open database file read block by block. The file must be a whole number of blocks and at
// most 65536 blocks long; anything else is refused with DeviceDbError on open.
class DeviceBlockFile {
 public:
  enum class Mode { kRead, kWrite, kLock };
  // Opens PATH. kRead: returns nullptr when the file does not exist or cannot be read (a FIFO, a
  // device, a folder, no permission: jx_reading_file.h), and WHY (when given) says why.
  // kWrite: takes an exclusive advisory lock (waiting for other writers) and throws
  // DeviceDbError when the file cannot be opened. kLock: as kWrite, but the file is opened for
  // reading only: the lock a change of the database holds while it writes a copy
  // (jx_devdb_change.h); the database itself is never written.
  // SHOWN, when given, is the name its messages give the file (PATH otherwise).
  static std::unique_ptr<DeviceBlockFile> Open(const std::string& path, Mode mode, const std::string& shown = {},
                                               std::string* why = nullptr);
  ~DeviceBlockFile();
  DeviceBlockFile(const DeviceBlockFile&) = delete;
  DeviceBlockFile& operator=(const DeviceBlockFile&) = delete;

  int BlockCount() const { return block_count_; }
  int Position() const { return position_; }
  void Seek(int block) { position_ = block; }
  bool AtEnd() const { return position_ >= block_count_; }
  // Reads block N into OUT (1024 bytes); false when N is past the end.
  bool ReadBlock(int n, uint8_t* out) const;
  // Writes block N (at most one past the end); throws DeviceDbError on failure.
  void WriteBlock(int n, const uint8_t* data);
  const std::string& Path() const { return path_; }

 private:
  DeviceBlockFile(std::string path, std::string shown, int fd, int blocks);
  std::string path_;
  std::string shown_;  // the name in messages
  int fd_ = -1;
  int block_count_ = 0;
  int position_ = 0;
};

// Reads one record at the file position: its first block, and the next one when byte 1023 is
// non-zero and the file has more blocks (else the second half is zero); "@CONT" is put at byte
// 1536. Advances the position past the blocks read. False at the end of the file.
bool ReadDeviceRecord(DeviceBlockFile& file, DeviceRecordBytes& rec);

// Reads the fuse-name table into TEXT (every entry followed by one zero byte, without the empty
// end entry); TEXT is left unchanged when block 0 is not "@3". Positions the file on the first
// record (block 2, or 3 when block 2 is tagged "@B"); a missing block counts as untagged.
void ReadNameTable(DeviceBlockFile& file, std::string& text);

// Block number of the first record: 3 when block 2 is tagged "@B", else 2.
int FirstRecordBlock(const DeviceBlockFile& file);

// Entry INDEX (1-based) of a name-table text; empty for 0 or past the last entry.
std::string NameTableEntry(std::string_view text, int index);

// Name-table capacity in text bytes: 2044, or 3066 with the "@B" block.
inline constexpr int kNameTableCapacity2 = 2044;
inline constexpr int kNameTableCapacity3 = 3066;
// Name indexes are 9 bits wide in device records.
inline constexpr int kMaxNameIndex = 511;

// Callbacks return true to go on, false to stop.
using DeviceCallback = std::function<bool(const TDeviceRecord&)>;
using IcdStyleCallback = std::function<bool(const TIcdStyleRecord&)>;

class DeviceDb {
 public:
  DeviceDb() = default;
  explicit DeviceDb(std::string path) : file_name_(std::move(path)) {}

  // SHOWN, when given, is the name the messages give the database while PATH is written: the
  // database a private copy at PATH is made of (DeviceDbChange), whose own name is meaningless.
  void SetDeviceFileName(std::string path, std::string shown = {}) {
    file_name_ = std::move(path);
    shown_name_ = std::move(shown);
  }
  const std::string& GetDeviceFileName() const { return file_name_; }
  const std::string& ShownName() const { return shown_name_.empty() ? file_name_ : shown_name_; }

  // Looks a record up by exact name, or by block number with "@#n" (up to five digits). By
  // number: true when the block reads as a device or a style record ("@EOF" is stored as the
  // name past the end; a non-numeric "@#" gives false). False when the file is missing.
  bool FindDevice(std::string_view name, TDeviceRecord& rec);
  // Looks up the style record of number 1-52 by the first five characters of its name.
  bool FindIcdStyle(int style, TIcdStyleRecord& rec);
  // Calls CALLBACK for each device record whose family is in FAMILIES (bit n = family n), in
  // file order. Returns the last callback result (true when never called or no file).
  bool ForEachDevice(const DeviceCallback& callback, uint8_t families);
  // Calls CALLBACK for each record whose name starts with "@ICD".
  bool ForEachIcdStyle(const IcdStyleCallback& callback);
  // Plain callback forms: (record, user value).
  bool ForEachDevice(bool (*callback)(const TDeviceRecord&, void*), uint8_t families, void* user);
  bool ForEachIcdStyle(bool (*callback)(const TIcdStyleRecord&, void*), void* user);

  // Why the database could not be read at the last lookup (FindDevice, FindIcdStyle,
  // ForEachDevice, ForEachIcdStyle): "No such file or directory", "Permission denied", "it is
  // not a regular file but a FIFO", and for a FindDevice that found nothing in a file that is
  // no database "it is empty"; empty when it was read.
  const std::string& ReadFailure() const { return read_failure_; }

  // The name table as last read by FindDevice or ForEachDevice.
  const std::string& NameTableText() const { return name_table_; }
  void GetNameTableEntry(int index, std::string& name) const;
  std::string GetNameTableEntry(int index) const;
  // Index of an entry equal to NAME (upper-cased), 0 when absent.
  int FindNameTableEntry(std::string_view name) const;

  // Writers (device editor and devdb only).
  // Returns the index of NAME (upper-cased), appending it to the table and the file when new.
  // An empty name gives 0 and changes nothing. A name that does not fit (capacity, or an index
  // above 511) throws DeviceDbError and changes nothing. The table is re-read from the file
  // under the writer lock first.
  int AddNameTableEntry(std::string_view name);
  // True when all of NAMES could be added now (names already present need no room).
  bool NameTableHasRoomFor(const std::vector<std::string>& names) const;
  // Stores a new record: a one-block record reuses the first "@UNUSED" record, anything else is
  // appended. Sets CurrentRecordPos.
  void WriteNewDeviceRecord(const DeviceRecordBytes& rec);
  // Writes REC over the record last found. Refuses (DeviceDbError) when that block no longer
  // holds the record that was found (another writer changed the file) or is a name-table block.
  // A record that grows from one block to two moves every later block up by one, through a new
  // file renamed over the old one.
  void RewriteDeviceRecord(const DeviceRecordBytes& rec);

  uint16_t CurrentRecordPos() const { return current_pos_; }

  // Creates an empty database: the "@3" and "@A" name-table blocks, and "@B" when
  // THREE_NAME_BLOCKS. Replaces an existing file (through a temporary file and a rename).
  static void CreateDatabase(const std::string& path, bool three_name_blocks);

 private:
  // Finds the first record from block START that MATCH accepts; MATCH sees a record's first
  // block only (its name is there), and just the match has its continuation read.
  bool ScanRecords(DeviceBlockFile& file, int start,
                   const std::function<bool(int pos, const DeviceRecordBytes&)>& match,
                   DeviceRecordBytes& rec);

  std::unique_ptr<DeviceBlockFile> OpenFile(DeviceBlockFile::Mode mode) const {
    return DeviceBlockFile::Open(file_name_, mode, shown_name_);
  }
  // Opens the database for a lookup, noting why it cannot be read.
  std::unique_ptr<DeviceBlockFile> OpenForReading();

  std::string file_name_;
  std::string shown_name_;
  std::string read_failure_;
  std::string name_table_;
  uint16_t current_pos_ = 0;
  std::string current_name_;  // name of the record at current_pos_ when it was found or written
  bool current_valid_ = false;
};

// Process-wide facade over one DeviceDb, for programs that keep a single database.
DeviceDb& ProcessDeviceDb();
void SetDeviceFileName(std::string path);
std::string GetDeviceFileName();
bool FindDevice(std::string_view name, TDeviceRecord& rec);
bool FindIcdStyle(int style, TIcdStyleRecord& rec);
bool ForEachDevice(const DeviceCallback& callback, uint8_t families);
bool ForEachIcdStyle(const IcdStyleCallback& callback);
void GetNameTableEntry(int index, std::string& name);

}  // namespace jx
