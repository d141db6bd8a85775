#include "common/ui_qt/jx_qt_state.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QSettings>
#include <QString>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/dirs/jx_dirs.h"
#include "common/paths/jx_replacing_file.h"

namespace jx {

namespace {

namespace fs = std::filesystem;

// Qt's state file and the lock file Qt makes beside it while it replaces the file.
constexpr const char* kQtStateNames[] = {"QtProject.conf", "QtProject.conf.lock"};
// Where Qt's per-user settings point when the suite's folder cannot be used: a name under which
// no file can be made (a device is no folder), so Qt reads nothing and writes nothing.
constexpr const char* kNowhere = "/dev/null";

// Why FOLDER (a way without links) is no folder Qt may keep its state in; empty when it is one.
std::string Unfit(const fs::path& folder) {
  const uid_t me = geteuid();
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return folder.string() + " is no folder";
  if (st.st_uid != me) return folder.string() + " is not the user's own";
  if ((st.st_mode & 077) != 0) return folder.string() + " is open to other users (mode 0700 expected)";
  // No folder on the way may let another user rename what it holds: each is the user's or
  // root's, and one that every user may write keeps what is not theirs (the sticky bit, as
  // /tmp).
  for (fs::path up = folder.parent_path(); !up.empty(); up = up.parent_path()) {
    struct stat way {};
    if (lstat(up.c_str(), &way) != 0 || !S_ISDIR(way.st_mode)) return up.string() + " is no folder";
    if (way.st_uid != me && way.st_uid != 0) return up.string() + " belongs to another user";
    if ((way.st_mode & S_IWOTH) && !(way.st_mode & S_ISVTX)) return up.string() + " may be changed by every user";
    if (up == up.root_path()) break;
  }
  for (const char* name : kQtStateNames) {
    const fs::path file = folder / name;
    struct stat at {};
    if (lstat(file.c_str(), &at) != 0) continue;
    if (!S_ISREG(at.st_mode)) return file.string() + " is no regular file";
    if (at.st_uid != me) return file.string() + " is not the user's own";
  }
  return {};
}

void PointQtAt(const std::string& folder) {
  const QString path = QString::fromStdString(folder);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
}

}  // namespace

std::string KeepQtStatePrivate(const std::string& state_dir, std::string* why) {
  std::string reason;
  std::string folder;
  if (state_dir.empty()) {
    reason = "there is no state folder (neither XDG_STATE_HOME nor HOME is set)";
  } else {
    std::error_code ec;
    const std::string named = fs::absolute(fs::path(state_dir) / "qt", ec).string();
    reason = RefusedLink(named);
    if (reason.empty()) {
      // Every link of the way followed: Qt gets a way that passes none.
      folder = LinkTarget(named);
      if (folder.empty()) reason = named + " is a link that leads to no folder";
    }
    if (reason.empty()) {
      MakePrivateFolder(folder);
      reason = Unfit(fs::path(folder).lexically_normal());
    }
  }
  if (why) *why = reason;
  if (!reason.empty()) folder = kNowhere;
  PointQtAt(folder);
  return folder;
}

void KeepQtStatePrivate(const char* program) {
  std::string why;
  KeepQtStatePrivate(UserStateDir(), &why);
  if (!why.empty())
    std::fprintf(stderr, "%s: the file dialogs keep no history in this run: %s\n", program, why.c_str());
}

}  // namespace jx
