// The main window's search and navigation commands over views without a display: Find, Find
// Next and Replace with their options, all hits of a page, Find in Files over a project with
// its includes, a folder and the include folders, the jump from a hit and F4/F5, the pop-up
// menu, keyword help, bookmarks, Go To Line and the switch between pages.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_tools.h"
#include "common/errors/jx_error_table.h"
#include "ide/search/jxs_search_commands.h"
#include "ide/search/jxs_test_pages.h"
#include "ide/shell/jxw_test_fixture.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;
using fakes::BufferPage;
using fakes::ControllerTest;

class ScriptedSearchUi : public SearchUi {
 public:
  bool ShowFindDialog(FindDialogState& state, SearchDialogEvents& events) override {
    ++find_dialogs;
    shown_captions.push_back(state.caption);
    return on_find_dialog ? on_find_dialog(state, events) : false;
  }
  void ShowReplaceDialog(ReplaceDialogState&, SearchDialogEvents&) override { ++replace_dialogs; }
  std::optional<long> AskGotoLine() override { return Next(goto_answers); }
  std::optional<std::string> Prompt(const std::string& caption, const std::string& label) override {
    prompts.push_back(caption + "|" + label);
    return Next(prompt_answers);
  }
  std::optional<std::string> ChooseFolder(const std::string&, const std::string&) override { return Next(folder_answers); }

  template <typename T>
  static std::optional<T> Next(std::deque<std::optional<T>>& answers) {
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }

  std::function<bool(FindDialogState&, SearchDialogEvents&)> on_find_dialog;
  std::deque<std::optional<long>> goto_answers;
  std::deque<std::optional<std::string>> prompt_answers, folder_answers;
  std::vector<std::string> shown_captions, prompts;
  int find_dialogs = 0, replace_dialogs = 0;
};

class RecordingResults : public FindResultsView {
 public:
  void ClearHits() override { lines.clear(); }
  void AddHits(const std::vector<std::string>& l) override { lines.insert(lines.end(), l.begin(), l.end()); }
  void SelectHit(int index) override { selected = index; }
  void ShowFindTab() override { ++find_tab_shown; }
  void ShowSearching(bool r, const std::string& s) override {
    running = r;
    status = s;
  }
  std::vector<std::string> lines;
  int selected = -1, find_tab_shown = 0;
  bool running = false;
  std::string status;
};

class SearchCommandsTest : public ControllerTest {
 protected:
  MainController& Begin() {
    buffers_.clear();
    MainController& c = Start();
    c.FirstShow({});
    commands_ = std::make_unique<SearchCommands>(SearchServices{
        c, ui, dialogs, *help_, results,
        [this](int index) -> SearchPage* { return PageAt(index); },
        [this] { return SettingsFile(); }});
    commands_->LoadHistory();
    return c;
  }

  void TearDown() override { commands_.reset(); }

  // The search view of a fake page: its text, kept in step with the page's text.
  SearchPage* PageAt(int index) {
    fakes::FakePage* page = notebook.Page(index);
    if (!page->IsEditor()) return nullptr;
    auto& buffer = buffers_[page];
    if (!buffer) buffer = std::make_unique<BufferPage>(page->text, page->ReadOnly());
    return buffer.get();
  }
  BufferPage& Buffer(int index) { return *static_cast<BufferPage*>(PageAt(index)); }
  // Pages were closed: their texts go (a new page may take a closed one's address).
  void PagesClosed() { buffers_.clear(); }

  std::vector<std::string> Asked() const {
    std::vector<std::string> out;
    for (const MessageRequest& r : ui.asked) out.push_back(r.caption + ": " + r.text);
    return out;
  }

  SearchCommands& S() { return *commands_; }

  ScriptedSearchUi dialogs;
  RecordingResults results;
  std::map<fakes::FakePage*, std::unique_ptr<BufferPage>> buffers_;
  std::unique_ptr<SearchCommands> commands_;
};

// --- the active page -------------------------------------------------------------------------

TEST_F(SearchCommandsTest, FindThenFindNextRepeatsIt) {
  MainController& c = Begin();
  c.DoOpenFile(Write("a.c", "int count;\ncount = 1;\nCOUNT++;\n"), 'R');
  EXPECT_FALSE(S().FindNext());  // nothing to repeat yet
  // The whole text first, then F3 moves on from the match instead of starting over.
  EXPECT_TRUE(S().SearchInEditor("count", false, 0));
  EXPECT_EQ(S().LastOperation(), 'F');
  EXPECT_EQ(S().FindOptions(), kSearchFind);
  EXPECT_EQ(Buffer(0).CaretLine(), 1);
  EXPECT_TRUE(S().FindNext());
  EXPECT_EQ(Buffer(0).CaretLine(), 2);
  EXPECT_TRUE(S().FindNext());
  EXPECT_EQ(Buffer(0).Selected(), "COUNT");
  EXPECT_FALSE(S().FindNext());
  // Backward with the case that matters.
  EXPECT_TRUE(S().SearchInEditor("count", true, -1));
  EXPECT_EQ(S().FindOptions(), kSearchFind | kSearchBackward | kSearchMatchCase);
  EXPECT_EQ(Buffer(0).CaretLine(), 2);
  EXPECT_TRUE(S().FindNext());
  EXPECT_EQ(Buffer(0).CaretLine(), 1);
  EXPECT_FALSE(S().FindNext());
  EXPECT_TRUE(ui.asked.empty());  // Find Next itself tells nothing
}

TEST_F(SearchCommandsTest, FindDialogSearchesTheActivePage) {
  MainController& c = Begin();
  c.DoOpenFile(Write("a.c", "x = porta;\n\ny = PORTA;\n"), 'R');
  Buffer(0).SetCaret(1, 6);
  bool closed = false;
  dialogs.on_find_dialog = [&](FindDialogState& d, SearchDialogEvents& e) {
    // The word at the caret is preset; the form has the direction but not where to look.
    EXPECT_EQ(d.key, "porta");
    EXPECT_FALSE(d.search_in_shown);
    EXPECT_TRUE(d.direction_shown);
    EXPECT_TRUE(d.find_button_shown);
    EXPECT_EQ(d.Height(), 170);
    d.key = "PORTA";
    d.direction = FindDialogState::kForward;
    closed = e.FindButton();
    return closed;
  };
  S().Find();
  EXPECT_EQ(dialogs.shown_captions, std::vector<std::string>{"Find"});
  EXPECT_TRUE(closed);
  EXPECT_EQ(Buffer(0).CaretLine(), 3);  // the caret stood inside the first one
  EXPECT_EQ(S().History().Entries(), std::vector<std::string>{"PORTA"});

  // Not found: a warning, and the dialog stays.
  dialogs.on_find_dialog = [&](FindDialogState& d, SearchDialogEvents& e) {
    d.key = "portb";
    return e.FindButton();
  };
  S().Find();
  EXPECT_EQ(Asked(), std::vector<std::string>{"Find: String not found."});
  EXPECT_EQ(ui.asked[0].icon, BoxIcon::kWarning);
  EXPECT_EQ(S().History().Entries(), (std::vector<std::string>{"portb", "PORTA"}));
}

TEST_F(SearchCommandsTest, FindAllInThePageListsEachLineOnce) {
  MainController& c = Begin();
  std::string file = Write("dir/w.c", "w = 1;\nx = w + w;\nint q;\n\tw--;\nreturn w;\nw++;\n");
  c.DoOpenFile(file, 'R');
  Buffer(0).SetCaret(5, 1);
  S().FindAllInFile("W", false, -1);
  // Backward from the caret's line 5: lines 5, 4, 2, 1 in that order; a line with the text twice
  // gives its first column; the page's caption names it, the full name opens it.
  EXPECT_EQ(results.lines, (std::vector<std::string>{
                               "... \"w.c\" Line 5(8,9): return w;",
                               "... \"w.c\" Line 4(2,3):    w--;",
                               "... \"w.c\" Line 2(5,6): x = w + w;",
                               "... \"w.c\" Line 1(1,2): w = 1;",
                           }));
  ASSERT_EQ(S().Results().HitCount(), 4);
  EXPECT_EQ(S().Results().Entry(0).file, file);

  // The dialog's Find All: the results replace the last ones and the first hit is opened.
  dialogs.on_find_dialog = [&](FindDialogState& d, SearchDialogEvents& e) {
    d.key = "w";
    d.direction = FindDialogState::kEntireFile;
    return e.FindAllButton();
  };
  S().Find();
  EXPECT_EQ(results.lines.size(), 5u);
  EXPECT_EQ(results.selected, 0);
  EXPECT_EQ(results.find_tab_shown, 1);
  EXPECT_EQ(notebook.Page(0)->selected_line, 1);
  EXPECT_EQ(notebook.Page(0)->selected_start, 1);
  EXPECT_EQ(notebook.Page(0)->selected_end, 2);
  // F4 and F5 walk the hits.
  S().NextHit();
  EXPECT_EQ(notebook.Page(0)->selected_line, 2);
  EXPECT_EQ(notebook.Page(0)->selected_start, 5);
  S().PreviousHit();
  S().PreviousHit();
  EXPECT_EQ(notebook.Page(0)->selected_line, 1);
  EXPECT_EQ(results.selected, 0);
}

TEST_F(SearchCommandsTest, ReplaceAndFindNextRepeatingIt) {
  MainController& c = Begin();
  c.DoOpenFile(Write("r.c", "a = b;\nb = b + 1;\n"), 'R');
  Buffer(0).SetCaret(1, 5);
  S().Replace();
  EXPECT_EQ(dialogs.replace_dialogs, 1);
  EXPECT_EQ(S().ReplaceDialog().find_text, "b");  // the word at the caret
  EXPECT_FALSE(S().ReplaceDialog().up);
  S().ReplaceDialog().replace_text = "c";
  S().ReplaceDialog().match_case = true;
  S().ReplaceDialogReplace(false);
  EXPECT_EQ(Buffer(0).Text(), "a = c;\nb = b + 1;\n");
  EXPECT_EQ(S().LastOperation(), 'R');
  EXPECT_EQ(S().ReplaceOptions(), kSearchReplace | kSearchMatchCase);
  // F3 repeats the replace.
  EXPECT_TRUE(S().FindNext());
  EXPECT_EQ(Buffer(0).Text(), "a = c;\nc = b + 1;\n");
  S().ReplaceDialogReplace(true);
  EXPECT_EQ(Buffer(0).Text(), "a = c;\nc = c + 1;\n");
  S().ReplaceDialogReplace(true);
  EXPECT_EQ(Asked(), std::vector<std::string>{"Find: String not found."});

  // The dialog's Find Next looks forward whatever its direction, and shows the line with ten
  // lines above it.
  std::string many;
  for (int i = 1; i <= 30; ++i) many += i == 25 ? "here\n" : "line\n";
  c.DoOpenFile(Write("many.c", many), 'R');
  S().ReplaceDialog().find_text = "HERE";
  S().ReplaceDialog().up = true;
  S().ReplaceDialogFindNext();
  EXPECT_EQ(Buffer(1).CaretLine(), 25);
  EXPECT_EQ(Buffer(1).top_line, 15);
  EXPECT_GT(Buffer(1).focused, 0);

  // Not on a page that cannot be changed.
  c.DoOpenReadOnly(Write("r.lst", "b b b\n"), 'R');
  S().Replace();
  EXPECT_EQ(dialogs.replace_dialogs, 1);
}

// --- Find in Files ------------------------------------------------------------------------------------

class FindInFilesTest : public SearchCommandsTest {
 protected:
  // A compiled project whose main file includes a driver from an include folder.
  MainController& Project() {
    MainController& c = Begin();
    main_ = Write("proj/blink.c", "#include <lcd.c>\nvoid main() {\n   output_high(PIN_B0);\n}\n");
    lcd_ = Write("inc/lcd.c", "// LCD\nvoid lcd_init() { output_high(PIN_B1); }\n");
    Write("proj/blink.sym", "000     @SCRATCH\r\n\r\nProject Files:\r\n    " + main_ + "\r\n    " + lcd_ + "\r\n\r\nUnits:\r\n");
    c.DoOpenFile(main_, 'R');
    return c;
  }

  // Runs the dialog's Find All with KEY over SEARCH_IN and waits for the search to end.
  bool FindAll(const std::string& key, int search_in, const std::string& directory = {}, bool subdirs = false) {
    bool closed = false;
    dialogs.on_find_dialog = [&](FindDialogState& d, SearchDialogEvents& e) {
      EXPECT_TRUE(d.search_in_shown);
      EXPECT_FALSE(d.direction_shown);
      EXPECT_EQ(d.key, "");
      d.key = key;
      d.search_in = search_in;
      d.directory = directory;
      d.include_subdirs = subdirs;
      closed = e.FindAllButton();
      return closed;
    };
    S().FindInFilesDialog();
    S().WaitForSearch();
    return closed;
  }

  std::string main_, lcd_;
};

TEST_F(FindInFilesTest, ProjectFilesFromTheSymbolFile) {
  MainController& c = Project();
  EXPECT_TRUE(FindAll("OUTPUT_HIGH", FindDialogState::kProject));
  EXPECT_EQ(results.lines, (std::vector<std::string>{
                               "... \"" + main_ + "\" Line 3(4,15):    output_high(PIN_B0);",
                               "... \"" + lcd_ + "\" Line 2(19,30): void lcd_init() { output_high(PIN_B1); }",
                           }));
  EXPECT_FALSE(results.running);
  EXPECT_EQ(results.status, "2 lines found, 2 files searched");
  // The first hit is opened; a double click on the second opens the include file at its hit.
  EXPECT_EQ(notebook.Page(0)->selected_line, 3);
  S().JumpToHit(1);
  EXPECT_EQ(c.Pages().GetActiveFileName(), lcd_);
  fakes::FakePage* page = notebook.Page(c.Pages().ActiveIndex());
  EXPECT_EQ(page->selected_line, 2);
  EXPECT_EQ(page->selected_start, 19);
  EXPECT_EQ(page->selected_end, 30);
  EXPECT_TRUE(ui.asked.empty()) << Asked()[0];

  // An edited page is searched as it stands, and its file is not written.
  int index = c.Pages().FindFilePage(main_);
  notebook.Page(index)->modified = true;
  Buffer(index).ReplaceOffsets(0, 0, "/* output_high */\n");
  EXPECT_TRUE(FindAll("output_high", FindDialogState::kProject));
  EXPECT_EQ(results.lines.size(), 3u);
  EXPECT_EQ(results.lines[0], "... \"" + main_ + "\" Line 1(4,15): /* output_high */");
  EXPECT_EQ(test::ReadText(main_).substr(0, 8), "#include");
}

TEST_F(FindInFilesTest, ProjectThatWasNotCompiled) {
  MainController& c = Project();
  fs::remove(work_ + "proj/blink.sym");
  EXPECT_FALSE(FindAll("main", FindDialogState::kProject));  // the dialog stays
  EXPECT_EQ(Asked(), std::vector<std::string>{"TAV C: Project must be compiled first."});
  // A symbol file without the list searches nothing.
  ui.asked.clear();
  Write("proj/blink.sym", "000 @SCRATCH\r\n");
  EXPECT_TRUE(FindAll("main", FindDialogState::kProject));
  EXPECT_EQ(Asked(), std::vector<std::string>{"Find: String not found."});
  // And nothing is found for an empty text.
  ui.asked.clear();
  Write("proj/blink.sym", "Project Files:\r\n    " + main_ + "\r\n\r\n");
  EXPECT_TRUE(FindAll("", FindDialogState::kProject));
  EXPECT_EQ(Asked(), std::vector<std::string>{"Find: String not found."});
  (void)c;
}

TEST_F(FindInFilesTest, GivenDirectoryAndIncludeFolders) {
  MainController& c = Project();
  Write("tree/a.c", "porta = 1;\n");
  Write("tree/sub/b.h", "#define PORTA 5\n");
  fs::create_symlink("loop", work_ + "tree/loop");
  // A trailing separator is dropped; without subfolders only a.c; the link loop is listed as
  // a file that could not be read, and the search goes on.
  EXPECT_TRUE(FindAll("porta", FindDialogState::kGivenDirectory, work_ + "tree/"));
  std::vector<std::string> lines = results.lines;
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"... \"" + work_ + "tree/a.c\" Line 1(1,6): porta = 1;",
                                             "Can not read " + work_ + "tree/loop: Too many levels of symbolic links"}));
  EXPECT_EQ(results.status, "1 line found, 1 file searched; 1 file could not be read");
  EXPECT_TRUE(FindAll("porta", FindDialogState::kGivenDirectory, work_ + "tree", true));
  EXPECT_EQ(S().Results().HitCount(), 2);
  EXPECT_TRUE(ui.asked.empty());

  // A folder that is not there: the dialog stays for another one.
  EXPECT_FALSE(FindAll("porta", FindDialogState::kGivenDirectory, work_ + "none\\"));
  EXPECT_EQ(Asked(), std::vector<std::string>{"TAV C: Directory not found: " + work_ + "none"});

  // The include folders, each searched with its subfolders; an empty part is reported.
  ui.asked.clear();
  std::string includes = work_ + "inc;;" + work_ + "tree;";
  IniFile(SettingsFile()).WriteString("default", "includes", includes);
  MainController& again = Begin();
  (void)c;
  ASSERT_EQ(again.IncludeDirs(), includes);
  EXPECT_TRUE(FindAll("PIN_B1", FindDialogState::kIncludeDirectories));
  EXPECT_EQ(Asked(), std::vector<std::string>{"TAV C: Directory not found: "});
  EXPECT_EQ(results.lines, (std::vector<std::string>{"... \"" + lcd_ + "\" Line 2(31,37): void lcd_init() { output_high(PIN_B1); }",
                                                     "Can not read " + work_ + "tree/loop: Too many levels of symbolic links"}));

  // The "..." button.
  dialogs.folder_answers.push_back(work_ + "tree");
  S().ChooseDirectory();
  EXPECT_EQ(S().FindDialog().directory, work_ + "tree");
}

TEST_F(FindInFilesTest, PopupMenuAroundTheWordAtTheCaret) {
  MainController& c = Project();
  // Without pages only "Format File" stays.
  c.FileCloseAll();
  PagesClosed();
  EXPECT_FALSE(S().PreparePopup().pages);

  c.DoOpenFile(main_, 'R');
  Buffer(0).SetCaret(1, 3);
  PopupMenuState p = S().PreparePopup();
  EXPECT_TRUE(p.pages);
  EXPECT_EQ(p.word, "#include");
  EXPECT_EQ(p.find_next_caption, "Find next \"#include\"");
  EXPECT_EQ(p.find_in_project_caption, "Find \"#include\" in project");
  EXPECT_EQ(p.help_caption, "Help on \"#include\"");
  EXPECT_EQ(p.open_caption, "Open \"lcd.c\"");
  // "Open" finds the file in the include folders.
  IniFile(SettingsFile()).WriteString("default", "includes", work_ + "inc;");
  MainController& again = Begin();
  again.DoOpenFile(main_, 'R');
  Buffer(0).SetCaret(1, 3);
  S().PreparePopup();
  S().PopupOpenInclude();
  EXPECT_EQ(again.Pages().GetActiveFileName(), lcd_);

  // Find next: from one column right of the caret, and F3 goes on with the word.
  again.Pages().SetActive(again.Pages().FindFilePage(main_));
  int index = again.Pages().ActiveIndex();
  Buffer(index).SetCaret(3, 4);
  p = S().PreparePopup();
  EXPECT_EQ(p.word, "output_high");
  EXPECT_TRUE(p.open_caption.empty());
  S().PopupFindNext();
  EXPECT_EQ(Asked(), std::vector<std::string>{"Find: String not found."});
  EXPECT_EQ(S().LastFindText(), "output_high");

  // Find in project searches at once, case ignored.
  S().PopupFindInProject();
  S().WaitForSearch();
  EXPECT_EQ(S().Results().HitCount(), 2);
  EXPECT_EQ(dialogs.find_dialogs, 0);
}

// --- help, bookmarks, lines and pages ---------------------------------------------------------------

TEST_F(SearchCommandsTest, KeywordHelpOpensTheWordsPage) {
  MainController& c = Begin();
  std::string help = base_ + "dorn/tavc/";
  fs::create_directories(help);
  ASSERT_TRUE(WriteFileAtomic(help + "index.html", "<html></html>"));
  ASSERT_TRUE(WriteFileAtomic(help + "_USE_delay.html", "<html></html>"));
  ASSERT_TRUE(WriteFileAtomic(help + "output_high.html", "<html></html>"));
  // No page: the index.
  S().KeywordAtCursor();
  EXPECT_EQ(opener.opened, std::vector<std::string>{help_->HelpFolder() + "index.html"});

  c.DoOpenFile(Write("k.c", "\t#use delay(clock=20000000)\noutput_HIGH(PIN_B0);\nint counter;\n"), 'R');
  Buffer(0).SetCaret(1, 4);
  S().KeywordAtCursor();
  Buffer(0).SetCaret(2, 3);
  S().KeywordAtCursor();  // the page's name in another letter case
  Buffer(0).SetCaret(3, 7);
  S().KeywordAtCursor();  // no page for a variable: the index
  S().PreparePopup();
  S().PopupHelp();
  EXPECT_EQ(opener.opened, (std::vector<std::string>{
                               help_->HelpFolder() + "index.html", help_->HelpFolder() + "_USE_delay.html",
                               help_->HelpFolder() + "output_high.html", help_->HelpFolder() + "index.html",
                               help_->HelpFolder() + "index.html"}));

  // After a failed compile the status bar shows the error: F1 opens that message's help.
  InstallCompiler("JXH");
  MainController& again = Begin();
  again.DoOpenFile(Write("e.c", "error 1 1 Expect ;\n"), 'R');
  again.Compile();
  ASSERT_TRUE(again.StatusErrorShown());
  const std::string page = "Error_Messages/E" + std::to_string(fe::LookupErrorRow(35).number) + ".html";
  fs::create_directories(help + "Error_Messages");
  ASSERT_TRUE(WriteFileAtomic(help + page, "<html></html>"));
  opener.opened.clear();
  S().KeywordAtCursor();
  ASSERT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(opener.opened[0], help_->HelpFolder() + page);
}

TEST_F(SearchCommandsTest, BookmarksGotoLineAndPages) {
  MainController& c = Begin();
  std::string text;
  for (int i = 1; i <= 20; ++i) text += "line " + std::to_string(i) + "\n";
  c.DoOpenFile(Write("a.c", text), 'R');
  c.DoOpenFile(Write("b.c", "one\n"), 'R');
  c.DoOpenFile(Write("c.c", "two\n"), 'R');
  ASSERT_EQ(c.Pages().ActiveIndex(), 2);

  // Next and Previous Window go round the notebook's order.
  S().NextWindow();
  EXPECT_EQ(c.Pages().ActiveIndex(), 0);
  EXPECT_TRUE(notebook.Page(0)->focused);
  S().PreviousWindow();
  EXPECT_EQ(c.Pages().ActiveIndex(), 2);
  S().PreviousWindow();
  S().PreviousWindow();
  ASSERT_EQ(c.Pages().ActiveIndex(), 0);

  BufferPage& a = Buffer(0);
  a.SetCaret(7, 3);
  S().ToggleBookmark(3);
  a.SetCaret(1, 1);
  S().GotoBookmark(3);
  EXPECT_EQ(a.CaretLine(), 7);
  EXPECT_EQ(a.CaretColumn(), 3);
  // Toggling again anywhere clears it.
  a.SetCaret(2, 1);
  S().ToggleBookmark(3);
  EXPECT_EQ(a.Bookmark(3).line, 0);
  S().GotoBookmark(3);
  EXPECT_EQ(a.CaretLine(), 2);

  // Go To Line: beyond the end is the last line; Cancel does nothing.
  dialogs.goto_answers = {12L, 500L, std::nullopt, 0L};
  S().GotoLine();
  EXPECT_EQ(a.CaretLine(), 12);
  S().GotoLine();
  EXPECT_EQ(a.CaretLine(), a.LineCount());
  S().GotoLine();
  EXPECT_EQ(a.CaretLine(), a.LineCount());
  S().GotoLine();
  EXPECT_EQ(a.CaretLine(), 1);
  // The status bar's prompt: a text that is no number does nothing.
  dialogs.prompt_answers = {" 5 ", "five", "-3"};
  S().StatusGotoLine();
  EXPECT_EQ(a.CaretLine(), 5);
  EXPECT_EQ(a.CaretColumn(), 1);
  S().StatusGotoLine();
  S().StatusGotoLine();
  EXPECT_EQ(a.CaretLine(), 5);
  EXPECT_EQ(dialogs.prompts.front(), "Goto Line|New line number:");

  // Nothing of this on a hex viewer, and nothing at all without pages.
  c.DoOpenReadOnly(Write("d.bin", "\x01\x02"), 'H');
  dialogs.goto_answers = {3L};
  S().GotoLine();
  EXPECT_EQ(dialogs.goto_answers.size(), 1u);
  c.FileCloseAll();
  S().NextWindow();
  S().ToggleBookmark(0);
  S().StatusGotoLine();
  EXPECT_EQ(dialogs.prompts.size(), 3u);
}

// Each text comes back as it was searched for, blanks and quotes at its ends included, however
// many runs it is kept through.
TEST_F(SearchCommandsTest, HistoryIsKeptBetweenRuns) {
  IniFile(SettingsFile()).WriteString("findhistory", "0", "old");
  Begin();
  EXPECT_EQ(S().FindDialog().history, std::vector<std::string>{"old"});
  const std::string keys[] = {"new", "  \"ticks\"  ", "'c'"};
  for (const std::string& key : keys) {
    dialogs.on_find_dialog = [&](FindDialogState& d, SearchDialogEvents& e) {
      d.key = key;
      return e.FindAllButton();
    };
    S().FindInFilesDialog();
    S().WaitForSearch();
  }
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(S().SaveHistory());
    Begin();
    EXPECT_EQ(S().FindDialog().history, (std::vector<std::string>{"'c'", "  \"ticks\"  ", "new", "old"}));
  }
}

}  // namespace
}  // namespace jx::ide
