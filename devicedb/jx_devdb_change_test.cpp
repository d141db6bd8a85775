/*
 * Runs DeviceDbChange against a small real database in a temporary folder: two name-table blocks
 * followed by two one-block records. The fixture keeps the starting bytes, and the tests compare
 * the file with them before a commit, after an abandoned change and after a failed one. They also
 * check which file name the DeviceDb holds and count the files in the folder, so a private copy
 * that outlives its change is noticed. Changes live in inner scopes because the destructor's work
 * must be over before those checks run.
 */
#include "devicedb/jx_devdb_change.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_restricted.h"

namespace jx {
namespace {

namespace fs = std::filesystem;

class DeviceDbChangeTest : public ::testing::Test {
 protected:
  // The snapshot is taken last, after both records are written, since later comparisons treat it
  // as the untouched database. The records lie in blocks 2 and 3, behind the name table.
  void SetUp() override {
    dir_ = test::MakeTempDir("devdbchange");
    path_ = dir_ + "/devices.dat";
    DeviceDb::CreateDatabase(path_, false);
    db_.SetDeviceFileName(path_);
    TDeviceRecord rec;
    rec.SetName("PIC16F84");
    rec.SetU8(devrec::kFamily, kFamily14Bit);
    db_.WriteNewDeviceRecord(rec);
    rec.SetName("PIC18F452");
    rec.SetU8(devrec::kFamily, kFamilyPic18);
    db_.WriteNewDeviceRecord(rec);
    before_ = Bytes();
  }
  std::string Bytes() { return ReadFileBytes(path_).value_or(""); }
  // Counts every entry of the folder, so 1 means the database alone and 2 would mean that a copy
  // is still there.
  int FilesInFolder() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++n;
    return n;
  }

  std::string dir_, path_, before_;
  DeviceDb db_;
};

TEST_F(DeviceDbChangeTest, CommittedWritesReplaceTheFileWhole) {
  ::chmod(path_.c_str(), 0640);
  // Taken after the chmod, so it carries mode 0640, which the replacing file must still have after
  // the rename.
  const auto inode = fs::status(path_);
  TDeviceRecord rec;
  {
    DeviceDbChange change(db_);
    EXPECT_NE(db_.GetDeviceFileName(), path_);
    ASSERT_TRUE(db_.FindDevice("PIC16F84", rec));
    rec.SetU16(devrec::kCDeviceId, 84);
    db_.RewriteDeviceRecord(rec);
    EXPECT_EQ(db_.AddNameTableEntry("hs"), 1);
    EXPECT_EQ(Bytes(), before_) << "the database changes only on commit";
    change.Commit();
    // Checked inside the scope: Commit() itself restores the name, without waiting for the
    // destructor.
    EXPECT_EQ(db_.GetDeviceFileName(), path_);
  }
  EXPECT_EQ(FilesInFolder(), 1) << "no temporary file is left behind";
  EXPECT_EQ(fs::status(path_).permissions(), inode.permissions());
  ASSERT_TRUE(db_.FindDevice("PIC16F84", rec));
  EXPECT_EQ(rec.U16(devrec::kCDeviceId), 84);
  EXPECT_EQ(db_.GetNameTableEntry(1), "HS");
  // The position found before the change still names the record for the next rewrite.
  rec.SetU16(devrec::kCDeviceId, 85);
  DeviceDbChange again(db_);
  db_.RewriteDeviceRecord(rec);
  again.Commit();
  ASSERT_TRUE(db_.FindDevice("PIC16F84", rec));
  EXPECT_EQ(rec.U16(devrec::kCDeviceId), 85);
}

TEST_F(DeviceDbChangeTest, AbandonedOrFailedChangesLeaveTheFileAsItWas) {
  {
    // Without Commit() the destructor ends the change at the closing brace and points db_ back at
    // path_.
    DeviceDbChange change(db_);
    TDeviceRecord rec;
    ASSERT_TRUE(db_.FindDevice("PIC18F452", rec));
    rec.SetU8(devrec::kSecondBlockFlag, 1);  // grows: later blocks move
    db_.RewriteDeviceRecord(rec);
    db_.AddNameTableEntry("NOWDT");
  }
  EXPECT_EQ(Bytes(), before_);
  EXPECT_EQ(db_.GetDeviceFileName(), path_);
  EXPECT_EQ(FilesInFolder(), 1);
  try {
    // The exception unwinds this object before the handler is entered, so the checks that follow
    // see the change already ended. The name's 3000 characters exceed the 2044 text bytes of a
    // two-block table.
    DeviceDbChange change(db_);
    db_.AddNameTableEntry(std::string(3000, 'X'));  // does not fit: throws
    change.Commit();
    FAIL() << "the name should not fit";
  } catch (const DeviceDbError&) {
  }
  EXPECT_EQ(Bytes(), before_);
  EXPECT_EQ(FilesInFolder(), 1);
}

// A change that fails on a full disk names the database in its message, on every write it makes
// (the private copy at the start, a block the change adds, a record that grows and is written
// whole): the copy's own name is a descriptor's path (/proc/self/fd/...), meaningless to the user.
TEST_F(DeviceDbChangeTest, AFullDiskIsReportedWithTheDatabasesName) {
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(path_.c_str(), 0666), 0);
  const struct {
    const char* write;
    // With 16 bytes the constructor fails while copying the first block. With before_.size() the
    // copy just fits, and a write past its end fails.
    rlim_t room;  // bytes a file may hold
    std::function<void()> change;
  } cases[] = {
      {"the copy", 16, [] {}},
      {"an added record", before_.size(),
       [this] {
         TDeviceRecord rec;
         rec.SetName("PIC16F877A");
         db_.WriteNewDeviceRecord(rec);
       }},
      {"a record that grows", before_.size(),
       [this] {
         TDeviceRecord rec;
         // If the record is not found, no write fails and the outer lambda ends in false, so the
         // case cannot pass by accident.
         if (!db_.FindDevice("PIC16F84", rec)) return;
         rec.SetU8(devrec::kSecondBlockFlag, 1);
         db_.RewriteDeviceRecord(rec);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.write);
    EXPECT_TRUE(test::RunRestricted(
        [&] {
          try {
            DeviceDbChange change(db_);
            c.change();
            change.Commit();
          } catch (const DeviceDbError& e) {
            const std::string said = e.what();
            std::fprintf(stderr, "%s\n", said.c_str());
            // rfind with position 0 tests for a prefix, so text after the system's message does
            // not matter.
            return said.rfind("Cannot write " + path_ + ": File too large", 0) == 0;
          }
          return false;
        },
        c.room));
    EXPECT_EQ(Bytes(), before_);
    EXPECT_EQ(FilesInFolder(), 1);
  }
}

TEST_F(DeviceDbChangeTest, DamagedOrMissingDatabasesAreNeverWritten) {
  ASSERT_TRUE(WriteFileAtomic(path_, before_.substr(0, before_.size() - 100)));
  const std::string truncated = Bytes();
  // The constructor throws before it renames anything in db_, and no destructor runs for an object
  // that was never completed; its finished members still clean up after themselves.
  EXPECT_THROW(DeviceDbChange change(db_), DeviceDbError);
  EXPECT_EQ(Bytes(), truncated);
  EXPECT_EQ(db_.GetDeviceFileName(), path_);
  EXPECT_EQ(FilesInFolder(), 1);
  fs::remove(path_);
  EXPECT_THROW(DeviceDbChange change(db_), DeviceDbError);
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_EQ(FilesInFolder(), 0);
}

}  // namespace
}  // namespace jx
