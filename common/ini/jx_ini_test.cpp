#include "common/ini/jx_ini.h"
#include "common/ini/jx_recent_list.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_restricted.h"

namespace jx {
namespace {

std::string MakeIni(const std::string& text) {
  std::string path = test::MakeTempDir("ini") + "/jxw.ini";
  EXPECT_TRUE(WriteFileAtomic(path, text));
  return path;
}

TEST(Ini, MissingFileAndSectionReadAsDefaults) {
  IniFile missing(test::MakeTempDir("ini") + "/none.ini");
  EXPECT_EQ(missing.ReadString("a", "b", "dflt"), "dflt");
  EXPECT_EQ(missing.ReadInteger("a", "b", 7), 7);
  EXPECT_TRUE(missing.ReadBool("a", "b", true));
  EXPECT_TRUE(missing.ReadSections().empty());
  IniFile ini(MakeIni("[one]\nk=v\n"));
  EXPECT_EQ(ini.ReadString("two", "k", "d"), "d");
  EXPECT_FALSE(ini.SectionExists("two"));
}

TEST(Ini, ReadsValuesTheWayTheProfileFormatDoes) {
  IniFile ini(MakeIni(
      "; comment line\r\n"
      "[JXWForm]\r\n"
      "  Top = 12 \r\n"
      "top=99\r\n"          // a duplicate key: the first one wins
      "eq=a=b=c\r\n"        // the value is everything after the first '='
      "semi=x;y\r\n"        // ';' inside a value is part of it
      "quoted=\"  spaced  \"\r\n"
      "hex=0x1F\r\n"
      "dollar=$10\r\n"
      "bad=12abc\r\n"
      "empty=\r\n"
      ";k=commented\r\n"
      "[other]\r\n"
      "top=5\r\n"));
  EXPECT_EQ(ini.ReadString("jxwform", "TOP", ""), "12");
  EXPECT_EQ(ini.ReadInteger("JXWFORM", "top", 0), 12);
  EXPECT_EQ(ini.ReadString("jxwform", "eq", ""), "a=b=c");
  EXPECT_EQ(ini.ReadString("jxwform", "semi", ""), "x;y");
  EXPECT_EQ(ini.ReadString("jxwform", "quoted", ""), "  spaced  ");
  EXPECT_EQ(ini.ReadInteger("jxwform", "hex", 0), 31);
  EXPECT_EQ(ini.ReadInteger("jxwform", "dollar", 0), 16);
  EXPECT_EQ(ini.ReadInteger("jxwform", "bad", -1), -1);
  EXPECT_EQ(ini.ReadString("jxwform", "empty", "d"), "");
  EXPECT_TRUE(ini.ValueExists("jxwform", "empty"));
  EXPECT_FALSE(ini.ValueExists("jxwform", ";k"));
  EXPECT_FALSE(ini.ReadBool("jxwform", "empty", false));
  EXPECT_EQ(ini.ReadInteger("other", "top", 0), 5);
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"JXWForm", "other"}));
  EXPECT_EQ(ini.ReadSection("jxwform"),
            (std::vector<std::string>{"Top", "eq", "semi", "quoted", "hex", "dollar", "bad", "empty"}));
}

TEST(Ini, WritesKeepOtherLinesAndLineEnds) {
  std::string path = MakeIni("; keep me\r\n[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n");
  IniFile ini(path);
  ASSERT_TRUE(ini.WriteString("A", "X", "10"));
  ASSERT_TRUE(ini.WriteString("a", "new", "v=w;z"));
  ASSERT_TRUE(ini.WriteInteger("c", "n", -4));
  ASSERT_TRUE(ini.WriteBool("b", "flag", true));
  EXPECT_EQ(ReadFileBytes(path).value(),
            "; keep me\r\n[a]\r\nX=10\r\nnew=v=w;z\r\n\r\n[b]\r\ny=2\r\nflag=1\r\n[c]\r\nn=-4\r\n");
  IniFile again(path);
  EXPECT_EQ(again.ReadString("a", "new", ""), "v=w;z");
  ASSERT_TRUE(again.DeleteKey("a", "x"));
  ASSERT_TRUE(again.EraseSection("b"));
  EXPECT_EQ(ReadFileBytes(path).value(), "; keep me\r\n[a]\r\nnew=v=w;z\r\n\r\n[c]\r\nn=-4\r\n");
}

// Writing a value a key already has leaves the file alone (no rewrite, no sync): a compile
// that finds its project file up to date does not write it.
TEST(Ini, WritingTheSameValueLeavesTheFileAlone) {
  std::string path = MakeIni("[a]\r\nx=1\r\n");
  IniFile ini(path);
  const auto marker = std::filesystem::last_write_time(path) - std::chrono::hours(1);
  std::filesystem::last_write_time(path, marker);
  struct stat before{};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  ASSERT_TRUE(ini.WriteString("a", "x", "1"));
  struct stat after{};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // not replaced by a rename
  EXPECT_EQ(std::filesystem::last_write_time(path), marker);
  // Another spelling of the key, or another value, is written.
  ASSERT_TRUE(ini.WriteString("a", "X", "1"));
  EXPECT_EQ(ReadFileBytes(path).value(), "[a]\r\nX=1\r\n");
  ASSERT_TRUE(ini.WriteInteger("a", "x", 2));
  EXPECT_EQ(ReadFileBytes(path).value(), "[a]\r\nx=2\r\n");
}

// Whatever a section name, key or value holds (a file name may hold any byte but '/' and NUL), a
// write either stores it so that it reads back as written or is refused: it never adds a line
// or a section to the file.
TEST(Ini, AWriteNeverAddsALineOrASection) {
  struct Case {
    std::string section, key, value;
    bool stored;
  };
  const std::string injection = "a\n[prgmer2]\nname=EVIL\ncommand=touch INJPWN\nzz=.c";
  const Case cases[] = {
      {"MRU", "0", "/home/u/" + injection, false},
      {"MRU", "0", "/home/u/a\rb.c", false},
      {"MRU", "0", std::string("/home/u/a\0b.c", 14), false},
      {"MRU", "0", "/home/u/tab\there.c", false},
      {"MRU", "0", "/home/u/[prgmer2].c", true},
      {"MRU", "0", "[prgmer2]", true},
      {"MRU", "0", "/home/u/a=b;c].c", true},
      {"MRU", "0", "/home/u/caf\xe9\xff.c", true},  // not UTF-8: bytes are kept
      {"MRU", "0", "", true},
      {"MRU", "a=b", "v", false},
      {"MRU", "[prgmer2]", "v", false},
      {"MRU", ";k", "v", false},
      {"MRU", "k\n[x]", "v", false},
      {"MRU", "caf\xe9", "v", true},
      {"MRU]\n[prgmer2", "0", "v", false},
      {"MR]U", "0", "v", false},
      {"a\rb", "0", "v", false},
      {"[MRU", "0", "v", true},
      {"a=b", "0", "v", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.section) + " " + testing::PrintToString(c.key) + " " +
                 testing::PrintToString(c.value));
    std::string path = MakeIni("[prgmer]\nname=ICD\ncommand={/opt/vilmo{ {-T%H{\n");
    const std::string before = ReadFileBytes(path).value();
    IniFile ini(path);
    std::string error;
    EXPECT_EQ(ini.WriteString(c.section, c.key, c.value, &error), c.stored);
    IniFile again(path);
    EXPECT_EQ(again.ReadString("prgmer", "command", ""), "{/opt/vilmo{ {-T%H{");
    EXPECT_FALSE(again.SectionExists("prgmer2"));
    if (c.stored) {
      EXPECT_EQ(again.ReadString(c.section, c.key, "<none>"), c.value);
      EXPECT_EQ(again.ReadSections(), (std::vector<std::string>{"prgmer", c.section}));
      EXPECT_EQ(again.ReadSection(c.section), std::vector<std::string>{c.key});
    } else {
      EXPECT_FALSE(error.empty());
      EXPECT_EQ(ReadFileBytes(path).value(), before);
      EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"prgmer"});
    }
  }
  EXPECT_TRUE(IniFile::IsStorable("/a b/[c]=d;\xff"));
  EXPECT_FALSE(IniFile::IsStorable("a\x7f"));
}

// The reader takes the blanks and one pair of matching quotes off a value's ends (tool commands
// and older files rely on it); a value that has them of its own is written in quotes, so that it
// comes back as it was, and every other value is written as it stands.
TEST(Ini, AValueReadsBackAsItWasWritten) {
  struct Case {
    std::string value;
    std::string line;  // as the file holds it
  } cases[] = {
      {"  \"ticks\"  ", "k=\"  \"ticks\"  \""},
      {"\"x\"", "k=\"\"x\"\""},
      {"'a'", "k=\"'a'\""},
      {" lead", "k=\" lead\""},
      {"trail ", "k=\"trail \""},
      {" ", "k=\" \""},
      {"\"", "k=\""},
      {"'", "k='"},
      {"\"half", "k=\"half"},
      {"a \"b\" c", "k=a \"b\" c"},
      {"{/opt/vilmo{ {-T%H{", "k={/opt/vilmo{ {-T%H{"},
      {"", "k="},
  };
  for (const Case& c : cases) {
    const std::string path = MakeIni("[s]\nold=\"quoted\"\n");
    ASSERT_TRUE(IniFile(path).WriteString("s", "k", c.value)) << c.value;
    EXPECT_EQ(ReadFileBytes(path).value(), "[s]\nold=\"quoted\"\n" + c.line + "\n") << c.value;
    IniFile again(path);
    EXPECT_EQ(again.ReadString("s", "k", "<none>"), c.value);
    EXPECT_EQ(again.ReadString("s", "old", ""), "quoted");
    // Written again as it was read, the file stays as it is.
    ASSERT_TRUE(again.WriteString("s", "k", again.ReadString("s", "k", "")));
    EXPECT_EQ(IniFile(path).ReadString("s", "k", "<none>"), c.value);
    // The quoted form, for keys stored in quotes, reads back the same.
    ASSERT_TRUE(again.WriteQuotedString("s", "q", c.value));
    EXPECT_EQ(IniFile(path).ReadString("s", "q", "<none>"), c.value);
  }
}

TEST(Ini, FirstWriteCreatesTheFile) {
  std::string path = test::MakeTempDir("ini") + "/made.ini";
  IniFile ini(path);
  ASSERT_TRUE(ini.WriteBool("jxwform", "userini", false));
  EXPECT_EQ(ReadFileBytes(path).value(), "[jxwform]\nuserini=0\n");
}

TEST(Ini, FailedWriteLeavesTheOldFileWhole) {
  std::string dir = test::MakeTempDir("ini");
  std::string path = dir + "/jxw.ini";
  ASSERT_TRUE(WriteFileAtomic(path, "[a]\nx=1\n"));
  IniFile ini(path);
  // A file-size limit makes the rewrite fail part-way (as a full disk would), even for root.
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, SIG_IGN);
  rlimit tiny = old_limit;
  tiny.rlim_cur = 4;
  setrlimit(RLIMIT_FSIZE, &tiny);
  std::string error;
  bool written = ini.WriteString("a", "x", "a much longer value", &error);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  EXPECT_FALSE(written);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadFileBytes(path).value(), "[a]\nx=1\n");
  EXPECT_EQ(ini.ReadString("a", "x", ""), "1");
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 1);
}

TEST(Ini, FailedWriteIntoAMissingFolderReportsAndKeepsState) {
  IniFile ini(test::MakeTempDir("ini") + "/gone/jxw.ini");
  std::string error;
  EXPECT_FALSE(ini.WriteString("a", "x", "2", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ini.ReadString("a", "x", "d"), "d");
}

// A settings file that cannot be read (no permission, more than a settings file holds) is never
// written over: a write would keep only the new key and lose everything it holds. A FIFO or a
// device reads as none and is written in place, as before.
TEST(Ini, AFileThatCannotBeReadIsNeverWrittenOver) {
  const std::string dir = test::MakeTempDir("ini-unread");
  const std::string big = dir + "/big.ini";
  {
    std::string text = "[keep]\nfirst=1\n";
    while (text.size() <= bounds::kSettings.bytes) text += "; a comment line of a settings file that grew\n";
    ASSERT_TRUE(WriteFileAtomic(big, text));
  }
  const auto size = std::filesystem::file_size(big);
  IniFile ini(big);
  EXPECT_EQ(ini.ReadFailure(), "it holds more than 8 MiB, the most a settings file holds");
  std::string error;
  EXPECT_FALSE(ini.WriteString("new", "key", "value", &error));
  EXPECT_EQ(error, big + " cannot be read (it holds more than 8 MiB, the most a settings file holds): it is not "
                         "written, so that what it holds is kept");
  ini.BeginUpdate();
  ini.WriteString("new", "key", "value");
  EXPECT_FALSE(ini.EndUpdate(&error));
  ini.BeginUpdate();
  ini.WriteString("new", "key", "value");
  EXPECT_FALSE(ini.TakeUpdate());
  EXPECT_EQ(std::filesystem::file_size(big), size);

  // Without read permission (as a user without rights: root reads it).
  const std::string locked = dir + "/locked.ini";
  ASSERT_TRUE(WriteFileAtomic(locked, "[keep]\nfirst=1\n"));
  chmod(locked.c_str(), 0200);
  chmod(dir.c_str(), 0777);
  EXPECT_TRUE(test::RunRestricted([&] {
    IniFile unreadable(locked);
    std::string why;
    return unreadable.ReadFailure() == "Permission denied" && !unreadable.WriteString("new", "key", "v", &why) &&
           why.find("cannot be read (Permission denied)") != std::string::npos;
  }));
  chmod(locked.c_str(), 0644);
  EXPECT_EQ(IniFile(locked).ReadString("keep", "first", ""), "1");
  EXPECT_FALSE(IniFile(locked).ValueExists("new", "key"));

  // A missing file is no failure: the first write makes it.
  IniFile fresh(dir + "/fresh.ini");
  EXPECT_EQ(fresh.ReadFailure(), "");
  EXPECT_TRUE(fresh.WriteString("s", "k", "v"));
}

TEST(Ini, AnUpdateWritesTheFileOnceAtItsEnd) {
  std::string path = MakeIni("[a]\r\nx=1\r\n");
  IniFile ini(path);
  ini.BeginUpdate();
  ASSERT_TRUE(ini.WriteString("a", "x", "2"));
  ini.BeginUpdate();
  ASSERT_TRUE(ini.WriteInteger("b", "y", 3));
  ASSERT_TRUE(ini.EndUpdate());
  // Inside the update the object reads its own writes; the file is untouched.
  EXPECT_EQ(ini.ReadString("a", "x", ""), "2");
  EXPECT_EQ(ReadFileBytes(path).value(), "[a]\r\nx=1\r\n");
  ASSERT_TRUE(ini.EndUpdate());
  EXPECT_EQ(ReadFileBytes(path).value(), "[a]\r\nx=2\r\n[b]\r\ny=3\r\n");
  EXPECT_EQ(IniFile(path).ReadInteger("b", "y", 0), 3);
}

// A caller that writes the file with others of its own takes the text an update would write.
TEST(Ini, ATakenUpdateGivesItsTextAndWritesNothing) {
  const std::string path = MakeIni("[a]\r\nx=1\r\n");
  IniFile ini(path);
  ini.BeginUpdate();
  ASSERT_TRUE(ini.WriteString("a", "x", "1"));
  EXPECT_EQ(ini.TakeUpdate(), std::nullopt);  // nothing changed
  ini.BeginUpdate();
  ASSERT_TRUE(ini.WriteString("a", "x", "2"));
  ASSERT_TRUE(ini.WriteString("b", "y", " z"));
  EXPECT_EQ(ini.TakeUpdate(), "[a]\r\nx=2\r\n[b]\r\ny=\" z\"\r\n");
  EXPECT_EQ(ReadFileBytes(path).value(), "[a]\r\nx=1\r\n");
  EXPECT_EQ(ini.ReadString("a", "x", ""), "1");
  // The object writes as before afterwards.
  ASSERT_TRUE(ini.WriteString("a", "x", "3"));
  EXPECT_EQ(ReadFileBytes(path).value(), "[a]\r\nx=3\r\n");
}

TEST(Ini, AFailedUpdateKeepsTheOldContents) {
  IniFile ini(test::MakeTempDir("ini") + "/gone/jxw.ini");
  ini.BeginUpdate();
  EXPECT_TRUE(ini.WriteString("a", "x", "2"));
  std::string error;
  EXPECT_FALSE(ini.EndUpdate(&error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ini.ReadString("a", "x", "d"), "d");
}


// Two programs keep the settings file they each read at their start and write their settings
// later: whatever one stored since the other read the file stays, unless the other changed that
// very key itself. A value a program writes back as it read it changes nothing; a default read
// for a missing key only fills the gap.
TEST(Ini, AWriteKeepsWhatAnotherProgramStoredSince) {
  const std::string path = MakeIni("[jxwform]\ntop=10\nleft=20\n[compiler]\nindex=1\n");
  IniFile a(path), b(path);
  // Each program reads its settings.
  for (IniFile* ini : {&a, &b}) {
    EXPECT_EQ(ini->ReadInteger("jxwform", "top", 0), 10);
    EXPECT_EQ(ini->ReadInteger("jxwform", "left", 0), 20);
    EXPECT_EQ(ini->ReadInteger("compiler", "index", 0), 1);
    EXPECT_EQ(ini->ReadString("default", "dir", "/examples/"), "/examples/");
    EXPECT_FALSE(ini->ReadBool("editoptions", "recall", false));
  }
  // B changes the compiler and the folder and writes its whole state.
  ASSERT_TRUE(b.WriteInteger("jxwform", "top", 10));
  ASSERT_TRUE(b.WriteInteger("jxwform", "left", 20));
  ASSERT_TRUE(b.WriteInteger("compiler", "index", 3));
  ASSERT_TRUE(b.WriteString("default", "dir", "/work/b/"));
  ASSERT_TRUE(b.WriteBool("editoptions", "recall", false));
  // A moved its window and writes its whole state, which holds the values it read elsewhere.
  ASSERT_TRUE(a.WriteInteger("jxwform", "top", 99));
  ASSERT_TRUE(a.WriteInteger("jxwform", "left", 20));
  ASSERT_TRUE(a.WriteInteger("compiler", "index", 1));
  ASSERT_TRUE(a.WriteString("default", "dir", "/examples/"));
  ASSERT_TRUE(a.WriteBool("editoptions", "recall", false));
  IniFile now(path);
  EXPECT_EQ(now.ReadInteger("jxwform", "top", 0), 99);
  EXPECT_EQ(now.ReadInteger("compiler", "index", 0), 3);
  EXPECT_EQ(now.ReadString("default", "dir", ""), "/work/b/");
  EXPECT_EQ(now.ReadString("editoptions", "recall", "none"), "0");  // the default filled the gap once
  // A key this program changes itself is written over another's, and a key it deletes goes;
  // one it found missing and deletes again stays as another program stored it.
  ASSERT_TRUE(b.WriteInteger("jxwform", "top", 5));
  EXPECT_EQ(b.ReadString("other", "k", "none"), "none");
  ASSERT_TRUE(a.WriteString("other", "k", "from a"));
  ASSERT_TRUE(b.DeleteKey("other", "k"));
  ASSERT_TRUE(b.DeleteKey("jxwform", "left"));
  IniFile after(path);
  EXPECT_EQ(after.ReadInteger("jxwform", "top", 0), 5);
  EXPECT_EQ(after.ReadString("other", "k", ""), "from a");
  EXPECT_FALSE(after.ValueExists("jxwform", "left"));
  EXPECT_EQ(after.ReadInteger("compiler", "index", 0), 3);
}

// An update and a list that depends on what is stored are made on the file as it is at that
// moment, under the lock, and written once.
TEST(Ini, AnUpdateIsMadeOnTheFileAsItIsNow) {
  const std::string path = MakeIni("[findhistory]\n0=old\n");
  IniFile a(path), b(path);
  ASSERT_TRUE(b.WriteString("findhistory", "0", "BBBWORD"));
  ASSERT_TRUE(b.WriteString("findhistory", "1", "old"));
  a.BeginUpdate();
  ASSERT_TRUE(a.WriteString("jxwform", "top", "7"));
  ASSERT_TRUE(a.EndUpdate());
  EXPECT_EQ(ReadFileBytes(path).value(), "[findhistory]\n0=BBBWORD\n1=old\n[jxwform]\ntop=7\n");
  // A list that takes this program's new entry before the ones stored now.
  ASSERT_TRUE(a.Update([](IniFile& now) {
    std::vector<std::string> list = {"AAAWORD"};
    for (int i = 0; i < 10; ++i) {
      const std::string v = now.ReadString("findhistory", std::to_string(i), "");
      if (!v.empty() && v != "AAAWORD") list.push_back(v);
    }
    for (size_t i = 0; i < list.size(); ++i) now.WriteString("findhistory", std::to_string(i), list[i]);
  }));
  IniFile after(path);
  EXPECT_EQ(after.ReadString("findhistory", "0", ""), "AAAWORD");
  EXPECT_EQ(after.ReadString("findhistory", "1", ""), "BBBWORD");
  EXPECT_EQ(after.ReadString("findhistory", "2", ""), "old");
  EXPECT_EQ(after.ReadInteger("jxwform", "top", 0), 7);
}

// Two processes writing one settings file at the same moment, each many keys of its own: every
// key of both is there at the end (the lock keeps one from writing over what the other wrote).
TEST(Ini, TwoProcessesWritingAtOnceLoseNothing) {
  const std::string path = MakeIni("[start]\nk=v\n");
  constexpr int kKeys = 40;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    if (children[c] == 0) {
      IniFile ini(path);
      bool ok = true;
      for (int i = 0; i < kKeys; ++i) ok = ini.WriteInteger("p" + std::to_string(c), "k" + std::to_string(i), i) && ok;
      _exit(ok ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  IniFile ini(path);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kKeys; ++i)
      EXPECT_EQ(ini.ReadInteger("p" + std::to_string(c), "k" + std::to_string(i), -1), i) << c << " " << i;
  EXPECT_EQ(ini.ReadString("start", "k", ""), "v");
}

// The recent lists several copies of a program keep in one settings file.
TEST(RecentList, AnotherCopysEntriesStayAfterThisCopysNewOnes) {
  using List = std::vector<std::string>;
  const auto exact = [](const std::string& a, const std::string& b) { return a == b; };
  struct Case {
    const char* what;
    List mine, added, loaded, stored;
    size_t limit;
    List expected;
  } cases[] = {
      {"nobody else wrote", {"a", "x", "y"}, {"a"}, {"x", "y"}, {"x", "y"}, 10, {"a", "x", "y"}},
      {"another copy added b", {"a", "x", "y"}, {"a"}, {"x", "y"}, {"b", "x", "y"}, 10, {"a", "b", "x", "y"}},
      {"both moved the same entry up", {"y", "x"}, {"y"}, {"x", "y"}, {"y", "x"}, 10, {"y", "x"}},
      {"the limit keeps the newest", {"a", "x", "y"}, {"a"}, {"x", "y"}, {"b", "c", "x", "y"}, 3, {"a", "b", "c"}},
      {"nothing read before", {"a"}, {"a"}, {}, {"z"}, 10, {"a", "z"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MergeRecentList(c.mine, c.added, c.loaded, c.stored, c.limit, exact), c.expected) << c.what;
}

}  // namespace
}  // namespace jx
