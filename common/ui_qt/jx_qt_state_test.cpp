// Where Qt's own state file goes: the folder the suite checks, or nowhere, by every rule of the
// check. Each case writes through QSettings as the file dialogs do and looks where it went.
#include "common/ui_qt/jx_qt_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <iostream>
#include <unistd.h>

#include <QSettings>
#include <QString>
#include <filesystem>
#include <functional>
#include <string>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"

namespace jx {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 65534;  // nobody

// What the file dialogs do: a value of theirs written and synced.
QSettings::Status WriteAsTheDialogsDo() {
  // The path set by QSettings::setPath counts only for objects made afterwards, so this one has to
  // be built after KeepQtStatePrivate has run.
  QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
  settings.setValue(QStringLiteral("FileDialog/qtVersion"), QStringLiteral("test"));
  // Writes at once; without it status() would be read before the file had been tried.
  settings.sync();
  return settings.status();
}

// Each case prepares a state folder in a fresh temporary directory, lets KeepQtStatePrivate judge
// it, then writes through QSettings. An accepted folder must hold the value; a refused one must
// give the expected reason and leave no file of the user's there.
TEST(QtState, GoesToTheFolderTheSuiteChecksOrNowhere) {
  struct Case {
    const char* what;
    // Set for cases that use chown or lchown to give something to another user.
    bool needs_root;
    // Prepares the case's folder DIR (the state folder is DIR/state); returns the state folder.
    std::function<std::string(const std::string& dir)> prepare;
    const char* why;  // a part of the reason the folder is not used; "" when it is used
  } cases[] = {
      {"a folder made for it", false, [](const std::string& dir) { return dir + "/state/"; }, ""},
      {"the user's own private folder", false,
       [](const std::string& dir) {
         fs::create_directories(dir + "/state/qt");
         // create_directories leaves the mode to the umask: under 022 it would be 0755 and the
         // folder would be refused. The explicit mode keeps the case independent of that.
         chmod((dir + "/state/qt").c_str(), 0700);
         return dir + "/state/";
       },
       ""},
      {"the user's own link on the way", false,
       [](const std::string& dir) {
         fs::create_directories(dir + "/real");
         // The link belongs to the user running the test, so it is followed, and the folder
         // returned lies under real, not state.
         fs::create_directory_symlink(dir + "/real", dir + "/state");
         return dir + "/state/";
       },
       ""},
      {"a folder open to others", false,
       [](const std::string& dir) {
         fs::create_directories(dir + "/state/qt");
         // 0755 & 077 is 055, not zero, so the mode check refuses the folder.
         chmod((dir + "/state/qt").c_str(), 0755);
         return dir + "/state/";
       },
       "/state/qt is open to other users"},
      {"a FIFO at the state file's name", false,
       [](const std::string& dir) {
         fs::create_directories(dir + "/state/qt");
         chmod((dir + "/state/qt").c_str(), 0700);
         // Owner and mode are in order, so only the file type can be the reason. The check uses
         // lstat, which does not open the FIFO and so cannot block on it.
         mkfifo((dir + "/state/qt/QtProject.conf").c_str(), 0600);
         return dir + "/state/";
       },
       "/state/qt/QtProject.conf is no regular file"},
      {"a folder at the lock file's name", false,
       [](const std::string& dir) {
         // Nothing stands at QtProject.conf, so the check passes over that name and has to reach
         // the second one.
         fs::create_directories(dir + "/state/qt/QtProject.conf.lock");
         chmod((dir + "/state/qt").c_str(), 0700);
         return dir + "/state/";
       },
       "/state/qt/QtProject.conf.lock is no regular file"},
      {"a folder on the way that every user may change", false,
       [](const std::string& dir) {
         fs::create_directories(dir + "/open/state");
         // 0777 has no sticky bit, so any user could rename the state folder inside it.
         chmod((dir + "/open").c_str(), 0777);
         return dir + "/open/state/";
       },
       "/open may be changed by every user"},
      {"another user's link on the way", true,
       [](const std::string& dir) {
         fs::create_directories(dir + "/real");
         fs::create_directories(dir + "/shared");
         // With the sticky bit a folder open to all is accepted on the way, so the refusal must
         // come from the link itself.
         chmod((dir + "/shared").c_str(), 01777);
         fs::create_directory_symlink(dir + "/real", dir + "/shared/state");
         // lchown changes the link; chown would follow it and give away the real folder instead.
         lchown((dir + "/shared/state").c_str(), kOther, kOther);
         return dir + "/shared/state/";
       },
       "/shared/state is a symbolic link of another user (nobody)"},
      {"another user's file at the state file's name", true,
       [](const std::string& dir) {
         fs::create_directories(dir + "/state/qt");
         chmod((dir + "/state/qt").c_str(), 0700);
         WriteFileAtomic(dir + "/state/qt/QtProject.conf", "[FileDialog]\n");
         // Given away only after it is written, and the folder stays the user's own, so just the
         // file's owner is wrong.
         chown((dir + "/state/qt/QtProject.conf").c_str(), kOther, kOther);
         return dir + "/state/";
       },
       "/state/qt/QtProject.conf is not the user's own"},
      {"another user's folder", true,
       [](const std::string& dir) {
         fs::create_directories(dir + "/state/qt");
         chmod((dir + "/state/qt").c_str(), 0700);
         // The mode stays 0700, so the owner alone decides.
         chown((dir + "/state/qt").c_str(), kOther, kOther);
         return dir + "/state/";
       },
       "/state/qt is not the user's own"},
      {"no state folder", false, [](const std::string&) { return std::string(); }, "there is no state folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && geteuid() != 0) {
      std::cout << c.what << ": skipped (only root can give a file to another user)\n";
      continue;
    }
    const std::string dir = test::MakeTempDir("qt-state");
    const std::string state = c.prepare(dir);
    std::string why;
    // The settings path is shared by the whole process; each call replaces the one the case before
    // it set.
    const std::string folder = KeepQtStatePrivate(state, &why);
    if (!*c.why) {
      EXPECT_EQ(why, "");
      // Compared with links resolved, because Qt is given the real path: for the linked case that
      // ends in /real/qt.
      EXPECT_EQ(folder, fs::weakly_canonical(state + "qt").string());
      EXPECT_EQ(WriteAsTheDialogsDo(), QSettings::NoError);
      EXPECT_NE(test::ReadText(folder + "/QtProject.conf").find("qtVersion=test"), std::string::npos);
      struct stat st {};
      // The mask 07777 also covers the setuid, setgid and sticky bits, so the mode must be exactly
      // 0700.
      EXPECT_TRUE(stat(folder.c_str(), &st) == 0 && (st.st_mode & 07777) == 0700);
    } else {
      // Only a part is compared, since the reason also holds the temporary directory's name, which
      // differs from run to run.
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
      EXPECT_EQ(folder, "/dev/null");
      // The dialogs' writes go nowhere, and say so only to Qt.
      EXPECT_NE(WriteAsTheDialogsDo(), QSettings::NoError);
      struct stat st {};
      // A FIFO or another user's file put there by the case may remain; a regular file of this
      // user would mean Qt wrote it. An empty state is left out, as the path would then be
      // relative to the working directory.
      if (!state.empty() && lstat((state + "qt/QtProject.conf").c_str(), &st) == 0)
        EXPECT_FALSE(S_ISREG(st.st_mode) && st.st_uid == geteuid()) << "written although refused";
    }
  }
}

}  // namespace
}  // namespace jx
