/*
 * Reads members out of TAR archives and hands them to callers as ordinary files on disk. A
 * listing, or an extraction that the cache cannot answer, loads the archive whole and walks its
 * headers from the start. An extracted member is recorded in cache_ with its temporary path, and
 * later extractions, releases and lookups by path search that list. The files stay until a release
 * call or the destructor unlinks them, so a returned path is good only up to then.
 */
#include "common/firmware/jx_fw_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"

namespace jx {

namespace {

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

// An archive read whole (as every file a user names is read: jx_reading_file.h) and opened as
// a TAR archive over its bytes, which live as long as it does.
struct OpenedTar {
  // Declared before reader so that it is destroyed after it: libarchive reads from this buffer and
  // keeps no copy.
  std::string bytes;
  ArchivePtr reader;
};

// PATH opened as a TAR archive; null when it cannot be.
std::unique_ptr<OpenedTar> OpenTar(const std::string& path) {
  // Lives on the heap so that returning it leaves the string in place: a short string holds its
  // characters inside itself, and moving it would leave the reader with a stale pointer.
  auto tar = std::make_unique<OpenedTar>();
  std::optional<std::string> bytes = ReadNamedFile(path, bounds::kFirmware);
  if (!bytes) return nullptr;
  tar->bytes = std::move(*bytes);
  tar->reader.reset(archive_read_new());
  if (!tar->reader) return nullptr;
  archive_read_support_format_tar(tar->reader.get());
  if (archive_read_open_memory(tar->reader.get(), tar->bytes.data(), tar->bytes.size()) != ARCHIVE_OK) return nullptr;
  return tar;
}

// The extension includes its dot, and a dot in a folder name does not count: "a.b/image" gives an
// empty string.
std::string Extension(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return name.substr(dot);
}

std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

}  // namespace

bool IsArchiveRef(const std::string& ref) { return ref.find('|') != std::string::npos; }

std::string RefArchivePart(const std::string& ref) { return ref.substr(0, ref.find('|')); }

// Both "a.fw|x.HEX" and "a.fw|x.HEX|/tmp/t" give "x.HEX".
std::string RefMemberPart(const std::string& ref) {
  const size_t first = ref.find('|');
  if (first == std::string::npos) return {};
  const size_t last = ref.rfind('|');
  return last == first ? ref.substr(first + 1) : ref.substr(first + 1, last - first - 1);
}

std::string RefTempPart(const std::string& ref) {
  const size_t last = ref.rfind('|');
  return last == std::string::npos ? ref : ref.substr(last + 1);
}

bool TFWArchiveAccess::ListMembers(const std::string& archive_path, std::vector<std::string>& list,
                                   bool hex_only) const {
  std::unique_ptr<OpenedTar> a = OpenTar(archive_path);
  if (!a) return false;
  // Collected apart so that a walk failing halfway adds nothing to the caller's list.
  std::vector<std::string> names;
  archive_entry* entry = nullptr;
  int status;
  while ((status = archive_read_next_header(a->reader.get(), &entry)) == ARCHIVE_OK) {
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    const char* name = archive_entry_pathname(entry);
    if (!name) continue;
    if (!hex_only || ToUpperAscii(Extension(name)) == ".HEX") names.emplace_back(name);
  }
  // The loop stops at any status but ARCHIVE_OK; only ARCHIVE_EOF means that the archive was read
  // to its end.
  if (status != ARCHIVE_EOF) return false;
  list.insert(list.end(), names.begin(), names.end());
  return true;
}

std::string TFWArchiveAccess::GetLocalFile(const std::string& ref) {
  if (!IsArchiveRef(ref)) return ref;
  return ExtractMember(RefArchivePart(ref), RefMemberPart(ref));
}

std::string TFWArchiveAccess::ExtractMember(const std::string& archive_path, const std::string& member) {
  // A hit does not look at the archive again, so a changed archive shows only after the member is
  // released.
  for (const Entry& e : cache_)
    if (EqualsNoCase(e.archive, archive_path) && EqualsNoCase(e.member, member)) return e.temp;
  std::unique_ptr<OpenedTar> a = OpenTar(archive_path);
  if (!a) return {};
  archive_entry* entry = nullptr;
  while (archive_read_next_header(a->reader.get(), &entry) == ARCHIVE_OK) {
    const char* name = archive_entry_pathname(entry);
    // Of several entries whose names match, the first is taken.
    if (!name || archive_entry_filetype(entry) != AE_IFREG || !EqualsNoCase(name, member)) continue;
    // The member's bytes go into a file of our own making: its name is never used as a path.
    std::string temp = TempFolder() + "/jxfw-XXXXXX";
    // mkstemp creates the file and replaces the X's in place, so temp holds the real name from
    // here on.
    const int fd = mkstemp(temp.data());
    if (fd < 0) return {};
    const bool ok = archive_read_data_into_fd(a->reader.get(), fd) == ARCHIVE_OK;
    // close comes first in the test so that the descriptor is closed even when the copy failed.
    if (close(fd) != 0 || !ok) {
      unlink(temp.c_str());
      return {};
    }
    cache_.push_back({archive_path, member, temp});
    return temp;
  }
  return {};
}

void TFWArchiveAccess::ReleaseMember(const std::string& archive_path, const std::string& member) {
  for (size_t i = 0; i < cache_.size(); ++i) {
    if (EqualsNoCase(cache_[i].archive, archive_path) && EqualsNoCase(cache_[i].member, member)) {
      unlink(cache_[i].temp.c_str());
      cache_.erase(cache_.begin() + static_cast<long>(i));
      return;
    }
  }
}

// A plain path is left alone: GetLocalFile returned it unchanged, so there is no temporary file to
// delete.
void TFWArchiveAccess::ReleaseRef(const std::string& ref) {
  if (IsArchiveRef(ref)) ReleaseMember(RefArchivePart(ref), RefMemberPart(ref));
}

void TFWArchiveAccess::ReleaseAll() {
  for (const Entry& e : cache_) unlink(e.temp.c_str());
  cache_.clear();
}

std::string TFWArchiveAccess::ArchiveOfTempFile(const std::string& path) const {
  for (const Entry& e : cache_)
    if (e.temp == path) return e.archive;
  return path;
}

std::string TFWArchiveAccess::CacheEntryOfTempFile(const std::string& path) const {
  for (const Entry& e : cache_)
    if (e.temp == path) return e.archive + "|" + e.member + "|" + e.temp;
  return path;
}

}  // namespace jx
