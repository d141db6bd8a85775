// Firmware archives: ".fw" files are TAR archives (read as TAR only, never guessed from their
// content) whose ".HEX" members are firmware images. A member is named by a reference
// "<archive>|<member>"; extracted members become temporary files, kept in a cache until they are
// released, so each member is extracted once however often it is read.
#pragma once

#include <string>
#include <vector>

namespace jx {

// Reference helpers: "<archive>|<member>" names a member; a third part "|<temporary file>" makes
// a cache entry.
bool IsArchiveRef(const std::string& ref);
std::string RefArchivePart(const std::string& ref);  // before the first '|'
std::string RefMemberPart(const std::string& ref);   // between the first and the last '|' (or to the end)
std::string RefTempPart(const std::string& ref);     // after the last '|'

class TFWArchiveAccess {
 public:
  TFWArchiveAccess() = default;
  ~TFWArchiveAccess() { ReleaseAll(); }
  TFWArchiveAccess(const TFWArchiveAccess&) = delete;
  TFWArchiveAccess& operator=(const TFWArchiveAccess&) = delete;

  // Appends the member names of ARCHIVE in archive order (regular files only); with HEX_ONLY only
  // those whose extension is ".HEX" in any case. False (LIST unchanged) when the archive cannot
  // be read.
  bool ListMembers(const std::string& archive, std::vector<std::string>& list, bool hex_only) const;
  // For a member reference, the temporary copy of the member (extracted once); for a plain path,
  // the path itself. Empty when the member cannot be extracted.
  std::string GetLocalFile(const std::string& ref);
  // The temporary file holding MEMBER of ARCHIVE (names compared without letter case), extracted
  // into a new unique file of the temporary folder when the cache has none. Empty on failure.
  std::string ExtractMember(const std::string& archive, const std::string& member);
  void ReleaseRef(const std::string& ref);
  void ReleaseMember(const std::string& archive, const std::string& member);
  // Deletes every temporary file and empties the cache.
  void ReleaseAll();
  // The archive of the cache entry whose temporary file is PATH, else PATH.
  std::string ArchiveOfTempFile(const std::string& path) const;
  // That whole entry ("<archive>|<member>|<temporary file>"), else PATH.
  std::string CacheEntryOfTempFile(const std::string& path) const;
  // Number of extracted members held.
  size_t CacheSize() const { return cache_.size(); }

 private:
  struct Entry {
    std::string archive, member, temp;
  };
  std::vector<Entry> cache_;
};

}  // namespace jx
