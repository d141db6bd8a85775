// Find in Files over a small folder tree: line and column of each line's first occurrence, the
// three kinds of line end, a binary file, files that cannot be read, links, a named pipe, the
// texts of edited pages, and a search stopped on its thread. GNU grep checks the hits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/search/jxs_file_search.h"
#include "ide/shell/jxw_notebook.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;

class Recorder : public FileSearchSink {
 public:
  void OnHit(FileHit hit) override { hits.push_back(std::move(hit)); }
  void OnUnreadable(const std::string& path, const std::string& reason) override {
    unreadable.push_back(path);
    reasons.push_back(reason);
  }
  // "file:line:column:text" of every hit, sorted (the folder order is the file system's).
  std::vector<std::string> Lines(const std::string& base) const {
    std::vector<std::string> out;
    for (const FileHit& h : hits)
      out.push_back(h.file.substr(base.size()) + ":" + std::to_string(h.line) + ":" + std::to_string(h.column) + ":" + h.text);
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<FileHit> hits;
  std::vector<std::string> unreadable, reasons;
};

class FileSearchTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = test::MakeTempDir("fif") + "/"; }

  std::string Write(const std::string& name, const std::string& bytes) {
    fs::create_directories(fs::path(root_ + name).parent_path());
    EXPECT_TRUE(WriteFileAtomic(root_ + name, bytes));
    return root_ + name;
  }

  // A project with an include folder, and a tree with a binary file, a link loop, a dangling
  // link, a link to a folder, a named pipe and a file in a subfolder.
  void MakeTree() {
    Write("tree/main.c", "#include <lcd.c>\nvoid main() {\n   PORTA = 1; porta = 2;\n   x = 3;\n}\n");
    Write("tree/crlf.c", "int a;\r\nint porta;\r\n\r\n  Porta++;\r\n");
    Write("tree/cr.h", "// old\rporta\r\r   PORTA\r");
    Write("tree/sub/deep.c", "/* deep */\n\tporta_b = 0;\n");
    Write("tree/blob.bin", std::string("\x7f" "ELF\0\0\x01porta\0\xff\n\x02PORTA", 21));
    fs::create_symlink("loop", root_ + "tree/loop");
    fs::create_symlink(root_ + "gone.c", root_ + "tree/dangling.c");
    fs::create_directory_symlink(root_ + "tree/sub", root_ + "tree/sublink");
    fs::create_symlink(root_ + "tree/main.c", root_ + "tree/mainlink.c");
    ASSERT_EQ(::mkfifo((root_ + "tree/pipe").c_str(), 0600), 0);
  }

  std::string root_;
};

TEST_F(FileSearchTest, FolderTreeWithLinksPipesAndABinaryFile) {
  MakeTree();
  SearchText text("porta", false);
  Recorder r;
  FileSearcher searcher(text, r);
  searcher.SearchDirectory(root_ + "tree", true);
  // One hit per line, at the first occurrence in any letter case; CR, LF and CR LF end lines;
  // the binary file is read as text; the link to a file is searched, the link to a folder not.
  EXPECT_EQ(r.Lines(root_ + "tree/"), (std::vector<std::string>{
                                          std::string("blob.bin:1:8:\x7f" "ELF\0\0\x01porta\0\xff", 27),
                                          "blob.bin:2:2:\x02PORTA",
                                          "cr.h:2:1:porta",
                                          "cr.h:4:4:   PORTA",
                                          "crlf.c:2:5:int porta;",
                                          "crlf.c:4:3:  Porta++;",
                                          "main.c:3:4:   PORTA = 1; porta = 2;",
                                          "mainlink.c:3:4:   PORTA = 1; porta = 2;",
                                          "sub/deep.c:2:2:\tporta_b = 0;",
                                      }));
  // The link loop and the dangling link are told about and skipped; the pipe is no source file.
  std::vector<std::string> unreadable = r.unreadable;
  std::sort(unreadable.begin(), unreadable.end());
  EXPECT_EQ(unreadable, (std::vector<std::string>{root_ + "tree/dangling.c", root_ + "tree/loop"}));
  EXPECT_EQ(searcher.Stats().unreadable, 2);
  EXPECT_EQ(searcher.Stats().files, 6);
  EXPECT_EQ(searcher.Stats().hits, 9);

  // Without subfolders, and with the case that matters.
  Recorder flat;
  SearchText exact("PORTA", true);
  FileSearcher(exact, flat).SearchDirectory(root_ + "tree", false);
  EXPECT_EQ(flat.Lines(root_ + "tree/"), (std::vector<std::string>{"blob.bin:2:2:\x02PORTA", "cr.h:4:4:   PORTA",
                                                                     "main.c:3:4:   PORTA = 1; porta = 2;",
                                                                     "mainlink.c:3:4:   PORTA = 1; porta = 2;"}));
}

TEST_F(FileSearchTest, ListedFilesThatCannotBeReadAreSkipped) {
  MakeTree();
  SearchText text("porta", false);
  Recorder r;
  FileSearcher searcher(text, r);
  for (const char* f : {"tree/main.c", "tree/absent.h", "tree/pipe", "tree/sub", "tree/crlf.c"}) searcher.SearchFile(root_ + f);
  EXPECT_EQ(r.Lines(root_ + "tree/"),
            (std::vector<std::string>{"crlf.c:2:5:int porta;", "crlf.c:4:3:  Porta++;", "main.c:3:4:   PORTA = 1; porta = 2;"}));
  EXPECT_EQ(r.unreadable, (std::vector<std::string>{root_ + "tree/absent.h", root_ + "tree/pipe", root_ + "tree/sub"}));
  EXPECT_EQ(r.reasons[0], "No such file or directory");
  EXPECT_EQ(r.reasons[1], "it is not a regular file but a FIFO");
  EXPECT_EQ(r.reasons[2], "Is a directory");
}

TEST_F(FileSearchTest, EditedPageIsSearchedAsItStands) {
  std::string file = Write("p/main.c", "int porta;\n");
  TextOverrides pages{{CanonicalName(file), "int x;\nint y; // PORTA\n"}};
  SearchText text("porta", false);
  Recorder r;
  FileSearcher(text, r, {}, &pages).SearchFile(file);
  ASSERT_EQ(r.hits.size(), 1u);
  EXPECT_EQ(r.hits[0].line, 2);
  EXPECT_EQ(r.hits[0].column, 11);
  // The file itself was not touched.
  EXPECT_EQ(test::ReadText(file), "int porta;\n");
}

// A hit keeps a bounded part of a long line, around the occurrence, and says where it was cut:
// a file of one long line with many hits costs each hit no more than that.
TEST_F(FileSearchTest, AHitKeepsABoundedPartOfALongLine) {
  const std::string line = std::string(100000, 'a') + "porta" + std::string(100000, 'b') + "porta" + std::string(50, 'c');
  const std::string file = Write("long.c", "int x;\n" + line + "\nporta;\n");
  SearchText text("porta", false);
  Recorder r;
  FileSearcher(text, r).SearchFile(file);
  ASSERT_EQ(r.hits.size(), 2u);
  EXPECT_EQ(r.hits[0].line, 2);
  EXPECT_EQ(r.hits[0].column, 100001);
  // From kHitTextLead bytes before the occurrence, kLongestHitText bytes, cut at both ends.
  EXPECT_EQ(r.hits[0].text, "..." + std::string(kHitTextLead, 'a') + "porta" +
                                std::string(kLongestHitText - kHitTextLead - 5, 'b') + "...");
  // A short line is kept whole.
  EXPECT_EQ(r.hits[1].line, 3);
  EXPECT_EQ(r.hits[1].text, "porta;");
}

TEST_F(FileSearchTest, TextWithALineEndIsInNoLine) {
  std::string file = Write("a.c", "a\nb\n");
  SearchText text("a\nb", false);
  Recorder r;
  FileSearcher(text, r).SearchFile(file);
  EXPECT_TRUE(r.hits.empty());
}

TEST_F(FileSearchTest, AgreesWithGrep) {
  // A generated tree of LF files: grep -rnFi lists the same lines (the oracle does not know
  // our columns; the host's own search gives them).
  const char* words[] = {"porta", "PORTB", "delay_ms", "Porta", "x", "  ", "\t", "portable", ";"};
  unsigned seed = 11;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int f = 0; f < 30; ++f) {
    std::string text;
    for (int l = 0, n = static_cast<int>(next() % 40); l < n; ++l) {
      for (int w = 0, k = static_cast<int>(next() % 6); w < k; ++w) text += words[next() % 9];
      text += "\n";
    }
    Write("g/" + std::to_string(f % 4) + "/f" + std::to_string(f) + ".c", text);
  }
  SearchText text("porta", false);
  Recorder r;
  FileSearcher(text, r).SearchDirectory(root_ + "g", true);
  std::vector<std::string> ours;
  for (const FileHit& h : r.hits) {
    std::string upper = ToUpperAscii(h.text);
    EXPECT_EQ(static_cast<size_t>(h.column - 1), upper.find("PORTA")) << h.file << ":" << h.line;
    ours.push_back(h.file + ":" + std::to_string(h.line) + ":" + h.text);
  }
  std::sort(ours.begin(), ours.end());
  test::ToolRun grep = test::RunTool({"grep", "-rnFi", "porta", root_ + "g"}, root_ + "grep.log");
  ASSERT_TRUE(grep.ok) << grep.output;
  std::vector<std::string> theirs;
  for (const std::string& l : SplitLines(grep.output))
    if (!l.empty()) theirs.push_back(l);
  std::sort(theirs.begin(), theirs.end());
  EXPECT_FALSE(ours.empty());
  EXPECT_EQ(ours, theirs);
}

TEST_F(FileSearchTest, SessionHandsOverHitsAndStops) {
  for (int i = 0; i < 40; ++i) Write("s/f" + std::to_string(i) + ".c", "a\nporta\n");
  SearchSession session("PORTA", false, {SearchRoot{root_ + "s", true, true}, SearchRoot{root_ + "none.c", false, false}}, {});
  session.Start();
  session.Wait();
  ASSERT_TRUE(session.Done());
  std::vector<SearchEvent> events = session.Take();
  ASSERT_EQ(events.size(), 41u);
  int unreadable = 0;
  for (const SearchEvent& e : events) {
    if (e.kind == SearchEvent::kUnreadable) {
      ++unreadable;
      EXPECT_EQ(e.hit.file, root_ + "none.c");
    } else {
      EXPECT_EQ(e.hit.line, 2);
      EXPECT_EQ(e.hit.column, 1);
    }
  }
  EXPECT_EQ(unreadable, 1);
  EXPECT_TRUE(session.Take().empty());
  EXPECT_EQ(session.Stats().files, 40);
  EXPECT_FALSE(session.Stats().stopped);

  // Stopped at once: it ends (however far it got) and says it was stopped.
  SearchSession stopped("porta", false, {SearchRoot{root_ + "s", true, true}}, {});
  stopped.Start();
  stopped.Stop();
  stopped.Wait();
  EXPECT_TRUE(stopped.Done());
  EXPECT_LE(stopped.Stats().files, 40);
  EXPECT_TRUE(stopped.Stats().stopped);
}

}  // namespace
}  // namespace jx::ide
