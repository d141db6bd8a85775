// Replacing a file whole, the one way the suite writes a file a user may already have: the new
// contents go to a temporary file beside the file being replaced and are renamed over it once
// they are written, flushed and closed without error, so a failure or an interruption leaves
// the old file as it was.
//
// What stands at the destination decides how it is written:
//  - a symbolic link (or a chain of them) that this user or root owns is followed: the file it
//    names is replaced, the temporary file lies in that file's folder, and the link stays a
//    link. A link another user owns is refused, naming the link and its owner: in a folder
//    both may write, following it would let that user choose which of this user's files is
//    overwritten. The same holds for every link on the way, a folder's as well as the last
//    name's, whatever the kernel itself protects; once the way is checked, the target's folder
//    is held by a descriptor and everything the save does there goes through it, so a link put
//    on the way afterwards is never passed;
//  - a regular file, or nothing: temporary file and rename. The new file keeps the old one's
//    mode (and its owner and group where the system allows it); a new file gets the mode any
//    new file gets (0666 less the umask);
//  - anything else (a device such as /dev/null, a FIFO, a terminal) is written in place, with
//    no temporary file and no rename, which would put a regular file where the device was; a
//    FIFO that no program reads is an error at once, never a wait;
//  - a folder is refused.
// While a temporary file exists it is in the process's table of temporary files, so a signal
// handler removes it (jx_temporaries.h); an error or an abandoned write removes it at once.
// It is written and read back only through the descriptor of its creation (a writer by name
// gets a name that reaches that descriptor), and it is renamed only while its name is still
// that file: in a folder others may write, a link put in its place is never written through.
//
// A temporary file is named ".<name of the file it replaces>.~jx" + 8 letters or digits, and
// while its writer lives it holds a lock on it. Where that would pass the longest name the
// folder takes (a name of more than 242 bytes), the name of the file is shortened to its start
// and "~" + a mark of the whole name (NameThatFits, jx_paths.h), so a file of any length has
// temporary files. A writer killed outright (SIGKILL) leaves one behind: RemoveLeftTemporaries
// finds it by that name, sees that nobody holds it any more, and removes it, while another
// writer's file still being written stays. Every write of a file starts so, with the temporary
// files of that very file, and of no other.
//
// Several files replaced as one set (a compile's outputs) keep the file each one replaces
// aside until the last is in place (ReplaceKeepingOld), so that a failure half-way puts every
// one back (PutBack).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
  // folder takes no new file, a device or FIFO cannot be opened (a FIFO nobody reads), or a
  // link on the way is another user's; nothing has changed then.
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
  // why, REASON the system's reason alone) when it cannot.
  bool CanReplace(std::string* error = nullptr, std::string* reason = nullptr) const;
  // Gives up: the temporary file is removed and the old file stays. (A device or FIFO written
  // in place keeps what was written.)
  void Abandon();

  // Replace for one file of a set: the file replaced keeps a second name beside it (a hard link
  // named as a temporary file of it, held like one; where the file system has no hard links
  // it is renamed there) until ReleaseOld, so that PutBack can restore it meanwhile. False
  // (ERROR says why) when the new file could not be put in place: the old one is then in place.
  bool ReplaceKeepingOld(std::string* error = nullptr);
  // After ReplaceKeepingOld: the old file is in place again (a file that did not exist before is
  // removed, when it is still the one this object put there). False (ERROR says why) when that
  // failed; the old file then keeps its second name, for the user to restore.
  bool PutBack(std::string* error = nullptr);
  // After ReplaceKeepingOld: the replacement stands and the old file's second name goes.
  void ReleaseOld();
  // Whether an old file is kept aside (ReplaceKeepingOld done, PutBack or ReleaseOld not yet).
  bool KeepsOld() const { return kept_; }

  // The system's reason of the last failure ("No space left on device"); empty when the last
  // failure had no such reason.
  const std::string& FailureReason() const { return reason_; }

  bool IsOpen() const { return open_; }
  bool IsFinished() const { return finished_; }
  // The file that is replaced (links followed) and the name the new contents are written to:
  // the destination itself when it is written in place; else the temporary file. A writer by
  // name gets its file, of the target's own name, in a folder only this user may enter, named
  // as a temporary file beside the target, and reached through that folder's descriptor
  // (/proc/self/fd/N/name): nobody can put a link in its way. It may open, truncate, read and
  // even replace the file there as often as it needs, until Commit or Finish. (Where the
  // system has no such names, the folder's own name is used.)
  const std::string& Target() const { return target_; }
  const std::string& WritePath() const { return in_place_ ? target_ : by_name_.empty() ? temp_ : by_name_; }
  bool InPlace() const { return in_place_; }

 private:
  bool Fail(const std::string& why, std::string* error, int err = 0);
  bool FlushBuffer();
  void Reset();
  // Removes the temporary file (or a writer by name's folder) when it is still this object's.
  void RemoveTemporary();
  // The name under which the file NAME of the target's folder is reached: through the folder
  // held (folder_fd_), so that no link put on the way meanwhile is passed.
  std::string InFolder(const std::string& name) const { return at_ + "/" + name; }
  // SHOWN for a name under the held folder: the folder's own name in place of the name it is
  // reached by, for messages.
  std::string Shown(const std::string& name) const;
  // Whether the temporary file's name still names the file this object created (for a writer
  // by name: a regular file is at its name in its folder).
  bool TemporaryIsOurs() const;

  std::string shown_;   // the name given to Open, for messages
  std::string target_;
  // The target's folder, held from Open on: its descriptor, the name it is reached by and the
  // target's name in it.
  int folder_fd_ = -1;
  std::string at_;
  std::string target_name_;
  std::string temp_;
  std::string dir_;      // a writer by name's own folder, beside the target
  std::string inner_;    // the file's name in that folder
  std::string by_name_;  // the name a writer by name writes (see WritePath)
  std::string buffer_;
  std::string write_error_;
  int write_errno_ = 0;
  std::string reason_;
  int fd_ = -1;
  int lock_fd_ = -1;  // holds the temporary file's lock until it is renamed or removed
  int dir_fd_ = -1;   // holds a writer by name's folder (and its lock)
  int slot_ = -1;
  int dir_slot_ = -1;
  dev_t temp_dev_ = 0;
  ino_t temp_ino_ = 0;
  uid_t owner_ = 0;
  gid_t group_ = 0;
  mode_t mode_ = 0;  // the old file's mode, given to the new one when it is finished
  bool keep_mode_ = false;
  bool open_ = false;
  bool finished_ = false;
  bool in_place_ = false;
  Writer writer_ = Writer::kThisObject;
  // The old file kept aside by ReplaceKeepingOld.
  std::string kept_target_;  // reached through the folder kept_fd_ holds
  std::string kept_shown_;
  std::string aside_;     // its second name; empty when there was no old file
  std::string aside_shown_;
  int kept_fd_ = -1;      // holds the folder of the file kept aside
  int aside_fd_ = -1;     // holds the second name's lock
  dev_t new_dev_ = 0;     // the file the last Replace put at the target
  ino_t new_ino_ = 0;
  bool kept_ = false;
};

// Removes the temporary files that writers killed outright left in FOLDER: the names made as
// above, of the files named REPLACED (names in FOLDER, without the folder), that are regular
// files of this user (or a writer by name's folder: this user's, mode 0700, with the files in
// it) which no running writer holds (a file another compile is writing stays, and an old file a
// set keeps aside). Anything else, such as a user's own file of a like name, stays. Returns how
// many were removed.
int RemoveLeftTemporaries(const std::filesystem::path& folder, const std::vector<std::string>& replaced);

// The file PATH leads to once every symbolic link on the way (the last name's chain, and a
// folder's) is followed: PATH itself when no link is on the way; empty for links that do not end.
std::string LinkTarget(const std::string& path);

// Why a save of PATH is refused for a link of another user on its way, the last name's chain or
// a folder's ("LINK is a symbolic link of another user (bob): it is not followed"); empty when
// the way holds none.
std::string RefusedLink(const std::string& path);

}  // namespace jx
