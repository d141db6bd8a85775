#include "common/paths/jx_replacing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"
#include "common/paths/jx_temporaries.h"

namespace jx {

namespace {

constexpr size_t kBufferLimit = 1 << 16;
constexpr int kMostLinks = 40;  // as the system's own limit on a chain of links
// A temporary file's name: "." + the name of the file it replaces + kMark + kSuffixLength
// letters or digits.
constexpr std::string_view kMark = ".~jx";
constexpr size_t kSuffixLength = 8;

std::string Reason(int err) { return std::strerror(err); }

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Who owns the file of user id UID, for a message: the user's name, else the number.
std::string OwnerName(uid_t uid) {
  std::vector<char> buffer(1024);
  struct passwd entry {};
  struct passwd* found = nullptr;
  while (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  if (found && found->pw_name && *found->pw_name) return found->pw_name;
  return "user " + std::to_string(uid);
}

// Whether a save follows a link that OWNER owns: one of this user's or root's. Another user's
// link in a folder both may write would let that user choose which of this user's files a save
// overwrites.
bool MayFollow(uid_t owner) { return owner == geteuid() || owner == 0; }

// The parts of PATH between its slashes, empty ones left out.
std::deque<std::string> PartsOf(std::string_view path) {
  std::deque<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    const size_t slash = std::min(path.find('/', at), path.size());
    if (slash > at) parts.emplace_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The file PATH names once every symbolic link on the way is followed: the chain at its last
// name, and a link that stands for a folder anywhere before it. PATH itself when no link is on
// the way; else the way without links (a name that does not exist ends the walk: the rest is
// added as it stands), so that whatever uses it passes no link again. Nothing (and errno set) for
// links that do not end. With REFUSED given, a link of another user anywhere on the way is not
// followed, whatever the kernel itself protects: nothing, errno EPERM and REFUSED says which link
// and whose.
std::optional<std::string> FollowLinks(const std::string& path, std::string* refused = nullptr) {
  std::deque<std::string> rest = PartsOf(path);
  std::string done = !path.empty() && path[0] == '/' ? "/" : "";
  bool followed = false;
  int hops = 0;
  while (!rest.empty()) {
    const std::string part = std::move(rest.front());
    rest.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      // Every name in DONE is a folder that is no link: its ".." is the name before it.
      const size_t slash = done.find_last_of('/');
      const std::string last = slash == std::string::npos ? done : done.substr(slash + 1);
      if (done.empty() || last == "..") done = Joined(done, "..");
      else if (done != "/") done = slash == std::string::npos ? "" : slash == 0 ? "/" : done.substr(0, slash);
      continue;
    }
    const std::string here = Joined(done, part);
    struct stat st {};
    if (lstat(here.c_str(), &st) != 0) {
      done = here;
      for (const std::string& p : rest) done = Joined(done, p);
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      done = here;
      continue;
    }
    if (refused && !MayFollow(st.st_uid)) {
      *refused = here + " is a symbolic link of another user (" + OwnerName(st.st_uid) + "): it is not followed";
      errno = EPERM;
      return std::nullopt;
    }
    if (++hops > kMostLinks) {
      errno = ELOOP;
      return std::nullopt;
    }
    std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n;
    while ((n = readlink(here.c_str(), buffer.data(), buffer.size())) >= 0 &&
           static_cast<size_t>(n) == buffer.size())
      buffer.resize(buffer.size() * 2);
    if (n < 0) return std::nullopt;
    const std::string link(buffer.data(), static_cast<size_t>(n));
    followed = true;
    std::deque<std::string> parts = PartsOf(link);
    rest.insert(rest.begin(), parts.begin(), parts.end());
    if (!link.empty() && link[0] == '/') done = "/";
  }
  if (!followed) return path;
  return done.empty() ? std::string(".") : done;
}

// Opens FOLDER (a way without links, as FollowLinks gives it) name by name, none of them
// followed if it is a link now: the folder held is the one the way led to when it was checked,
// whatever is put on the way later. Returns its descriptor (an O_PATH one, which needs no
// permission to read the folder), or -1 with errno set.
int HoldFolder(const std::string& folder) {
  const bool absolute = !folder.empty() && folder[0] == '/';
  int fd = open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (const std::string& part : PartsOf(folder)) {
    if (fd < 0) break;
    if (part == ".") continue;
    const int next = openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int err = errno;
    close(fd);
    fd = next;
    errno = err;
  }
  return fd;
}

// The name through which the folder held as FD is reached ("/proc/self/fd/N", which leads to
// that very folder whatever stands at its own name now); SHOWN (its own name) where the system
// has no such names.
std::string HeldFolderName(int fd, const std::string& shown) {
  const std::string at = "/proc/self/fd/" + std::to_string(fd);
  struct stat held {}, reached {};
  if (fstat(fd, &held) == 0 && stat(at.c_str(), &reached) == 0 && held.st_dev == reached.st_dev &&
      held.st_ino == reached.st_ino)
    return at;
  return shown;
}

bool IsLetterOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Letters or digits that nobody can guess.
std::string RandomSuffix() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kSuffixLength];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t v = static_cast<uint64_t>(now.tv_nsec) * 2654435761u ^ static_cast<uint64_t>(getpid()) << 20 ^
                 reinterpret_cast<uintptr_t>(&now);
    for (unsigned char& b : bytes) {
      b = static_cast<unsigned char>(v);
      v = v >> 8 | v << 56;
    }
  }
  std::string out;
  for (unsigned char b : bytes) out.push_back(kLetters[b % (sizeof kLetters - 1)]);
  return out;
}

// The longest name FOLDER takes (NAME_MAX of its file system).
size_t LongestName(const std::string& folder) {
  const long most = pathconf(folder.c_str(), _PC_NAME_MAX);
  return most > 0 ? static_cast<size_t>(most) : kUsualLongestName;
}

// What stands for NAME in the name of one of its temporary files in FOLDER: NAME itself when the
// temporary file's name fits the folder's longest name, else as much of its start as fits and
// "~" + a mark of the whole name.
std::string TemporaryStem(const std::string& folder, std::string_view name) {
  const size_t longest = LongestName(folder);
  const size_t added = 1 + kMark.size() + kSuffixLength;
  return NameThatFits(name, longest > added ? longest - added : 1);
}

std::string NewTemporaryName(const std::string& folder, const std::string& name) {
  return folder + "/." + TemporaryStem(folder, name) + std::string(kMark) + RandomSuffix();
}

// The stem (TemporaryStem) of the file that the temporary file NAME (without folder) replaces;
// empty when NAME is not made as a temporary file's name.
std::string StemOfTemporary(std::string_view name) {
  if (name.size() < 1 + 1 + kMark.size() + kSuffixLength || name[0] != '.') return {};
  const size_t mark = name.size() - kSuffixLength - kMark.size();
  if (name.substr(mark, kMark.size()) != kMark) return {};
  for (char c : name.substr(mark + kMark.size()))
    if (!IsLetterOrDigit(c)) return {};
  return std::string(name.substr(1, mark - 1));
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The lock that marks a temporary file as its writer's: an open-file-description lock on one
// byte far past any data, so it neither meets the flock() a writer by name may take on the file
// (the device database's writer does) nor any lock on the data. TYPE is F_WRLCK for the
// writer (its descriptor is open for writing), F_RDLCK for a cleaner's test and for the old
// file a set keeps aside (which may be open for reading only). Not waiting.
bool TakeMark(int fd, short type) {
  struct flock mark {};
  mark.l_type = type;
  mark.l_whence = SEEK_SET;
  mark.l_start = static_cast<off_t>(1) << 62;
  mark.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &mark) == 0;
}

// Whether anybody but the holder of FD holds the mark (for reading or writing).
bool MarkHeldElsewhere(int fd) {
  struct flock mark {};
  mark.l_type = F_WRLCK;
  mark.l_whence = SEEK_SET;
  mark.l_start = static_cast<off_t>(1) << 62;
  mark.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &mark) != 0 || mark.l_type != F_UNLCK;
}

// Takes the lock of the temporary file just created as FD at TEMP: a second descriptor of the
// same open file holds it until the file is renamed or removed. False when somebody else got
// to the name first (a cleaner that took it for a left one).
bool LockTemporary(int fd, const std::string& temp, int& lock_fd) {
  lock_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (lock_fd < 0) return false;
  struct stat ours {}, named {};
  if (TakeMark(lock_fd, F_WRLCK) && fstat(fd, &ours) == 0 && lstat(temp.c_str(), &named) == 0 &&
      SameFile(ours, named))
    return true;
  close(lock_fd);
  lock_fd = -1;
  return false;
}

// Creates a new temporary file for NAME in FOLDER with MODE (less the umask), locks it and
// enters it in the table of temporary files, with the ending signals held off in between so
// that no signal finds the file unlisted. Returns the descriptor (-1, errno set, on failure).
int CreateTemporary(const std::string& folder, const std::string& name, mode_t mode, std::string& temp,
                    int& lock_fd, int& slot) {
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, sig);
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  int fd = -1;
  int err = EEXIST;
  for (int attempt = 0; attempt < 100 && fd < 0 && err == EEXIST; ++attempt) {
    temp = NewTemporaryName(folder, name);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    err = errno;
    if (fd >= 0 && !LockTemporary(fd, temp, lock_fd)) {
      // Taken away at once: whoever took it removes it; this writer tries another name.
      close(fd);
      fd = -1;
      err = EEXIST;
    }
  }
  if (fd >= 0) slot = RegisterTemporaryFile(temp.c_str());
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = err;
  return fd;
}

// Holds off the signals that end a program, so that no signal finds a file made but not yet
// in the table of temporary files.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, sig);
    pthread_sigmask(SIG_BLOCK, &ending, &before_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// Creates a folder only this user may enter, named as a temporary file of NAME in FOLDER, for a
// writer by name: the file it writes lies inside, where nobody else can put a link in its
// place. The folder is held (its descriptor, with the mark a cleaner respects) and entered in
// the table of temporary files. Returns the folder's descriptor (-1, errno set, on failure).
int CreatePrivateFolder(const std::string& folder, const std::string& name, std::string& made, int& slot) {
  int err = EEXIST;
  for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
    made = NewTemporaryName(folder, name);
    if (mkdir(made.c_str(), 0700) != 0) {
      err = errno;
      continue;
    }
    const int fd = open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat held {}, named {};
    if (fd >= 0 && TakeMark(fd, F_RDLCK) && fstat(fd, &held) == 0 && lstat(made.c_str(), &named) == 0 &&
        SameFile(held, named)) {
      slot = RegisterTemporaryFile(made.c_str());
      return fd;
    }
    // Taken away at once: this writer tries another name.
    if (fd >= 0) close(fd);
    err = EEXIST;
  }
  errno = err;
  return -1;
}

// Removes what the folder held open as FD holds (its files) and then the folder at PATH, when
// that is still the same folder.
void RemovePrivateFolder(int fd, const std::string& path) {
  const int listing = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (listing >= 0) {
    if (DIR* dir = fdopendir(listing)) {
      std::vector<std::string> names;
      while (const dirent* entry = readdir(dir)) {
        const std::string n = entry->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      closedir(dir);
      for (const std::string& n : names) unlinkat(fd, n.c_str(), 0);
    } else {
      close(listing);
    }
  }
  struct stat held {}, named {};
  if (fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && SameFile(held, named))
    unlinkat(AT_FDCWD, path.c_str(), AT_REMOVEDIR);
}

// Opens the device or FIFO TARGET (ST its status; SHOWN its name for messages) for writing in place. Opened without waiting:
// a FIFO nobody reads is an error at once (ENXIO), never a wait for a reader that may never
// come; a terminal without carrier opens all the same. Once open, writes wait as usual.
// Returns the descriptor, or -1 with errno set and WHY saying why.
int OpenInPlace(const std::string& target, const std::string& shown, const struct stat& st, std::string& why) {
  const int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    const int err = errno;
    why = err == ENXIO && S_ISFIFO(st.st_mode) ? "no program reads the FIFO " + shown : Reason(err);
    errno = err;
    return -1;
  }
  struct stat opened {};
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &opened) != 0 || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int err = errno;
    close(fd);
    why = Reason(err);
    errno = err;
    return -1;
  }
  if (S_ISREG(opened.st_mode) || S_ISDIR(opened.st_mode)) {
    // What stood there was replaced by a file meanwhile: it is not written in place.
    close(fd);
    why = "it changed while it was opened";
    errno = EAGAIN;
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

ReplacingFile::~ReplacingFile() {
  Abandon();
  ReleaseOld();
}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept { *this = std::move(other); }

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept {
  if (this == &other) return *this;
  Abandon();
  ReleaseOld();
  shown_ = std::move(other.shown_);
  target_ = std::move(other.target_);
  folder_fd_ = std::exchange(other.folder_fd_, -1);
  at_ = std::move(other.at_);
  target_name_ = std::move(other.target_name_);
  temp_ = std::move(other.temp_);
  dir_ = std::move(other.dir_);
  inner_ = std::move(other.inner_);
  by_name_ = std::move(other.by_name_);
  buffer_ = std::move(other.buffer_);
  write_error_ = std::move(other.write_error_);
  write_errno_ = other.write_errno_;
  reason_ = std::move(other.reason_);
  fd_ = std::exchange(other.fd_, -1);
  lock_fd_ = std::exchange(other.lock_fd_, -1);
  dir_fd_ = std::exchange(other.dir_fd_, -1);
  slot_ = std::exchange(other.slot_, -1);
  dir_slot_ = std::exchange(other.dir_slot_, -1);
  temp_dev_ = other.temp_dev_;
  temp_ino_ = other.temp_ino_;
  owner_ = other.owner_;
  group_ = other.group_;
  mode_ = other.mode_;
  keep_mode_ = other.keep_mode_;
  open_ = std::exchange(other.open_, false);
  finished_ = std::exchange(other.finished_, false);
  in_place_ = std::exchange(other.in_place_, false);
  writer_ = other.writer_;
  kept_target_ = std::move(other.kept_target_);
  kept_shown_ = std::move(other.kept_shown_);
  aside_ = std::move(other.aside_);
  aside_shown_ = std::move(other.aside_shown_);
  aside_fd_ = std::exchange(other.aside_fd_, -1);
  kept_fd_ = std::exchange(other.kept_fd_, -1);
  new_dev_ = other.new_dev_;
  new_ino_ = other.new_ino_;
  kept_ = std::exchange(other.kept_, false);
  other.temp_.clear();
  other.dir_.clear();
  other.by_name_.clear();
  return *this;
}

void ReplacingFile::Reset() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  // The locks go last, once the temporary file is gone or renamed.
  if (lock_fd_ >= 0) close(lock_fd_);
  lock_fd_ = -1;
  if (dir_fd_ >= 0) close(dir_fd_);
  dir_fd_ = -1;
  ForgetTemporaryFile(slot_);
  ForgetTemporaryFile(dir_slot_);
  slot_ = -1;
  dir_slot_ = -1;
  // The folder last: the names above are reached through it until they are forgotten.
  if (folder_fd_ >= 0) close(folder_fd_);
  folder_fd_ = -1;
  open_ = false;
  finished_ = false;
  by_name_.clear();
  buffer_.clear();
  buffer_.shrink_to_fit();
}

void ReplacingFile::RemoveTemporary() {
  if (in_place_) return;
  if (dir_fd_ >= 0) {
    RemovePrivateFolder(dir_fd_, dir_);
  } else if (!temp_.empty() && TemporaryIsOurs()) {
    // Only while the name is still the file this object made: whatever took its place stays.
    unlink(temp_.c_str());
  }
}

bool ReplacingFile::Fail(const std::string& why, std::string* error, int err) {
  RemoveTemporary();
  Reset();
  reason_ = err != 0 ? Reason(err) : std::string();
  if (error) *error = why;
  return false;
}

bool ReplacingFile::TemporaryIsOurs() const {
  struct stat st {};
  if (dir_fd_ >= 0)
    return fstatat(dir_fd_, inner_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
  return lstat(temp_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == temp_dev_ && st.st_ino == temp_ino_;
}

bool ReplacingFile::Open(const std::filesystem::path& path, std::string* error, Writer writer) {
  Abandon();
  ReleaseOld();
  shown_ = path.string();
  writer_ = writer;
  write_error_.clear();
  write_errno_ = 0;
  reason_.clear();
  temp_.clear();
  dir_.clear();
  inner_.clear();
  by_name_.clear();
  in_place_ = false;
  keep_mode_ = false;
  std::string refused;
  std::optional<std::string> target = FollowLinks(shown_, &refused);
  if (!target) {
    const int err = errno;
    if (!refused.empty()) {
      Fail("cannot write " + shown_ + ": " + refused, error);
      reason_ = refused;
      return false;
    }
    return Fail("cannot write " + shown_ + ": " + Reason(err), error, err);
  }
  target_ = *target;
  const std::string folder = ParentOf(target_);
  target_name_ = target_.substr(target_.find_last_of('/') + 1);
  // From here on the folder is reached through its descriptor: a link put on the way later (in
  // place of a folder another user may rename) is never passed.
  folder_fd_ = HoldFolder(folder);
  if (folder_fd_ < 0) {
    const int err = errno;
    return Fail("cannot write " + shown_ + ": " + (err == ENOTDIR || err == ELOOP ? "its folder changed while it was opened"
                                                                                  : Reason(err)),
                error, err);
  }
  at_ = HeldFolderName(folder_fd_, folder);
  const std::string at_target = InFolder(target_name_);
  struct stat st {};
  const bool exists = stat(at_target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return Fail("cannot write " + shown_ + ": " + Reason(EISDIR), error, EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    // A device, FIFO or terminal: written in place. A writer by name opens it itself; the
    // descriptor opened here holds a FIFO's reader until the write is finished.
    in_place_ = true;
    std::string why;
    fd_ = OpenInPlace(at_target, target_, st, why);
    if (fd_ < 0) {
      const int err = errno;
      Fail("cannot write " + shown_ + ": " + why, error, err);
      reason_ = why;
      return false;
    }
    open_ = true;
    return true;
  }
  const std::string& name = target_name_;
  // A name the folder cannot take is refused before anything is written.
  if (name.size() > LongestName(at_)) return Fail("cannot write " + shown_ + ": " + Reason(ENAMETOOLONG), error, ENAMETOOLONG);
  // What killed writers of this very file left goes first: on a full disk it may be what
  // fills it.
  RemoveLeftTemporaries(at_, {name});
  const mode_t mode = exists ? 0600 : 0666;
  if (writer_ == Writer::kThisObject) {
    fd_ = CreateTemporary(at_, name, mode, temp_, lock_fd_, slot_);
    if (fd_ < 0) {
      const int err = errno;
      temp_.clear();
      return Fail("cannot create a temporary file in " + folder + ": " + Reason(err), error, err);
    }
  } else {
    // A writer by name gets the file inside a folder of its own, reached through that folder's
    // descriptor: nobody can swap a link in under either name while it writes, reads or
    // replaces the file.
    SignalsHeld held;
    dir_fd_ = CreatePrivateFolder(at_, name, dir_, dir_slot_);
    if (dir_fd_ < 0) {
      const int err = errno;
      dir_.clear();
      return Fail("cannot create a temporary folder in " + folder + ": " + Reason(err), error, err);
    }
    inner_ = name;
    temp_ = dir_ + "/" + name;
    fd_ = openat(dir_fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd_ < 0) {
      const int err = errno;
      return Fail("cannot create a temporary file in " + Shown(dir_) + ": " + Reason(err), error, err);
    }
    slot_ = RegisterTemporaryFile(temp_.c_str());
  }
  struct stat made {};
  if (fstat(fd_, &made) != 0) {
    const int err = errno;
    return Fail("cannot write " + shown_ + ": " + Reason(err), error, err);
  }
  temp_dev_ = made.st_dev;
  temp_ino_ = made.st_ino;
  if (exists) {
    // The owner first: a change of owner clears the set-id bits the mode then restores. The
    // mode itself is given when the file is finished, so that a writer by name may still open
    // a file whose old mode takes no writes.
    owner_ = st.st_uid;
    group_ = st.st_gid;
    if (fchown(fd_, owner_, group_) != 0) {
      // Only the owner's own groups are allowed; the mode is what matters.
    }
    mode_ = st.st_mode & 07777;
    keep_mode_ = true;
  }
  open_ = true;
  if (writer_ == Writer::kByName) {
    const std::string own = "/proc/self/fd/" + std::to_string(dir_fd_) + "/" + name;
    struct stat reached {};
    by_name_ = stat(own.c_str(), &reached) == 0 && SameFile(reached, made) ? own : temp_;
    if (close(std::exchange(fd_, -1)) != 0) {
      const int err = errno;
      return Fail("cannot write " + shown_ + ": " + Reason(err), error, err);
    }
  }
  return true;
}

bool ReplacingFile::FlushBuffer() {
  if (buffer_.empty() || !write_error_.empty()) return write_error_.empty();
  if (fd_ < 0) {
    write_errno_ = EBADF;
    write_error_ = Reason(EBADF);
    return false;
  }
  if (!WriteAll(fd_, buffer_.data(), buffer_.size())) {
    write_errno_ = errno;
    write_error_ = Reason(write_errno_);
  }
  buffer_.clear();
  return write_error_.empty();
}

bool ReplacingFile::Write(std::string_view data) {
  if (!open_ || finished_ || !write_error_.empty()) return false;
  if (writer_ == Writer::kByName) {
    write_error_ = "the file is written by name";
    return false;
  }
  if (buffer_.size() + data.size() > kBufferLimit) {
    if (!FlushBuffer()) return false;
    if (data.size() >= kBufferLimit) {
      if (!WriteAll(fd_, data.data(), data.size())) {
        write_errno_ = errno;
        write_error_ = Reason(write_errno_);
      }
      return write_error_.empty();
    }
  }
  buffer_.append(data);
  return true;
}

bool ReplacingFile::Commit(std::string* error,
                           const std::function<bool(const std::string& target, std::string* error)>& before_replace) {
  if (!Finish(error)) return false;
  if (in_place_) {
    Reset();
    return true;
  }
  if (before_replace && !before_replace(target_, error)) {
    Abandon();
    return false;
  }
  return Replace(error);
}

bool ReplacingFile::Finish(std::string* error) {
  if (!open_) {
    reason_ = Reason(EBADF);
    if (error) *error = "cannot write " + shown_ + ": " + Reason(EBADF);
    return false;
  }
  if (finished_) return true;
  const std::string cannot = "cannot write " + shown_ + ": ";
  if (!FlushBuffer()) return Fail(cannot + write_error_, error, write_errno_);
  if (in_place_) {
    // Devices and FIFOs take no flush to a disk; their close is checked all the same.
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && close(fd) != 0) {
      const int err = errno;
      Reset();
      reason_ = Reason(err);
      if (error) *error = cannot + Reason(err);
      return false;
    }
    finished_ = true;
    return true;
  }
  if (dir_fd_ >= 0) {
    // What the writer by name left at the name in its folder (it may have replaced the file
    // there itself) reaches the disk through a descriptor of our own.
    fd_ = openat(dir_fd_, inner_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      const int err = fd_ < 0 || errno == 0 ? (fd_ < 0 ? errno : EINVAL) : errno;
      return Fail(cannot + Reason(err), error, err);
    }
    if (keep_mode_ && fchown(fd_, owner_, group_) != 0) {
      // As at Open: the mode is what matters.
    }
  }
  if (fd_ < 0) return Fail(cannot + Reason(EBADF), error, EBADF);
  if (keep_mode_ && fchmod(fd_, mode_) != 0) {
    const int err = errno;
    return Fail(cannot + Reason(err), error, err);
  }
  if (fsync(fd_) != 0) {
    const int err = errno;
    return Fail(cannot + Reason(err), error, err);
  }
  if (close(std::exchange(fd_, -1)) != 0) {
    const int err = errno;
    return Fail(cannot + Reason(err), error, err);
  }
  finished_ = true;
  return true;
}

bool ReplacingFile::CanReplace(std::string* error, std::string* reason) const {
  if (!open_) {
    if (error) *error = "cannot replace " + shown_ + ": " + Reason(EBADF);
    if (reason) *reason = Reason(EBADF);
    return false;
  }
  if (in_place_) return true;
  struct stat dir {}, old {};
  int err = 0;
  if (stat(at_.c_str(), &dir) != 0) {
    err = errno;
  } else if (faccessat(AT_FDCWD, at_.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    err = errno;
  } else if (lstat(InFolder(target_name_).c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) {
      err = EISDIR;
    } else if ((dir.st_mode & S_ISVTX) && geteuid() != 0 && old.st_uid != geteuid() && dir.st_uid != geteuid()) {
      // In a folder such as /tmp only the file's owner may replace it.
      err = EPERM;
    }
  } else if (errno != ENOENT) {
    err = errno;
  }
  // The new file must still be where it was written.
  if (err == 0 && !TemporaryIsOurs()) err = ENOENT;
  if (err != 0 && error) *error = "cannot replace " + shown_ + ": " + Reason(err);
  if (err != 0 && reason) *reason = Reason(err);
  return err == 0;
}

bool ReplacingFile::Replace(std::string* error) {
  if (!finished_ && !Finish(error)) return false;
  if (in_place_) {
    Reset();
    return true;
  }
  // Whatever took the temporary file's name meanwhile is not renamed over the file.
  struct stat renamed {};
  const bool ours = dir_fd_ >= 0 ? fstatat(dir_fd_, inner_.c_str(), &renamed, AT_SYMLINK_NOFOLLOW) == 0 &&
                                       S_ISREG(renamed.st_mode)
                                 : lstat(temp_.c_str(), &renamed) == 0 && S_ISREG(renamed.st_mode) &&
                                       renamed.st_dev == temp_dev_ && renamed.st_ino == temp_ino_;
  if (!ours) {
    RemoveTemporary();
    Reset();
    reason_ = "the new file was removed or replaced before it was put in place";
    if (error) *error = "cannot replace " + shown_ + ": " + reason_;
    return false;
  }
  const int moved = dir_fd_ >= 0 ? renameat(dir_fd_, inner_.c_str(), folder_fd_, target_name_.c_str())
                                 : renameat(AT_FDCWD, temp_.c_str(), folder_fd_, target_name_.c_str());
  if (moved != 0) {
    const int err = errno;
    return Fail("cannot replace " + shown_ + ": " + Reason(err), error, err);
  }
  new_dev_ = renamed.st_dev;
  new_ino_ = renamed.st_ino;
  if (dir_fd_ >= 0) RemovePrivateFolder(dir_fd_, dir_);
  Reset();
  return true;
}

bool ReplacingFile::ReplaceKeepingOld(std::string* error) {
  if (!finished_ && !Finish(error)) return false;
  if (in_place_) return Replace(error);
  ReleaseOld();
  // The folder stays held while the old file is kept aside: the set may put it back later.
  const int kept_fd = fcntl(folder_fd_, F_DUPFD_CLOEXEC, 0);
  if (kept_fd < 0) {
    const int err = errno;
    return Fail("cannot replace " + shown_ + ": " + Reason(err), error, err);
  }
  const std::string shown_folder = ParentOf(target_);
  const std::string folder = HeldFolderName(kept_fd, shown_folder);
  const std::string name = target_name_;
  const std::string target = folder + "/" + name;
  auto shown = [&](const std::string& at) { return shown_folder + at.substr(folder.size()); };
  struct stat old {};
  bool renamed_aside = false;
  std::string aside;
  int aside_fd = -1;
  if (lstat(target.c_str(), &old) == 0 && !S_ISDIR(old.st_mode)) {
    // A second name for the old file, made as a temporary file's is: never a name in use.
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
      aside = NewTemporaryName(folder, name);
      err = link(target.c_str(), aside.c_str()) == 0 ? 0 : errno;
    }
    if (err != 0) {
      // A file system without hard links: the old file itself moves aside for the moment.
      err = EEXIST;
      for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
        aside = NewTemporaryName(folder, name);
        struct stat taken {};
        if (lstat(aside.c_str(), &taken) == 0) continue;
        err = rename(target.c_str(), aside.c_str()) == 0 ? 0 : errno;
      }
      if (err != 0) {
        close(kept_fd);
        return Fail("cannot replace " + shown_ + ": " + Reason(err), error, err);
      }
      renamed_aside = true;
    }
    // Held like a temporary file being written, so that no cleaner takes it for a left one.
    aside_fd = open(aside.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (aside_fd >= 0 && !TakeMark(aside_fd, F_RDLCK)) {
      close(aside_fd);
      aside_fd = -1;
    }
  }
  if (!Replace(error)) {
    // The old file is still in place, or goes back there.
    if (!aside.empty()) {
      if (renamed_aside) rename(aside.c_str(), target.c_str());
      else unlink(aside.c_str());
    }
    if (aside_fd >= 0) close(aside_fd);
    close(kept_fd);
    return false;
  }
  kept_target_ = target;
  kept_shown_ = shown(target);
  aside_ = aside;
  aside_shown_ = aside.empty() ? std::string() : shown(aside);
  aside_fd_ = aside_fd;
  kept_fd_ = kept_fd;
  kept_ = true;
  return true;
}

bool ReplacingFile::PutBack(std::string* error) {
  if (!kept_) return true;
  int err = 0;
  if (!aside_.empty()) {
    if (rename(aside_.c_str(), kept_target_.c_str()) != 0) err = errno;
  } else {
    // There was no file before: the new one goes, unless something else took its place.
    struct stat now {};
    if (lstat(kept_target_.c_str(), &now) == 0 && now.st_dev == new_dev_ && now.st_ino == new_ino_ &&
        unlink(kept_target_.c_str()) != 0)
      err = errno;
  }
  if (aside_fd_ >= 0) close(std::exchange(aside_fd_, -1));
  if (kept_fd_ >= 0) close(std::exchange(kept_fd_, -1));
  kept_ = false;
  if (err != 0) {
    reason_ = Reason(err);
    // The old file keeps its second name: it is not removed.
    if (error)
      *error = "cannot put " + kept_shown_ + " back" + (aside_.empty() ? "" : " from " + aside_shown_) + ": " + reason_;
    aside_.clear();
    return false;
  }
  aside_.clear();
  return true;
}

void ReplacingFile::ReleaseOld() {
  if (!kept_) return;
  if (!aside_.empty()) unlink(aside_.c_str());
  if (aside_fd_ >= 0) close(std::exchange(aside_fd_, -1));
  if (kept_fd_ >= 0) close(std::exchange(kept_fd_, -1));
  aside_.clear();
  kept_ = false;
}

std::string ReplacingFile::Shown(const std::string& name) const {
  if (name.compare(0, at_.size(), at_) != 0) return name;
  return ParentOf(target_) + name.substr(at_.size());
}

void ReplacingFile::Abandon() {
  if (!open_) return;
  RemoveTemporary();
  Reset();
}

bool WriteFileAtomic(const fs::path& path, std::string_view data, std::string* error) {
  ReplacingFile file;
  if (!file.Open(path, error)) return false;
  file.Write(data);
  return file.Commit(error);
}

bool AppendToFile(const fs::path& path, std::string_view data, std::string* error, std::string* reason) {
  const std::string shown = path.string();
  const std::string cannot = "cannot write " + shown + ": ";
  // ERRNO is left as the failure's own.
  auto fail = [&](const std::string& why, int err) {
    if (error) *error = cannot + why;
    if (reason) *reason = why;
    errno = err;
    return false;
  };
  std::string refused;
  const std::optional<std::string> target = FollowLinks(shown, &refused);
  if (!target) {
    const int err = errno;
    return fail(refused.empty() ? Reason(err) : refused, err);
  }
  // The folder is reached through its descriptor, as a replace reaches it.
  const int folder = HoldFolder(ParentOf(*target));
  if (folder < 0) {
    const int err = errno;
    return fail(err == ENOTDIR || err == ELOOP ? "its folder changed while it was opened" : Reason(err), err);
  }
  const std::string at = HeldFolderName(folder, ParentOf(*target)) + "/" + target->substr(target->find_last_of('/') + 1);
  struct stat st {};
  const bool exists = stat(at.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    close(folder);
    return fail(Reason(EISDIR), EISDIR);
  }
  if (exists && !S_ISREG(st.st_mode)) {
    std::string why;
    const int fd = OpenInPlace(at, *target, st, why);
    const int open_err = errno;
    close(folder);
    if (fd < 0) return fail(why, open_err);
    int err = WriteAll(fd, data.data(), data.size()) ? 0 : errno;
    if (close(fd) != 0 && err == 0) err = errno;
    return err == 0 || fail(Reason(err), err);
  }
  // O_NOFOLLOW: the end of the chain must still be no link when it is opened.
  const int fd = open(at.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  const int open_err = errno;
  close(folder);
  if (fd < 0) return fail(Reason(open_err), open_err);
  struct stat opened {};
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    close(fd);
    return fail("it changed while it was opened", EAGAIN);
  }
  int err = 0;
  if (!WriteAll(fd, data.data(), data.size()) || fsync(fd) != 0) {
    err = errno;
    // What was added goes: the file holds what it held before.
    if (ftruncate(fd, opened.st_size) != 0) {
      // The lines before stay whole all the same.
    }
  }
  if (close(fd) != 0 && err == 0) err = errno;
  return err == 0 || fail(Reason(err), err);
}

bool WriteFileWithBackup(const fs::path& path, std::string_view data, const fs::path& backup, std::string* error) {
  fs::path folder = backup.parent_path();
  if (folder.empty()) folder = ".";
  const std::string backup_name = backup.filename().string();
  // The backup's folder is reached by no link of another user either.
  std::string refused;
  if (!FollowLinks(folder.string(), &refused) && !refused.empty()) {
    if (error) *error = "cannot write the backup " + backup.string() + ": " + refused;
    return false;
  }
  // What killed saves left on the way to the backup goes first, as the file's own left
  // temporary files go when it is opened.
  RemoveLeftTemporaries(folder, {backup_name});
  ReplacingFile file;
  if (!file.Open(path, error)) return false;
  file.Write(data);
  return file.Commit(error, [&](const std::string& target, std::string* why) {
    struct stat st {};
    if (lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
    // In a folder with the sticky bit that is not this user's, a second name of another user's
    // file can be made but neither renamed nor removed by this user: it would stay for good, a
    // hidden name of that file. Its bytes are copied then.
    struct stat dir {};
    const bool second_name_stays = geteuid() != 0 && st.st_uid != geteuid() &&
                                   stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) != 0 &&
                                   dir.st_uid != geteuid();
    // The old file itself becomes the backup through a second name, so it is never copied
    // half; where the file system has no second names its bytes are copied. The second name
    // is a temporary file of the backup's, held and listed as one until it is renamed: a kill
    // in between leaves it to the next save's clean-up above.
    if (!second_name_stays) {
      SignalsHeld held;
      int err = EEXIST;
      std::string second;
      for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
        second = NewTemporaryName(folder.string(), backup_name);
        err = link(target.c_str(), second.c_str()) == 0 ? 0 : errno;
      }
      if (err == 0) {
        const int slot = RegisterTemporaryFile(second.c_str());
        const int mark = open(second.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (mark >= 0) TakeMark(mark, F_RDLCK);
        const bool renamed = rename(second.c_str(), backup.c_str()) == 0;
        if (!renamed) unlink(second.c_str());
        ForgetTemporaryFile(slot);
        if (mark >= 0) close(mark);
        if (renamed) return true;
      }
    }
    std::optional<std::string> old = ReadNamedFile(target, bounds::kSource);
    std::string copy_error;
    if (old && WriteFileAtomic(backup, *old, &copy_error)) return true;
    if (why) *why = "cannot write the backup " + backup.string() + (copy_error.empty() ? "" : ": " + copy_error);
    return false;
  });
}

int RemoveLeftTemporaries(const fs::path& folder, const std::vector<std::string>& replaced) {
  const std::string dir_name = folder.empty() ? std::string(".") : folder.string();
  std::vector<std::string> stems;
  for (const std::string& name : replaced) stems.push_back(TemporaryStem(dir_name, name));
  DIR* dir = opendir(dir_name.c_str());
  if (!dir) return 0;
  std::vector<std::string> candidates;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    const std::string stem = StemOfTemporary(name);
    if (!stem.empty() && std::find(stems.begin(), stems.end(), stem) != stems.end()) candidates.push_back(name);
  }
  closedir(dir);
  int removed = 0;
  for (const std::string& name : candidates) {
    const std::string path = dir_name + "/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat held {}, named {};
    // Only a regular file of this user, or a folder of a writer by name (this user's alone), that
    // nobody holds (a writer, or a set that keeps an old file aside), and still the one at that
    // name.
    const bool own = fstat(fd, &held) == 0 && held.st_uid == geteuid() &&
                     (S_ISREG(held.st_mode) || (S_ISDIR(held.st_mode) && (held.st_mode & 07777) == 0700));
    if (own && TakeMark(fd, F_RDLCK) && !MarkHeldElsewhere(fd) && lstat(path.c_str(), &named) == 0 &&
        SameFile(held, named)) {
      if (S_ISDIR(held.st_mode)) {
        RemovePrivateFolder(fd, path);
        if (lstat(path.c_str(), &named) != 0) ++removed;
      } else if (unlink(path.c_str()) == 0) {
        ++removed;
      }
    }
    close(fd);
  }
  return removed;
}

std::string LinkTarget(const std::string& path) { return FollowLinks(path).value_or(std::string()); }

std::string RefusedLink(const std::string& path) {
  std::string refused;
  FollowLinks(path, &refused);
  return refused;
}

}  // namespace jx
