/*
 * Reads and changes a database file of 1024-byte blocks, where a fuse-name table is followed by
 * one- or two-block records. Each lookup or change opens the file through DeviceBlockFile::Open,
 * works by block number and closes it when the handle goes out of scope; opening for writing also
 * takes an exclusive lock held until then. A lookup remembers the position and name of the record
 * it found, and RewriteDeviceRecord depends on that memory, so a find or a new write has to come
 * first. The name table is cached whenever FindDevice, ForEachDevice or AddNameTableEntry reads
 * it, and index lookups use that copy.
 */
#include "devicedb/jx_devdb.h"

#include <algorithm>
#include <fcntl.h>
#include <utility>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"

namespace jx {

namespace {

// ERR is passed in rather than read from errno here, so a caller can save it before a cleanup call
// such as close changes errno.
std::string SystemMessage(const std::string& what, const std::string& path, int err) {
  return what + " " + path + ": " + std::strerror(err);
}

// Looks at the first two bytes only, so BLOCK must already have been filled by a successful
// ReadBlock.
bool HasTag(const uint8_t* block, char a, char b) { return block[0] == a && block[1] == b; }

// Each name-table block gives 1022 bytes of text after its two-byte tag: 2 x 1022 = 2044, or 3 x
// 1022 = 3066 with the third block.
int TextLimit(bool third_block) { return third_block ? kNameTableCapacity3 : kNameTableCapacity2; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// DeviceBlockFile

DeviceBlockFile::DeviceBlockFile(std::string path, std::string shown, int fd, int blocks)
    : path_(std::move(path)), shown_(std::move(shown)), fd_(fd), block_count_(blocks) {}

DeviceBlockFile::~DeviceBlockFile() {
  if (fd_ >= 0) ::close(fd_);  // also releases the writer lock
}

// The two ways of opening fail differently. For kRead a file that cannot be opened is an ordinary
// result, nullptr and WHY, while a damaged one throws; for the locking modes every failure throws,
// so their callers need no null check.
std::unique_ptr<DeviceBlockFile> DeviceBlockFile::Open(const std::string& path, Mode mode, const std::string& shown_as,
                                                       std::string* why) {
  const std::string& shown = shown_as.empty() ? path : shown_as;
  int fd = -1;
  struct stat st {};
  if (mode == Mode::kRead) {
    // As every file a user names is read: a FIFO, a device or a folder is refused without
    // waiting, and so is a file past the most blocks a database holds.
    ReadingFile file;
    std::string reason;
    if (!file.Open(path, bounds::kDeviceDatabase, &reason)) {
      // Too large a file counts as damage and not as a missing database, so it throws instead of
      // returning nullptr like the other open failures.
      if (file.Error() == EFBIG) throw DeviceDbError(shown + " is damaged: it has more than 65536 blocks");
      if (why) *why = reason;
      return nullptr;
    }
    // A file of 3000 bytes is refused (2 x 1024 = 2048, remainder 952). An empty file passes and
    // gives a block count of 0, which the lookups then have to deal with.
    if (file.Size() % kDeviceBlockSize != 0)
      throw DeviceDbError(shown + " is damaged: its size (" + std::to_string(file.Size()) +
                          " bytes) is not a whole number of 1024-byte blocks");
    const int blocks = static_cast<int>(file.Size() / kDeviceBlockSize);
    // Release hands the descriptor over to the new object, whose destructor closes it. The
    // constructor is private, so std::make_unique cannot be used here.
    return std::unique_ptr<DeviceBlockFile>(new DeviceBlockFile(path, shown, file.Release(), blocks));
  }
  // Repeats until the locked descriptor and the path refer to the same file. The lock belongs to
  // the opened file, not to its name, so after a rename over the path a lock on the old file would
  // no longer keep out writers that open the new one.
  for (;;) {
    // O_NONBLOCK: a FIFO in the database's place (no database) is not waited on; it is refused
    // below as no regular file.
    fd = ::open(path.c_str(), (mode == Mode::kWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw DeviceDbError(SystemMessage("Cannot open", shown, errno), errno);
    // flock blocks while another writer holds the lock; a signal can end the wait early with
    // EINTR, and then it is simply asked for again.
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        // close may change errno, so the cause is saved before the descriptor is released.
        const int err = errno;
        ::close(fd);
        throw DeviceDbError(SystemMessage("Cannot lock", shown, err), err);
      }
    }
    // Another writer may have replaced the file while this one waited for the lock.
    struct stat now {};
    // Device and inode together identify a file. If the path has vanished, stat fails, the loop
    // goes round again and the next open reports the error.
    if (::fstat(fd, &st) == 0 && ::stat(path.c_str(), &now) == 0 && st.st_ino == now.st_ino &&
        st.st_dev == now.st_dev)
      break;
    ::close(fd);
  }
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    throw DeviceDbError(SystemMessage("Cannot read", shown, err), err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw DeviceDbError("Cannot open " + shown + ": not a regular file", EISDIR);
  }
  // The size is checked after the lock is held, so another writer that honours the lock cannot
  // change it between this check and the block count stored below.
  if (st.st_size % kDeviceBlockSize != 0) {
    ::close(fd);
    throw DeviceDbError(shown + " is damaged: its size (" + std::to_string(st.st_size) +
                        " bytes) is not a whole number of 1024-byte blocks");
  }
  if (st.st_size / kDeviceBlockSize > kMaxDeviceBlocks) {
    ::close(fd);
    throw DeviceDbError(shown + " is damaged: it has more than 65536 blocks");
  }
  return std::unique_ptr<DeviceBlockFile>(
      new DeviceBlockFile(path, shown, fd, static_cast<int>(st.st_size / kDeviceBlockSize)));
}

// Reads at an explicit offset and leaves Position() alone, so callers can peek at any block in the
// middle of a sequential pass. False means only that N is out of range and that OUT was not
// touched; a failed read throws.
bool DeviceBlockFile::ReadBlock(int n, uint8_t* out) const {
  if (n < 0 || n >= block_count_) return false;
  size_t done = 0;
  while (done < kDeviceBlockSize) {
    // pread may return fewer bytes than asked for, so the rest is requested from where it stopped:
    // after 600 bytes the next call asks for 424 at offset n x 1024 + 600.
    const ssize_t got = ::pread(fd_, out + done, kDeviceBlockSize - done,
                                static_cast<off_t>(n) * kDeviceBlockSize + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw DeviceDbError(SystemMessage("Cannot read", shown_, errno), errno);
    // N was within the block count taken on open, so an end of file here means the file has been
    // cut since.
    if (got == 0) throw DeviceDbError(shown_ + " became shorter while it was read");
    done += static_cast<size_t>(got);
  }
  return true;
}

// Writing at N equal to the block count appends a block; a larger N is refused, so the file cannot
// get gaps. Two new blocks must therefore be written in ascending order.
void DeviceBlockFile::WriteBlock(int n, const uint8_t* data) {
  if (n < 0 || n > block_count_ || n >= kMaxDeviceBlocks)
    throw DeviceDbError(shown_ + ": block " + std::to_string(n) + " is out of range");
  size_t done = 0;
  while (done < kDeviceBlockSize) {
    const ssize_t put = ::pwrite(fd_, data + done, kDeviceBlockSize - done,
                                 static_cast<off_t>(n) * kDeviceBlockSize + done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) throw DeviceDbError(SystemMessage("Cannot write", shown_, errno), errno);
    done += static_cast<size_t>(put);
  }
  // The count grows only once the whole block has been written, so a failed append leaves it
  // unchanged.
  if (n == block_count_) ++block_count_;
}

// ---------------------------------------------------------------------------------------------
// File-level routines

bool ReadDeviceRecord(DeviceBlockFile& file, DeviceRecordBytes& rec) {
  const int pos = file.Position();
  if (!file.ReadBlock(pos, rec.bytes)) return false;
  int used = 1;
  // The flag alone is not enough: when it is set in the last block of the file, ReadBlock returns
  // false, the record counts as one block and its second half is zeroed. That also clears what an
  // earlier record left in REC.
  if (rec.bytes[devrec::kSecondBlockFlag] != 0 && file.ReadBlock(pos + 1, rec.bytes + 1024))
    used = 2;
  else
    std::memset(rec.bytes + 1024, 0, 1024);
  // Done for one-block records too, so the second half has the same form whichever branch was
  // taken.
  rec.MarkContinuation();
  file.Seek(pos + used);
  return true;
}

int FirstRecordBlock(const DeviceBlockFile& file) {
  uint8_t block[kDeviceBlockSize];
  // In a file of fewer than three blocks ReadBlock returns false, HasTag is not evaluated on the
  // unfilled buffer, and the answer is 2.
  return file.ReadBlock(2, block) && HasTag(block, '@', 'B') ? 3 : 2;
}

void ReadNameTable(DeviceBlockFile& file, std::string& text) {
  uint8_t blocks[3][kDeviceBlockSize];
  const bool third = file.ReadBlock(2, blocks[2]) && HasTag(blocks[2], '@', 'B');
  // The position is set before the tag test below, so the file stands on its first record even
  // when there is no name table to read.
  file.Seek(third ? 3 : 2);
  if (!file.ReadBlock(0, blocks[0]) || !HasTag(blocks[0], '@', '3')) return;
  // The text bytes of consecutive name-table blocks run on as one sequence.
  std::string area(reinterpret_cast<const char*>(blocks[0] + 2), kDeviceBlockSize - 2);
  if (file.ReadBlock(1, blocks[1]) && HasTag(blocks[1], '@', 'A')) {
    area.append(reinterpret_cast<const char*>(blocks[1] + 2), kDeviceBlockSize - 2);
    // The third block continues the text of the second, so it is used only when the second was
    // tagged and appended; otherwise entries would be joined that do not follow each other.
    if (third) area.append(reinterpret_cast<const char*>(blocks[2] + 2), kDeviceBlockSize - 2);
  }
  size_t end = area.size();
  // Two zero bytes in a row are the end of the last name and the empty entry after it. For
  // AB,0,CD,0,0 the pair starts at i = 5, so end = 6 and the text keeps the zero that closes CD. A
  // completely full table has no such pair and is taken whole.
  for (size_t i = 0; i + 1 < area.size(); ++i) {
    if (area[i] == 0 && area[i + 1] == 0) {
      end = i + 1;
      break;
    }
  }
  text.assign(area, 0, end);
  // A table whose first entry is already the empty end entry holds no names.
  if (!text.empty() && text[0] == 0) text.clear();
}

// Skips index - 1 zero bytes and returns what lies before the next one. For AB,0,CD,0 index 2
// skips one zero, starts at 3 and gives CD; index 3 starts at 6, the end of the text, and gives an
// empty string.
std::string NameTableEntry(std::string_view text, int index) {
  if (index <= 0) return {};
  size_t start = 0;
  for (int zeros = 0; zeros < index - 1; ++zeros) {
    const size_t z = text.find('\0', start);
    if (z == std::string_view::npos) return {};
    start = z + 1;
  }
  if (start >= text.size()) return {};
  const size_t z = text.find('\0', start);
  return std::string(text.substr(start, z == std::string_view::npos ? text.size() - start : z - start));
}

// ---------------------------------------------------------------------------------------------
// DeviceDb readers

// Only the first block of each record is read while searching (the name and the flag of a
// second block are there); the continuation is read for the record that matches.
bool DeviceDb::ScanRecords(DeviceBlockFile& file, int start,
                           const std::function<bool(int, const DeviceRecordBytes&)>& match,
                           DeviceRecordBytes& rec) {
  file.Seek(start);
  while (!file.AtEnd()) {
    const int pos = file.Position();
    current_pos_ = static_cast<uint16_t>(pos);
    // Cleared for each block examined, so a search that runs through the records without a match
    // leaves nothing that RewriteDeviceRecord would accept.
    current_valid_ = false;
    if (!file.ReadBlock(pos, rec.bytes)) break;
    // The next block belongs to this record only if it exists. The position moves past both
    // blocks, so a continuation is not offered to MATCH as a record of its own.
    const bool continued = rec.HasSecondBlock() && pos + 1 < file.BlockCount();
    file.Seek(pos + (continued ? 2 : 1));
    // REC is reused for every candidate, so the second half is cleared to keep out bytes from
    // outside this record.
    std::memset(rec.bytes + kDeviceBlockSize, 0, kDeviceBlockSize);
    rec.MarkContinuation();
    if (match(pos, rec)) {
      if (continued) {
        file.ReadBlock(pos + 1, rec.bytes + kDeviceBlockSize);
        // Reading the continuation has just overwritten the mark set before the match, so it is
        // set again.
        rec.MarkContinuation();
      }
      current_name_ = rec.Name();
      current_valid_ = true;
      return true;
    }
  }
  return false;
}

std::unique_ptr<DeviceBlockFile> DeviceDb::OpenForReading() {
  // Clearing first makes ReadFailure() describe the present lookup only, not an earlier one.
  read_failure_.clear();
  return DeviceBlockFile::Open(file_name_, DeviceBlockFile::Mode::kRead, shown_name_, &read_failure_);
}

bool DeviceDb::FindDevice(std::string_view name, TDeviceRecord& rec) {
  auto file = OpenForReading();
  if (!file) return false;
  // Besides refreshing the cached names, this leaves the file on its first record, which the
  // search by name takes as its start.
  ReadNameTable(*file, name_table_);
  if (name.size() >= 2 && name[0] == '@' && name[1] == '#') {
    // At most five characters are taken, so N cannot exceed 99999 and cannot overflow; anything
    // after them is ignored, and "@#1234567" reads block 12345.
    const std::string_view digits = name.substr(2, 5);
    if (digits.empty()) return false;
    int n = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
    }
    if (n >= file->BlockCount()) {
      rec.SetName("@EOF");
      return false;
    }
    file->Seek(n);
    // N is below the block count, which is at most 65536, so it fits in 16 bits.
    current_pos_ = static_cast<uint16_t>(n);
    ReadDeviceRecord(*file, rec);
    current_name_ = rec.Name();
    // Only a block that reads as a device or style record may be written back.
    current_valid_ = (current_name_.size() >= 2 && current_name_[1] == 'I') || current_name_.empty() ||
                     current_name_[0] != '@';
    // A name such as "@ICD..." passes because its second character is I, and an empty name passes
    // too, but "@UNUSED" and "@CONT" give false even though REC has been filled.
    return current_valid_;
  }
  const int start = file->Position();
  if (ScanRecords(*file, start, [&](int, const DeviceRecordBytes& r) { return r.Name() == name; }, rec))
    return true;
  // A part is missing from a database, not from a file that is none.
  uint8_t head[kDeviceBlockSize];
  // These reasons are set only after a search by name has failed. With a proper name table in
  // block 0 the reason stays empty, which tells the caller that the file was read and just lacks
  // the name.
  if (file->BlockCount() == 0) read_failure_ = "it is empty";
  else if (!file->ReadBlock(0, head) || !HasTag(head, '@', '3'))
    read_failure_ = "it is no device database: its first block is no fuse-name table (\"@3\")";
  return false;
}

bool DeviceDb::FindIcdStyle(int style, TIcdStyleRecord& rec) {
  const std::string key = IcdStyleKey(style);
  // An empty key would compare unequal to every non-empty name, so a style number without a key is
  // turned away before the file is opened.
  if (key.empty()) return false;
  auto file = OpenForReading();
  if (!file) return false;
  return ScanRecords(
      *file, FirstRecordBlock(*file),
      [&](int, const DeviceRecordBytes& r) { return r.Name().compare(0, 5, key) == 0; }, rec);
}

bool DeviceDb::ForEachDevice(const DeviceCallback& callback, uint8_t families) {
  auto file = OpenForReading();
  if (!file) return true;
  // Also moves the file to its first record, where the loop below begins; names can be looked up
  // from within the callback because the table is cached by then.
  ReadNameTable(*file, name_table_);
  bool go_on = true;
  TDeviceRecord rec;
  while (go_on && ReadDeviceRecord(*file, rec)) {
    // The range test comes before FamilyBit because the mask has only eight bits. A mask of 5
    // (binary 101) selects families 0 and 2. REC is reused for the next record, so a callback that
    // wants to keep one must copy it.
    if (rec.IsDeviceName() && rec.Family() <= 7 && (families & FamilyBit(rec.Family())))
      go_on = callback(rec);
  }
  return go_on;
}

bool DeviceDb::ForEachIcdStyle(const IcdStyleCallback& callback) {
  auto file = OpenForReading();
  if (!file) return true;
  // The name table is not read here, so the start has to be set explicitly; the cached names stay
  // as they were.
  file->Seek(FirstRecordBlock(*file));
  bool go_on = true;
  TIcdStyleRecord rec;
  while (go_on && ReadDeviceRecord(*file, rec)) {
    if (rec.Name().compare(0, 4, "@ICD") == 0) go_on = callback(rec);
  }
  return go_on;
}

bool DeviceDb::ForEachDevice(bool (*callback)(const TDeviceRecord&, void*), uint8_t families,
                             void* user) {
  // The lambda carries USER along, and the two-argument call selects the std::function form, so
  // both forms share one loop.
  return ForEachDevice([&](const TDeviceRecord& r) { return callback(r, user); }, families);
}

bool DeviceDb::ForEachIcdStyle(bool (*callback)(const TIcdStyleRecord&, void*), void* user) {
  return ForEachIcdStyle([&](const TIcdStyleRecord& r) { return callback(r, user); });
}

void DeviceDb::GetNameTableEntry(int index, std::string& name) const {
  name = NameTableEntry(name_table_, index);
}

std::string DeviceDb::GetNameTableEntry(int index) const {
  return NameTableEntry(name_table_, index);
}

namespace {

// Index of NAME in TEXT, or 0; COUNT gets the number of entries.
int LookUpEntry(std::string_view text, std::string_view name, int* count) {
  int index = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t z = text.find('\0', start);
    // A last entry without its closing zero runs to the end of the text.
    if (z == std::string_view::npos) z = text.size();
    if (z == start) break;  // empty entry ends the list
    ++index;
    if (text.substr(start, z - start) == name) {
      if (count) *count = index;
      return index;
    }
    start = z + 1;
  }
  if (count) *count = index;
  return 0;
}

}  // namespace

int DeviceDb::FindNameTableEntry(std::string_view name) const {
  // Searches the cached table without opening the file, so a table must have been read before;
  // until then the answer is 0.
  return LookUpEntry(name_table_, ToUpperAscii(name), nullptr);
}

// Works on a local copy of the table and leaves the cached one alone. It takes no writer lock, so
// the answer holds for the moment of reading; AddNameTableEntry checks the room again under the
// lock.
bool DeviceDb::NameTableHasRoomFor(const std::vector<std::string>& names) const {
  auto file = OpenFile(DeviceBlockFile::Mode::kRead);
  if (!file) return false;
  std::string text;
  ReadNameTable(*file, text);
  const int limit = TextLimit(FirstRecordBlock(*file) == 3);
  int count = 0;
  LookUpEntry(text, std::string_view(), &count);  // no entry is empty: this counts them
  size_t size = text.size();
  std::vector<std::string> added;
  for (const std::string& raw : names) {
    const std::string name = ToUpperAscii(raw);
    if (name.empty() || LookUpEntry(text, name, nullptr) != 0) continue;
    bool dup = false;
    // A name listed twice would be stored once, so it is counted once, compared in upper case as
    // it would be stored.
    for (const auto& a : added) dup = dup || a == name;
    if (dup) continue;
    added.push_back(name);
    // One byte more than the name for its closing zero. With 2040 bytes used and a limit of 2044,
    // a three-letter name just fits and a four-letter one does not.
    size += name.size() + 1;
    ++count;
    if (static_cast<int>(size) > limit || count > kMaxNameIndex) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// DeviceDb writers

namespace {

// Writes a record's first block at POS and, for a two-block record, its continuation after it.
// Every continuation carries "@CONT" as its own name, so read on its own it is never a device.
void WriteRecordBlocks(DeviceBlockFile& file, int pos, const DeviceRecordBytes& rec) {
  // The first block goes first because WriteBlock can append only one block past the end; for a
  // new record at the end, POS + 1 becomes writable only after this.
  file.WriteBlock(pos, rec.bytes);
  if (!rec.HasSecondBlock()) return;
  DeviceRecordBytes out = rec;
  out.MarkContinuation();
  file.WriteBlock(pos + 1, out.bytes + kDeviceBlockSize);
}

}  // namespace

int DeviceDb::AddNameTableEntry(std::string_view raw_name) {
  const std::string name = ToUpperAscii(raw_name);
  if (name.empty()) return 0;
  // A zero byte inside a name would split it into two entries and shift the index of every name
  // added later.
  if (name.find('\0') != std::string::npos)
    throw DeviceDbError("A fuse name cannot contain a zero byte");
  auto file = OpenFile(DeviceBlockFile::Mode::kWrite);
  uint8_t blocks[3][kDeviceBlockSize];
  // Both tags are required because the loop below overwrites blocks 0 and 1 completely; without
  // the tags those blocks could hold something other than names.
  if (!file->ReadBlock(0, blocks[0]) || !HasTag(blocks[0], '@', '3') ||
      !file->ReadBlock(1, blocks[1]) || !HasTag(blocks[1], '@', 'A'))
    throw DeviceDbError(ShownName() + " has no fuse-name table (blocks \"@3\" and \"@A\")");
  ReadNameTable(*file, name_table_);
  const bool third = FirstRecordBlock(*file) == 3;
  int count = 0;
  // The index is a position in the list and device records refer to it, so names are only ever
  // appended here and an existing one keeps its number.
  if (const int found = LookUpEntry(name_table_, name, &count)) return found;
  const int limit = TextLimit(third);
  if (static_cast<int>(name_table_.size() + name.size() + 1) > limit)
    throw DeviceDbError("The fuse-name table is full: \"" + name + "\" does not fit (" +
                        std::to_string(limit) + " bytes)");
  if (count + 1 > kMaxNameIndex)
    throw DeviceDbError("The fuse-name table is full: \"" + name + "\" would get an index above " +
                        std::to_string(kMaxNameIndex));
  std::string text = name_table_;
  text += name;
  text.push_back('\0');
  // The text is cut into pieces of 1022 bytes regardless of where names end, as ReadNameTable
  // joins them again. A text of 1500 bytes puts 1022 in the first block and 478 in the second; the
  // zeros left in OUT mark the end of the list.
  for (int b = 0; b < (third ? 3 : 2); ++b) {
    uint8_t out[kDeviceBlockSize] = {};
    out[0] = '@';
    out[1] = "3AB"[b];
    const size_t from = static_cast<size_t>(b) * (kDeviceBlockSize - 2);
    if (from < text.size())
      std::memcpy(out + 2, text.data() + from, std::min<size_t>(kDeviceBlockSize - 2, text.size() - from));
    file->WriteBlock(b, out);
  }
  // The cached table changes only after every block has been written, so an exception on the way
  // leaves it as read from the file.
  name_table_ = text;
  return count + 1;
}

void DeviceDb::WriteNewDeviceRecord(const DeviceRecordBytes& rec) {
  auto file = OpenFile(DeviceBlockFile::Mode::kWrite);
  const bool two = rec.HasSecondBlock();
  int pos = -1;
  // Only one-block records look for a free place, since a freed single block offers no room for a
  // continuation.
  if (!two) {
    file->Seek(FirstRecordBlock(*file));
    DeviceRecordBytes old;
    while (!file->AtEnd()) {
      // The position is noted before reading, because ReadDeviceRecord moves on past the record it
      // reads.
      const int at = file->Position();
      ReadDeviceRecord(*file, old);
      if (old.Name() == "@UNUSED") {
        pos = at;
        break;
      }
    }
  }
  // Appends at the end, but never before the first record block: in an empty file this gives 2,
  // and the loop below fills blocks 0 and 1 with zeros first.
  if (pos < 0) pos = std::max(file->BlockCount(), FirstRecordBlock(*file));
  // The last usable block is 65535: a one-block record may go there, while a two-block record must
  // start at 65534 or earlier.
  if (pos + (two ? 2 : 1) > kMaxDeviceBlocks)
    throw DeviceDbError(ShownName() + " is full (65536 blocks)");
  while (file->BlockCount() < pos) {  // a file without its name-table blocks
    const uint8_t zero[kDeviceBlockSize] = {};
    file->WriteBlock(file->BlockCount(), zero);
  }
  WriteRecordBlocks(*file, pos, rec);
  current_pos_ = static_cast<uint16_t>(pos);
  current_name_ = rec.Name();
  current_valid_ = true;
}

void DeviceDb::RewriteDeviceRecord(const DeviceRecordBytes& rec) {
  if (!current_valid_)
    throw DeviceDbError("No record has been found to write back");
  // The lock is taken before the old block is read and kept until the end, so no other writer that
  // honours it can change the block between the name check and the write.
  auto file = OpenFile(DeviceBlockFile::Mode::kWrite);
  const int pos = current_pos_;
  DeviceRecordBytes old;
  // The first block is enough, as both the name and the second-block flag are in it.
  if (!file->ReadBlock(pos, old.bytes))
    throw DeviceDbError(ShownName() + ": block " + std::to_string(pos) +
                        " no longer exists; the database changed since the record was read");
  if (pos < FirstRecordBlock(*file))
    throw DeviceDbError(ShownName() + ": block " + std::to_string(pos) +
                        " holds the fuse-name table and cannot be overwritten by a record");
  if (old.Name() != current_name_)
    throw DeviceDbError(ShownName() + ": block " + std::to_string(pos) + " no longer holds \"" +
                        current_name_ + "\"; the database changed since the record was read");
  const bool two = rec.HasSecondBlock();
  const bool old_two = old.HasSecondBlock();
  // Blocks have to move only if something follows the record. If it is the last one, the
  // continuation is simply appended by WriteRecordBlocks. A record that shrinks to one block moves
  // nothing either; the block after it stays in place.
  if (two && !old_two && pos + 1 < file->BlockCount()) {
    // Room for the continuation: every later block moves up by one, in a new file.
    if (file->BlockCount() + 1 > kMaxDeviceBlocks)
      throw DeviceDbError(ShownName() + " is full (65536 blocks)");
    std::string data;
    data.reserve(static_cast<size_t>(file->BlockCount() + 1) * kDeviceBlockSize);
    uint8_t block[kDeviceBlockSize];
    for (int b = 0; b < file->BlockCount(); ++b) {
      // The record's single old block is replaced by its two new ones. With the record at block 5
      // of 10, blocks 0 to 4 are copied, 2048 bytes follow, and old blocks 6 to 9 become 7 to 10.
      // The record itself keeps its number, so current_pos_ stays right.
      if (b == pos) {
        DeviceRecordBytes out = rec;
        out.MarkContinuation();
        data.append(reinterpret_cast<const char*>(out.bytes), kDeviceRecordSize);
        continue;
      }
      file->ReadBlock(b, block);
      data.append(reinterpret_cast<const char*>(block), kDeviceBlockSize);
    }
    std::string error;
    // This replaces the file while the lock on the old one is still held. A writer waiting for
    // that lock then finds in Open that the path leads to a different file, and opens it again.
    if (!WriteFileAtomic(file_name_, data, &error)) {
      // The reason alone: the routine names the file by the name it wrote.
      for (const char* what : {"cannot write ", "cannot replace "})
        if (const std::string named = what + file_name_ + ": "; error.rfind(named, 0) == 0) error.erase(0, named.size());
      throw DeviceDbError("Cannot write " + ShownName() + ": " + error);
    }
  } else {
    WriteRecordBlocks(*file, pos, rec);
  }
  // The record may have been renamed by this write; remembering the new name lets it be rewritten
  // again without another search.
  current_name_ = rec.Name();
}

void DeviceDb::CreateDatabase(const std::string& path, bool three_name_blocks) {
  // Everything but the tags is zero, so the table starts with the empty end entry and holds no
  // names. The number of name blocks is settled here: AddNameTableEntry fills a third block only
  // where one is already tagged.
  std::string data(static_cast<size_t>(three_name_blocks ? 3 : 2) * kDeviceBlockSize, '\0');
  data[0] = '@';
  data[1] = '3';
  data[kDeviceBlockSize] = '@';
  data[kDeviceBlockSize + 1] = 'A';
  if (three_name_blocks) {
    data[2 * kDeviceBlockSize] = '@';
    data[2 * kDeviceBlockSize + 1] = 'B';
  }
  std::string error;
  if (!WriteFileAtomic(path, data, &error)) throw DeviceDbError("Cannot write " + path + ": " + error);
}

// ---------------------------------------------------------------------------------------------
// Process facade

DeviceDb& ProcessDeviceDb() {
  // Created on the first call and shared from then on, so a lookup by any caller replaces the
  // cached names and the current record for all the others.
  static DeviceDb db;
  return db;
}
// Passes no display name, so any earlier one is dropped and messages show the path itself.
void SetDeviceFileName(std::string path) { ProcessDeviceDb().SetDeviceFileName(std::move(path)); }
std::string GetDeviceFileName() { return ProcessDeviceDb().GetDeviceFileName(); }
bool FindDevice(std::string_view name, TDeviceRecord& rec) {
  return ProcessDeviceDb().FindDevice(name, rec);
}
bool FindIcdStyle(int style, TIcdStyleRecord& rec) { return ProcessDeviceDb().FindIcdStyle(style, rec); }
bool ForEachDevice(const DeviceCallback& callback, uint8_t families) {
  return ProcessDeviceDb().ForEachDevice(callback, families);
}
bool ForEachIcdStyle(const IcdStyleCallback& callback) {
  return ProcessDeviceDb().ForEachIcdStyle(callback);
}
void GetNameTableEntry(int index, std::string& name) { ProcessDeviceDb().GetNameTableEntry(index, name); }

}  // namespace jx
