// Replacing a file whole, the one way the suite writes a file a user may already have: the new
// contents go to a temporary file beside the file being replaced and are renamed over it once
// they are written, flushed and closed without error, so a failure or an interruption leaves
// the old file as it was.
//
// What stands at the destination decides how it is written:
//  - a symbolic link (or a chain of them) is followed: the file it names is replaced, the
//    temporary file lies in that file's folder, and the link stays a link;
//  - a regular file, or nothing: temporary file and rename. The new file keeps the old one's
//    mode (and its owner and group where the system allows it); a new file gets the mode any
//    new file gets (0666 less the umask);
//  - anything else (a device such as /dev/null, a FIFO, a terminal) is written in place, with
//    no temporary file and no rename, which would put a regular file where the device was;
//  - a folder is refused.
// While a temporary file exists it is in the process's table of temporary files, so a signal
// handler removes it (jx_temporaries.h); an error or an abandoned write removes it at once.
//
// A temporary file is named ".<name of the file it replaces>.~jx" + 8 letters or digits, and
// while its writer lives it holds a lock on it. A writer killed outright (SIGKILL) leaves it
// behind: RemoveLeftTemporaries finds it by that name, sees that nobody holds it any more, and
// removes it, while another writer's file still being written stays.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace jx {

class ReplacingFile {
 public:
  // Who writes the new contents: this object (Write), or the caller's own writer, which
  // writes the file named by WritePath() (a printer, a database) and has checked its writes
  // when Commit is called.
  enum class Writer { kThisObject, kByName };

  ReplacingFile() = default;
  ~ReplacingFile();  // an unfinished file is abandoned
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // Moving hands the unfinished file over; a file moved over is abandoned first.
  ReplacingFile(ReplacingFile&& other) noexcept;
  ReplacingFile& operator=(ReplacingFile&& other) noexcept;

  // Starts replacing PATH. False (and ERROR says why) when the destination is a folder, its
  // folder takes no new file, or a device or FIFO cannot be opened; nothing has changed then.
  bool Open(const std::filesystem::path& path, std::string* error = nullptr,
            Writer writer = Writer::kThisObject);
  // Adds DATA (buffered). False once any write has failed; Commit then reports why.
  bool Write(std::string_view data);
  // Ends the write: everything written, flushed to the disk and closed, each step checked,
  // BEFORE_REPLACE (when given) run with the file being replaced, then the temporary file
  // renamed over it. On any failure the temporary file is removed, the old file is left whole
  // and ERROR says why.
  bool Commit(std::string* error = nullptr,
              const std::function<bool(const std::string& target, std::string* error)>& before_replace = {});
  // Commit in two steps, for a set of files that replace theirs together: Finish writes,
  // flushes and closes the new contents (each step checked; on failure the temporary file is
  // removed and ERROR says why), Replace renames them over the file. In between the new file
  // waits beside the old one (a device or FIFO is written in place at Finish).
  bool Finish(std::string* error = nullptr);
  bool Replace(std::string* error = nullptr);
  // Whether the finished file can be renamed over its target now (its folder takes the rename
  // and, in a folder with the sticky bit, the old file is ours to replace). False (ERROR says
  // why) when it cannot.
  bool CanReplace(std::string* error = nullptr) const;
  // Gives up: the temporary file is removed and the old file stays. (A device or FIFO written
  // in place keeps what was written.)
  void Abandon();

  bool IsOpen() const { return open_; }
  bool IsFinished() const { return finished_; }
  // The file that is replaced (links followed) and the name the new contents are written to:
  // the temporary file, or the destination itself when it is written in place.
  const std::string& Target() const { return target_; }
  const std::string& WritePath() const { return in_place_ ? target_ : temp_; }
  bool InPlace() const { return in_place_; }

 private:
  bool Fail(const std::string& why, std::string* error);
  bool FlushBuffer();
  void Reset();

  std::string shown_;   // the name given to Open, for messages
  std::string target_;
  std::string temp_;
  std::string buffer_;
  std::string write_error_;
  int fd_ = -1;
  int lock_fd_ = -1;  // holds the temporary file's lock until it is renamed or removed
  int slot_ = -1;
  bool open_ = false;
  bool finished_ = false;
  bool in_place_ = false;
  Writer writer_ = Writer::kThisObject;
};

// Removes the temporary files that writers killed outright left in FOLDER: the names made as
// above, of a file whose name OURS accepts, that are regular files of this user which no
// running writer holds (a file another compile is writing stays). Anything else, such as a
// user's own file of a like name, stays. Returns how many were removed.
int RemoveLeftTemporaries(const std::filesystem::path& folder,
                          const std::function<bool(std::string_view replaced_name)>& ours);

// The file a chain of symbolic links at PATH ends at (PATH itself when it is no link); empty for
// a chain that does not end.
std::string LinkTarget(const std::string& path);

}  // namespace jx
