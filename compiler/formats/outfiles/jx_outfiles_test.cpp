#include "compiler/formats/outfiles/jx_outfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/testsupport/jx_golden.h"

namespace jx {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(OutputFileList, LinePaddingFollowsDescriptionLength) {
  struct Case {
    const char* description;
    const char* expected;
  } cases[] = {
      {"Errors", "Errors:      x"},
      {"Debug/COFF", "Debug/COFF:  x"},
      {"Diagnostics", "Diagnostics: x"},
      {"TwelveChars!", "TwelveChars!:x"},
      {"ThirteenChars", "ThirteenCharsx"},
      {"FourteenChars!", "FourteenChars!x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OutputFileList::FormatLine(c.description, "x"), c.expected) << c.description;
}

TEST(OutputFileList, RegisterCreatesAndKeeps) {
  std::string dir = test::MakeTempDir("outfiles");
  std::string existing = dir + "/a.hex";
  { std::ofstream(existing) << "old contents"; }
  OutputFileList list;
  std::string name = existing;
  EXPECT_FALSE(list.RegisterOutputFile(name, "INHX32"));
  EXPECT_EQ(name, existing);
  // An existing file keeps its contents until its writer replaces it: a compile that fails
  // after the test leaves the old output whole.
  EXPECT_EQ(Slurp(existing), "old contents");

  // A new file is only tested for: a compile stopped before its writer leaves nothing behind.
  std::string fresh = dir + "/b.err";
  EXPECT_FALSE(list.RegisterOutputFile(fresh, "Errors"));
  EXPECT_FALSE(fs::exists(fresh));

  std::string missing_folder = dir + "/no/such/c.lst";
  EXPECT_TRUE(list.RegisterOutputFile(missing_folder, "List"));
  std::string fifo = dir + "/e.cod";  // a FIFO nobody reads fails at once, it never hangs
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_TRUE(list.RegisterOutputFile(fifo, "Debug/COD"));
  std::string folder = dir + "/f.err";  // a folder where the file should be
  fs::create_directory(folder);
  EXPECT_TRUE(list.RegisterOutputFile(folder, "Errors"));
  std::string in_a_file = existing + "/g.sym";  // a "folder" that is a file
  EXPECT_TRUE(list.RegisterOutputFile(in_a_file, "Symbols"));
  std::string unlisted = dir + "/d.tmp";
  EXPECT_FALSE(list.RegisterOutputFile(unlisted, ""));  // tested, not listed
  // A '\' is a character of a name here (the name of a source "back\slash.c"): it is no folder.
  std::string backslash = dir + "/back\\slash.hex";
  EXPECT_FALSE(list.RegisterOutputFile(backslash, "INHX16"));
  EXPECT_EQ(backslash, dir + "/back\\slash.hex");

  ASSERT_EQ(list.Lines().size(), 3u);
  EXPECT_EQ(list.Lines()[0], "INHX32:      " + existing);
  EXPECT_EQ(list.Lines()[1], "Errors:      " + fresh);
  EXPECT_EQ(list.Lines()[2], "INHX16:      " + backslash);
}

TEST(OutputFileList, RemoveByPrefixAndWriteToSymbolFile) {
  std::string dir = test::MakeTempDir("outfiles");
  OutputFileList list;
  for (const char* d : {"Diagnostics", "Errors", "Diagnostics", "Symbols"}) {
    std::string n = dir + "/" + d;
    ASSERT_FALSE(list.RegisterOutputFile(n, d));
  }
  list.RemoveOutputFiles("Diagnostics");
  ASSERT_EQ(list.Lines().size(), 2u);
  EXPECT_TRUE(list.Lines()[0].starts_with("Errors:"));
  EXPECT_TRUE(list.Lines()[1].starts_with("Symbols:"));
  list.RemoveOutputFiles("errors");  // case-sensitive: nothing removed
  EXPECT_EQ(list.Lines().size(), 2u);

  // Without a symbol file written by this compile there is nothing to add the list to.
  EXPECT_FALSE(list.WriteOutputFileList());
  EXPECT_EQ(list.SymbolFileText(), nullptr);

  // The list goes after the text this compile wrote, whatever the file holds by then (another
  // compile of the same source may have written it meanwhile): the file is written whole.
  std::string sym = dir + "/p.sym";
  list.SymbolFileWritten(sym, "SYM\r\n");
  { std::ofstream(sym, std::ios::binary) << "ANOTHER COMPILE'S SYM\r\n\r\nOutput Files:\r\n"; }
  ASSERT_NE(list.SymbolFileText(), nullptr);
  EXPECT_EQ(*list.SymbolFileText(), "SYM\r\n");
  ASSERT_TRUE(list.WriteOutputFileList());
  ASSERT_TRUE(list.ReplaceOutputs());
  EXPECT_EQ(Slurp(sym), "SYM\r\n\r\nOutput Files:\r\n    " + list.Lines()[0] + "\r\n    " +
                            list.Lines()[1] + "\r\n");

  list.RemoveOutputFiles("");
  EXPECT_TRUE(list.Lines().empty());
  std::string sym2 = dir + "/q.sym";
  list.SymbolFileWritten(sym2, "");
  ASSERT_TRUE(list.WriteOutputFileList());
  ASSERT_TRUE(list.ReplaceOutputs());
  EXPECT_EQ(Slurp(sym2), "\r\nOutput Files:\r\n");
  // A symbol file that can no longer be written stays as it was.
  fs::create_directory(dir + "/r.sym");
  list.SymbolFileWritten(dir + "/r.sym", "R\r\n");
  EXPECT_FALSE(list.WriteOutputFileList());
  EXPECT_TRUE(fs::is_directory(dir + "/r.sym"));
}

// Every name in DIR, hidden ones too (a temporary file starts with a dot).
std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A compile's outputs wait, written whole, beside the old files and replace them together at
// its end; when one of them failed, only the error file (which says why) replaces its own.
TEST(OutputSet, OutputsReplaceTheirFilesTogetherAtTheEnd) {
  const std::string dir = test::MakeTempDir("outset");
  for (const char* ext : {"hex", "lst", "err"}) std::ofstream(dir + "/p." + ext) << "old " << ext;
  {
    OutputFileList list;
    ASSERT_TRUE(list.WriteOutput(dir + "/p.hex", "new hex"));
    ASSERT_TRUE(list.WriteOutput(dir + "/p.lst", "first lst"));
    ASSERT_TRUE(list.WriteOutput(dir + "/p.lst", "new lst"));  // the later write counts
    ASSERT_TRUE(list.WriteOutput(dir + "/p.sym", "new sym"));
    EXPECT_EQ(Slurp(dir + "/p.hex"), "old hex");
    EXPECT_EQ(Slurp(dir + "/p.lst"), "old lst");
    EXPECT_FALSE(fs::exists(dir + "/p.sym"));
    EXPECT_EQ(Names(dir).size(), 6u);  // three old files and three waiting
    ASSERT_TRUE(list.ReplaceOutputs());
  }
  EXPECT_EQ(Slurp(dir + "/p.hex"), "new hex");
  EXPECT_EQ(Slurp(dir + "/p.lst"), "new lst");
  EXPECT_EQ(Slurp(dir + "/p.sym"), "new sym");
  const std::set<std::string> files = {"p.err", "p.hex", "p.lst", "p.sym"};
  EXPECT_EQ(Names(dir), files);

  // One output could not be written: the error file alone replaces its own.
  {
    OutputFileList list;
    ASSERT_TRUE(list.WriteOutput(dir + "/p.hex", "hex of a failed compile"));
    std::string refused = dir + "/no/such/folder/p.cod";
    EXPECT_TRUE(list.RegisterOutputFile(refused, "Debug/COD"));
    ReplacingFile err;
    ASSERT_TRUE(err.Open(dir + "/p.err"));
    err.Write("File can not be opened for write");
    ASSERT_TRUE(list.KeepOutput(std::move(err), true));
    EXPECT_TRUE(list.Failed());
    EXPECT_TRUE(list.ReplaceOutputs());
  }
  EXPECT_EQ(Slurp(dir + "/p.hex"), "new hex");
  EXPECT_EQ(Slurp(dir + "/p.err"), "File can not be opened for write");
  EXPECT_EQ(Names(dir), files);

  // An output that can no longer replace its file (a folder took its place) is found before
  // any file is replaced.
  {
    OutputFileList list;
    ASSERT_TRUE(list.WriteOutput(dir + "/p.hex", "third hex"));
    ASSERT_TRUE(list.WriteOutput(dir + "/p.sym", "third sym"));
    fs::remove(dir + "/p.sym");
    fs::create_directory(dir + "/p.sym");
    std::string refused;
    EXPECT_FALSE(list.CheckOutputs(&refused));
    EXPECT_EQ(refused, dir + "/p.sym");
    EXPECT_TRUE(list.ReplaceOutputs());  // the error file would go in place: there is none
  }
  EXPECT_EQ(Slurp(dir + "/p.hex"), "new hex");
  EXPECT_TRUE(fs::is_directory(dir + "/p.sym"));
  EXPECT_EQ(Names(dir), files);
  fs::remove(dir + "/p.sym");

  // A compile that ends without replacing (stopped, or an exception) leaves nothing behind.
  {
    OutputFileList list;
    ASSERT_TRUE(list.WriteOutput(dir + "/p.hex", "abandoned"));
  }
  EXPECT_EQ(Slurp(dir + "/p.hex"), "new hex");
  EXPECT_EQ(Names(dir), (std::set<std::string>{"p.err", "p.hex", "p.lst"}));
}

// An output that is a link keeps the link and replaces the file it names; a FIFO is written in
// place (with the others, at the end), never renamed over.
TEST(OutputSet, LinksAreFollowedAndFifosWrittenInPlace) {
  const std::string dir = test::MakeTempDir("outset-kinds");
  fs::create_directories(dir + "/real");
  std::ofstream(dir + "/real/p.cod") << "old cod";
  fs::create_symlink("real/p.cod", dir + "/p.cod");
  const std::string fifo = dir + "/p.lst";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  OutputFileList list;
  std::string name = fifo;
  EXPECT_FALSE(list.RegisterOutputFile(name, "List"));  // a FIFO with a reader may be written
  ASSERT_TRUE(list.WriteOutput(dir + "/p.cod", "new cod"));
  ASSERT_TRUE(list.WriteOutput(fifo, "listing"));
  char buffer[64];
  EXPECT_LE(read(reader, buffer, sizeof buffer), 0) << "written before the end";
  ASSERT_TRUE(list.ReplaceOutputs());
  const ssize_t n = read(reader, buffer, sizeof buffer);
  close(reader);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "listing");
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir + "/p.cod")));
  EXPECT_EQ(Slurp(dir + "/real/p.cod"), "new cod");
  EXPECT_EQ(Names(dir), (std::set<std::string>{"p.cod", "p.lst", "real"}));
  EXPECT_EQ(Names(dir + "/real"), std::set<std::string>{"p.cod"});
}

// What killed compiles of a source left beside its outputs goes at the next compile; another
// source's, what killed saves of the source's other files left (a header, the source itself, a
// text of the same base name: their only copy of the new text), and the user's files, stay.
TEST(OutputSet, LeftTemporariesOfTheSourceAreRemoved) {
  const std::string dir = test::MakeTempDir("outset-left");
  const std::set<std::string> ours = {".p.hex.~jxAAAAAAAA", ".p.$$$.~jxBBBBBBBB", ".p.err.~jxCCCCCCCC",
                                      ".p.clog.~jxDDDDDDDD", ".p.i16.~jxEEEEEEEE"};
  const std::set<std::string> others = {".q.hex.~jxAAAAAAAA", ".p.x.hex.~jxAAAAAAAA", ".p.hex.orig", "p.c",
                                        ".p.h.~jxAAAAAAAA",   ".p.c.~jxAAAAAAAA",     ".p.txt.~jxAAAAAAAA",
                                        ".p.HEX.~jxAAAAAAAA"};
  for (const auto* set : {&ours, &others})
    for (const std::string& n : *set) std::ofstream(dir + "/" + n) << "x";
  EXPECT_EQ(OutputFileList::RemoveLeftTemporaries(dir + "/p", {"err", "$$$", "sym", "hex", "lst", "clog", "i16"}), 5);
  EXPECT_EQ(Names(dir), others);
}

TEST(PathHelpers, NormalizeShortLongAndStore) {
  std::string dir = test::MakeTempDir("outfiles");
  fs::create_directories(dir + "/Src");
  { std::ofstream(dir + "/Src/Main.C") << "x"; }
  std::string p = dir + "\\Src\\Main.C";
  EXPECT_FALSE(NormalizeFileName(p));
  EXPECT_EQ(p, dir + "/Src/Main.C");
  std::string q = dir + "/nothing.c";
  EXPECT_TRUE(NormalizeFileName(q));
  std::string empty;
  EXPECT_TRUE(NormalizeFileName(empty));

  std::string long_name;
  LongPathName(dir + "/src/main.c", long_name);
  EXPECT_EQ(long_name, dir + "/Src/Main.C");
  LongPathName(dir + "/src/Missing/x.c", long_name);
  EXPECT_EQ(long_name, dir + "/Src/Missing/x.c");

  std::string s;
  ShortPathName(dir + "/Src/Main.C", s);
  EXPECT_EQ(s, dir + "/Src/Main.C");
  StoreFileName("A\\b", s);
  EXPECT_EQ(s, "A\\b");
}

TEST(PathHelpers, FileNameOf) {
  EXPECT_EQ(FileNameOf("/home/u/Src/Main.C"), "Main.C");
  EXPECT_EQ(FileNameOf("Main.C"), "Main.C");
  EXPECT_EQ(FileNameOf("Src/"), "");
  EXPECT_EQ(FileNameOf(""), "");
}

TEST(PathHelpers, DevelopmentModeFromSettings) {
  std::string dir = test::MakeTempDir("outfiles");
  std::string path, mode;
  ReadIdeDevelopmentMode("", path, mode);
  EXPECT_EQ(path, "");
  EXPECT_EQ(mode, "2");

  std::string settings = dir + "/jxw.ini";
  { std::ofstream(settings) << "[other]\nx=1\n"; }
  ReadIdeDevelopmentMode(settings, path, mode);
  EXPECT_EQ(path, "");
  EXPECT_EQ(mode, "2");

  { std::ofstream(settings) << "[Software\\TAV, Inc\\JXW]\nMPLAB=" << dir << "/MPLAB.EXE\n"; }
  ReadIdeDevelopmentMode(settings, path, mode);
  EXPECT_EQ(path, dir + "/MPLAB.EXE");
  EXPECT_EQ(mode, "2");  // the outside IDE's ini is missing
  { std::ofstream(dir + "/MPLAB.ini") << "[configuration]\nDevelopment_Mode=5\n"; }
  ReadIdeDevelopmentMode(settings, path, mode);
  EXPECT_EQ(mode, "5");
}

TEST(PathHelpers, SecondsOfDay) {
  EXPECT_EQ(SecondsOfDay(0), 0u);
  EXPECT_EQ(SecondsOfDay(((23 * 60 + 59) * 60 + 59) * 1000LL + 999), 86399u);
  EXPECT_EQ(SecondsOfDay(1999), 1u);
}

}  // namespace
}  // namespace jx
