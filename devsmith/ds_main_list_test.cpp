#include "devsmith/ds_main_list.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "common/testsupport/jx_writer_attacks.h"
#include "devicedb/jx_devdb_change.h"
#include "devsmith/ds_test_fixture.h"

namespace jx::devsmith {
namespace {

using test::DevsmithFixture;

class MainListTest : public DevsmithFixture {
 protected:
  int IndexOf(const MainList& list, const std::string& entry) {
    const auto& e = list.Entries();
    for (size_t i = 0; i < e.size(); ++i)
      if (e[i] == entry) return static_cast<int>(i);
    ADD_FAILURE() << entry << " is not listed";
    return -1;
  }
};

TEST_F(MainListTest, ThreeModesListTheirRecordsInDatabaseOrder) {
  MainList list(ctx_, forms_, {});
  list.Start();
  EXPECT_FALSE(list.SelectorOnly());
  EXPECT_EQ(list.GetMode(), MainList::kPicParts);
  ASSERT_EQ(list.Entries().size(), 22u);
  EXPECT_EQ(list.Entries().front(), "DSPIC30F2010");
  EXPECT_EQ(list.Entries().back(), "SX52BD");
  list.SetMode(MainList::kIcdStyles);
  EXPECT_EQ(list.Entries(), (std::vector<std::string>{"ICDA 16F 8K", "ICDB 18F 32K", "ICDC 18F USB", "ICDD 18F 64K",
                                                      "ICDE 18F 128K"}));
  list.SetMode(MainList::kMemory);
  EXPECT_EQ(list.Entries(), std::vector<std::string>{"24LC256"});
  EXPECT_EQ(list.IcdChoiceText(), "none|16F 8K|18F 32K|18F USB|18F 64K|18F 128K");
  EXPECT_TRUE(ui_.asked.empty());
}

TEST_F(MainListTest, StartArguments) {
  MainList selector(ctx_, forms_, {"+s"});
  EXPECT_TRUE(selector.SelectorOnly());
  MainList icd(ctx_, forms_, {"+ICD"});
  icd.Start();
  EXPECT_EQ(icd.GetMode(), MainList::kIcdStyles);
  icd.SetMode(MainList::kPicParts);  // every refill goes back to the styles
  EXPECT_EQ(icd.GetMode(), MainList::kIcdStyles);
  EXPECT_EQ(icd.Entries().size(), 5u);
  EXPECT_FALSE(icd.SelectorOnly());
}

TEST_F(MainListTest, TheIcdChoiceListHasAnEntryPerLetterUpToTheLastStyle) {
  // Styles A and C only, the second with a lower-case letter style after a gap.
  DeviceDb::CreateDatabase(path_, false);
  for (const char* name : {"@ICDC third", "@ICDA first", "@ICDb small"}) {
    TIcdStyleRecord rec;
    rec.SetName(name);
    rec.SetU8(devrec::kSecondBlockFlag, 1);
    db_.WriteNewDeviceRecord(rec);
  }
  EXPECT_EQ(BuildIcdChoiceText(db_), "none|first||third|||||||||||||||||||||||||small");
  DeviceDb::CreateDatabase(path_, false);
  EXPECT_EQ(BuildIcdChoiceText(db_), "none");
}

TEST_F(MainListTest, EditShowsTheReturnedName) {
  MainList list(ctx_, forms_, {});
  list.Start();
  forms_.answers = {"PIC18F452X"};
  const int i = IndexOf(list, "PIC18F452");
  list.Edit(i);
  EXPECT_EQ(forms_.calls, std::vector<std::string>{"device PIC18F452"});
  EXPECT_EQ(list.Entries()[i], "PIC18F452X");
  list.Edit(-1);  // nothing selected: nothing happens
  list.SetMode(MainList::kIcdStyles);
  list.Edit(1);
  list.SetMode(MainList::kMemory);
  list.Edit(0);
  list.Select();
  EXPECT_EQ(forms_.calls, (std::vector<std::string>{"device PIC18F452", "style ICDB 18F 32K", "memory 24LC256",
                                                    "selection"}));
  EXPECT_TRUE(ui_.asked.empty());
}

TEST_F(MainListTest, CopyMakesANewRecordAndOpensIt) {
  MainList list(ctx_, forms_, {});
  list.Start();
  ui_.text_answers.push_back(std::string("pic16f84x"));
  list.Copy(IndexOf(list, "PIC16F84A"));
  ASSERT_EQ(ui_.prompts, std::vector<std::string>{"Make New Device: New Device Name:"});
  EXPECT_EQ(forms_.calls, std::vector<std::string>{"device PIC16F84X"});
  EXPECT_EQ(list.Entries().back(), "PIC16F84X");
  TDeviceRecord copy, source;
  ASSERT_TRUE(db_.FindDevice("PIC16F84X", copy));
  ASSERT_TRUE(db_.FindDevice("PIC16F84A", source));
  EXPECT_EQ(copy.U16(devrec::kCreatedDay), 45640 - 30000);
  for (int i = 0; i < kDeviceRecordSize; ++i) {
    if ((i < 512 || i >= 528) && (i < 975 || i > 976)) { ASSERT_EQ(copy.bytes[i], source.bytes[i]) << i; }
  }
  // The old records are untouched; the copy was appended.
  EXPECT_EQ(Bytes().compare(0, original_.size(), original_), 0);
  EXPECT_EQ(Bytes().size(), original_.size() + 1024);
  // Names that are taken, empty or start with '@' are refused; a cancelled prompt does nothing.
  const std::string before = Bytes();
  for (const char* name : {"pic16f84x", "PIC18F452", "", "@UNUSED"}) {
    ui_.text_answers.push_back(std::string(name));
    list.Copy(0);
  }
  list.Copy(0);
  EXPECT_EQ(Bytes(), before);
  EXPECT_NE(ui_.Messages().find("That device is already defined."), std::string::npos);
  EXPECT_EQ(forms_.calls.size(), 1u);
  // A memory device copy keeps its created day.
  list.SetMode(MainList::kMemory);
  ui_.text_answers.push_back(std::string("24lc512abcdefghijklmnop"));
  list.Copy(0);
  ASSERT_TRUE(db_.FindDevice("24LC512ABCDEFGH", copy));  // cut to 15 characters
  ASSERT_TRUE(db_.FindDevice("24LC256", source));
  EXPECT_EQ(copy.U16(devrec::kCreatedDay), source.U16(devrec::kCreatedDay));
  EXPECT_EQ(forms_.calls.back(), "memory 24LC512ABCDEFGH");
}

TEST_F(MainListTest, CopyingAStyleNamesItByItsLetter) {
  MainList list(ctx_, forms_, {});
  list.Start();
  list.SetMode(MainList::kIcdStyles);
  ui_.text_answers.push_back(std::string("z test"));
  list.Copy(0);
  TIcdStyleRecord copy, source;
  ASSERT_TRUE(db_.FindIcdStyle(26, copy)) << ui_.Messages();
  EXPECT_EQ(copy.Name(), "@ICDZ TEST");
  ASSERT_TRUE(db_.FindIcdStyle(1, source));
  for (int i = 0; i < kDeviceRecordSize; ++i) {
    if (i < 512 || i >= 528) { ASSERT_EQ(copy.bytes[i], source.bytes[i]) << i; }
  }
  EXPECT_EQ(forms_.calls, std::vector<std::string>{"style ICDZ TEST"});
  EXPECT_EQ(list.Entries().back(), "ICDZ TEST");
  ui_.text_answers.push_back(std::string("ICDY"));
  list.Copy(1);
  ASSERT_TRUE(db_.FindIcdStyle(25, copy));
  EXPECT_EQ(copy.Name(), "@ICDY");
  // A letter in use, or no letter, is refused.
  const std::string before = Bytes();
  for (const char* name : {"A again", "ICDB", "1 digit", ""}) {
    ui_.text_answers.push_back(std::string(name));
    list.Copy(0);
  }
  EXPECT_EQ(Bytes(), before);
}

TEST_F(MainListTest, DeleteMarksTheRecordFreeForTheNextOneBlockRecord) {
  MainList list(ctx_, forms_, {});
  list.Start();
  const int i = IndexOf(list, "PIC12F509");
  ui_.box_answers.push_back(BoxAnswer::kNo);
  list.Delete(i);
  EXPECT_EQ(Bytes(), original_);
  EXPECT_EQ(ui_.asked.back().text, "Delete PIC12F509?");
  ui_.box_answers.push_back(BoxAnswer::kYes);
  list.Delete(i);
  EXPECT_EQ(IndexOf(list, "PIC12F508"), i - 1);
  EXPECT_EQ(list.Entries()[i], "PIC12F675");
  const int block = BlockOf(original_, "PIC12F509");
  EXPECT_EQ(BlockOf(Bytes(), "@UNUSED"), block);
  const std::set<int> changed = ChangedOffsets("PIC12F509", original_);
  for (int off : changed) EXPECT_TRUE(off >= 512 && off < 528) << off;
  // The next copy takes the freed block.
  ui_.text_answers.push_back(std::string("PIC12F510"));
  list.Copy(i - 1);
  EXPECT_EQ(BlockOf(Bytes(), "PIC12F510"), block);
  EXPECT_EQ(Bytes().size(), original_.size());
  // Deleting the only memory device empties that list; nothing selected gives a message.
  list.SetMode(MainList::kMemory);
  ui_.box_answers.push_back(BoxAnswer::kYes);
  list.Delete(0);
  list.Fill();
  EXPECT_TRUE(list.Entries().empty());
  ui_.asked.clear();
  list.Delete(-1);
  list.Copy(-1);
  EXPECT_EQ(ui_.asked.size(), 2u);
}

// The database named through a symbolic link: a save through the user's own link replaces the
// file it leads to and the link stays; another user's link (which only root can make here) is
// refused, naming the link and its owner, and the file it leads to stays as it was.
TEST_F(MainListTest, ASaveThroughALinkFollowsOnlyTheUsersOwn) {
  const std::string link = dir_ + "/linked.dat";
  ASSERT_EQ(symlink(path_.c_str(), link.c_str()), 0);
  db_.SetDeviceFileName(link);
  MainList list(ctx_, forms_, {});
  list.Start();
  ui_.box_answers.push_back(BoxAnswer::kYes);
  list.Delete(IndexOf(list, "PIC12F509"));
  EXPECT_EQ(BlockOf(Bytes(), "@UNUSED"), BlockOf(original_, "PIC12F509"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  if (lchown(link.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "only root can give a link to another user";
  const std::string before = Bytes();
  list.Fill();
  ui_.asked.clear();
  ui_.box_answers.push_back(BoxAnswer::kYes);
  list.Delete(IndexOf(list, "PIC12F508"));
  EXPECT_EQ(Bytes(), before);
  EXPECT_NE(ui_.Messages().find(link + " is a symbolic link of another user (nobody): it is not followed"), std::string::npos)
      << ui_.Messages();
}

// A save of the database (a record deleted) against the user's own link, another user's link, a
// FIFO with and without a reader, a folder, a full disk and a kill in the middle
// (common/testsupport/jx_writer_attacks.h). The database is read before it is replaced, so a
// FIFO is refused at once, as no database, whether a program reads it or not.
TEST_F(MainListTest, ASaveSurvivesLinksFifosFoldersAFullDiskAndAKill) {
  auto deleted = [](const std::string& bytes) {
    return BlockOf(bytes, "PIC12F509") < 0 && BlockOf(bytes, "@UNUSED") >= 0;
  };
  jx::test::AttackedWriter writer{
      "Devsmith: Delete (the database saved)",
      [&](const std::string& file, jx::test::WriteFault fault) {
        auto body = [&] {
          ui_.asked.clear();
          db_.SetDeviceFileName(file);
          MainList list(ctx_, forms_, {});
          list.Start();
          const std::vector<std::string>& e = list.Entries();
          const auto it = std::find(e.begin(), e.end(), "PIC12F509");
          jx::test::WriteOutcome outcome;
          outcome.ok = it != e.end();
          if (it != e.end()) {
            ui_.box_answers.push_back(BoxAnswer::kYes);
            list.Delete(static_cast<int>(it - e.begin()));
          } else {
            // Nothing is listed (no database there): the save is tried as Delete makes it.
            try {
              DeviceDbChange change(db_);
              change.Commit();
            } catch (const DeviceDbError& error) {
              outcome.said += std::string(error.what()) + "\n";
            }
          }
          for (const MessageRequest& m : ui_.asked) {
            outcome.said += m.text + "\n";
            if (m.icon == BoxIcon::kError) outcome.ok = false;
          }
          return outcome;
        };
        return fault == jx::test::WriteFault::kNone ? body() : jx::test::RunUnderFault(fault, body);
      },
      deleted, "devices.dat"};
  writer.old_contents = original_;
  // The FIFO cases run in a child process, ended should the read of the FIFO wait.
  writer.refuses_fifo = true;
  const std::string row = jx::test::AttackWriter(writer);
  std::cout << jx::test::AttackTableHeading() << "\n" << row << "\n";
}

TEST_F(MainListTest, ADamagedDatabaseListsNothingAndSaysWhy) {
  ASSERT_TRUE(WriteFileAtomic(path_, original_.substr(0, 5000)));
  MainList list(ctx_, forms_, {});
  list.Start();
  EXPECT_TRUE(list.Entries().empty());
  EXPECT_NE(ui_.Messages().find("is damaged"), std::string::npos) << ui_.Messages();
  ui_.text_answers.push_back(std::string("X"));
  list.Copy(0);
  EXPECT_EQ(Bytes(), original_.substr(0, 5000));
  // A missing database is an empty list without a message.
  std::remove(path_.c_str());
  ui_.asked.clear();
  list.Fill();
  EXPECT_TRUE(list.Entries().empty());
  EXPECT_TRUE(ui_.asked.empty());
}

}  // namespace
}  // namespace jx::devsmith
