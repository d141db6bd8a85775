/*
 * Carries out the search menu, the find and replace dialogs, the pop-up menu and the Find tab for
 * the active page. Searches in a page run at once through SearchPageText; searches in files run in
 * a SearchSession, whose events PumpSearch moves into results_ and the Find tab until FinishSearch
 * reports the outcome. The last operation, text and options are remembered so that FindNext can
 * repeat them. Rows in results_ and in the Find tab are added and cleared together, since one
 * index serves both.
 */
#include "ide/search/jxs_search_commands.h"

#include <algorithm>
#include <charconv>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "ide/search/jxs_identifier.h"
#include "ide/shell/jxw_keyword_help.h"
#include "ide/search/jxs_page_search.h"
#include "ide/search/jxs_text_search.h"
#include "ide/shell/jxw_message_box.h"
#include "ide/shell/jxw_notebook.h"
#include "ide/shell/jxw_project.h"
#include "ide/shell/jxw_project_template.h"

namespace jx::ide {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A decimal number with blanks around it; 0 for anything else.
long NumberOrZero(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  size_t last = text.find_last_not_of(' ');
  if (first == std::string_view::npos) return 0;
  text = text.substr(first, last - first + 1);
  // from_chars accepts a minus but no plus sign, so a leading plus is taken off first.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole text: " 12 " gives 12, while "12a" and a value too large for
  // a long give 0.
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

SearchCommands::SearchCommands(SearchServices services) : s_(std::move(services)) {}

SearchCommands::~SearchCommands() {
  // A search still running is stopped; its thread ends before the commands go.
  if (session_) session_->Stop();
}

// --- history --------------------------------------------------------------------------------

void SearchCommands::LoadHistory() {
  history_.Load(IniFile(s_.settings_file()));
  find_dialog_.history = history_.Entries();
}

bool SearchCommands::SaveHistory() {
  IniFile ini(s_.settings_file());
  return history_.Save(ini);
}

void SearchCommands::AddHistory() {
  history_.Add(find_dialog_.key);
  find_dialog_.history = history_.Entries();
}

// --- the active page --------------------------------------------------------------------------

SearchPage* SearchCommands::ActivePage() const {
  int index = s_.main.Pages().ActiveIndex();
  // The result can be null, with no page open or when page_at has none for the index, so callers
  // test it.
  return index >= 0 && index < s_.main.Pages().Count() ? s_.page_at(index) : nullptr;
}

bool SearchCommands::ActiveIsEditor() const {
  PageView* view = s_.main.Pages().ActiveView();
  return view && view->IsEditor();
}

// DIRECTION is negative for backward, 0 for the whole text and positive for forward. The dialog
// counts its choices from 0, so its callers pass the choice minus one.
uint8_t SearchCommands::OptionsFor(bool match_case, int direction) const {
  uint8_t options = kSearchFind;
  if (direction < 0) options |= kSearchBackward;
  if (direction == 0) options |= kSearchWholeText;
  if (match_case) options |= kSearchMatchCase;
  return options;
}

void SearchCommands::NotFound(bool warning) {
  s_.ui.Ask(MessageRequest{"String not found.", "Find", BoxStyle::kOk, warning ? BoxIcon::kWarning : BoxIcon::kNone});
}

bool SearchCommands::IdentifierAtCaret(std::string& line, std::string& word) const {
  line.clear();
  word.clear();
  SearchPage* page = ActivePage();
  if (!page) return false;
  line = page->Line(page->CaretLine());
  if (auto span = GetIdentifierAt(line, page->CaretColumn(), true)) word = span->word;
  // True means that there is an active page; WORD may still be empty when the caret touches no
  // identifier.
  return true;
}

void SearchCommands::Find() {
  if (s_.main.Pages().Count() == 0) return;
  std::string line, word;
  IdentifierAtCaret(line, word);
  FindDialogFor(word);
}

bool SearchCommands::SearchInEditor(const std::string& text, bool match_case, int direction) {
  // The options, text and operation are stored before the search, so a later FindNext repeats this
  // one even if nothing was found.
  find_options_ = OptionsFor(match_case, direction);
  last_find_text_ = text;
  last_operation_ = 'F';
  return FindNext();
}

bool SearchCommands::FindNext() {
  SearchPage* page = ActivePage();
  if (!page) return false;
  if (last_operation_ == 'F') {
    bool found = SearchPageText(*page, last_find_text_, {}, find_options_) > 0;
    // A search of the whole text starts over once; repeating it moves on from the match.
    find_options_ &= static_cast<uint8_t>(~kSearchWholeText);
    return found;
  }
  // Repeats the last replace with the texts now in the dialog but the options stored when its
  // button was pressed. The result tells that the replace was run, not that it matched.
  if (last_operation_ == 'R' && ActiveIsEditor() && !page->ReadOnly()) {
    SearchPageText(*page, replace_dialog_.find_text, replace_dialog_.replace_text,
                   static_cast<uint8_t>(replace_options_ & ~kSearchWholeText));
    return true;
  }
  return false;
}

void SearchCommands::FindAllInFile(const std::string& text, bool match_case, int direction) {
  find_options_ = OptionsFor(match_case, direction);
  last_find_text_ = text;
  last_operation_ = 'F';
  SearchPage* page = ActivePage();
  SearchText needle(text, match_case);
  if (!page || needle.Empty()) return;
  const Notebook& pages = s_.main.Pages();
  const std::string caption = pages.Caption(pages.ActiveIndex());
  const std::string file = pages.GetActiveFileName();
  const int count = page->LineCount();
  const int caret = std::clamp(page->CaretLine(), 1, std::max(1, count));
  int first = direction == 0 ? 1 : caret;
  int last = direction < 0 ? 1 : count;
  int step = direction < 0 ? -1 : 1;
  std::vector<std::string> shown;
  for (int l = first; count > 0 && (step > 0 ? l <= last : l >= last); l += step) {
    std::string line = page->Line(l);
    // One search per line, so a line with several matches is listed once, at its first match.
    size_t at = needle.FindIn(line);
    if (at == std::string::npos) continue;
    int start = static_cast<int>(at) + 1;
    // The end column is the one after the match: "count" at offset 4 gives 5 and 10.
    int end = start + static_cast<int>(text.size());
    results_.AddHit(FormatHitLine(caption, l, start, end, line), file, l, start, end);
    // Read back from results_ because AddHit has replaced the TABs; the tab then shows the same
    // text as the stored entry.
    shown.push_back(results_.Entry(results_.Count() - 1).shown);
  }
  if (!shown.empty()) s_.results.AddHits(shown);
}

void SearchCommands::Replace() {
  SearchPage* page = ActivePage();
  if (!page || !ActiveIsEditor() || page->ReadOnly()) return;
  std::string line, word;
  IdentifierAtCaret(line, word);
  // Without a word at the caret the text of the previous replace stays in the dialog.
  if (!word.empty()) replace_dialog_.find_text = word;
  replace_dialog_.up = false;
  s_.dialogs.ShowReplaceDialog(replace_dialog_, *this);
}

void SearchCommands::ReplaceDialogFindNext() {
  SearchPage* page = ActivePage();
  if (!page) return;
  // The dialog's direction and case choices are for Replace; its Find Next looks forward.
  bool found = SearchPageText(*page, replace_dialog_.find_text, {}, kSearchFind) > 0;
  page->Focus();
  page->SetTopLine(std::max(1, page->CaretLine() - 10));
  if (!found) NotFound(false);
}

void SearchCommands::ReplaceDialogReplace(bool all) {
  SearchPage* page = ActivePage();
  // Checked before the search because SearchPageText also returns 0 for a read-only page, which
  // would be reported as text not found.
  if (!page || !ActiveIsEditor() || page->ReadOnly()) return;
  last_operation_ = 'R';
  replace_options_ = all ? kSearchReplaceAll : kSearchReplace;
  if (replace_dialog_.up) replace_options_ |= kSearchBackward;
  if (replace_dialog_.match_case) replace_options_ |= kSearchMatchCase;
  if (SearchPageText(*page, replace_dialog_.find_text, replace_dialog_.replace_text, replace_options_) == 0)
    NotFound(false);
}

// --- navigation -------------------------------------------------------------------------------

void SearchCommands::ToggleBookmark(int n) {
  if (n < 0 || n >= kBookmarkCount || s_.main.Pages().Count() == 0) return;
  SearchPage* page = ActivePage();
  if (!page) return;
  if (page->Bookmark(n).line > 0) page->SetBookmark(n, BookmarkMark{0, 1});
  else page->SetBookmark(n, BookmarkMark{page->CaretLine(), page->CaretColumn()});
}

void SearchCommands::GotoBookmark(int n) {
  if (n < 0 || n >= kBookmarkCount) return;
  SearchPage* page = ActivePage();
  if (!page) return;
  BookmarkMark mark = page->Bookmark(n);
  if (mark.line > 0) page->SetCaret(mark.line, mark.column);
}

void SearchCommands::GotoLine() {
  if (s_.main.Pages().Count() == 0) return;
  SearchPage* page = ActivePage();
  if (!page) return;
  std::optional<long> line = s_.dialogs.AskGotoLine();
  if (!line) return;
  // At least 1 even for a page without lines, since std::clamp needs a lower bound no greater than
  // the upper one. In a page of 120 lines, 500 goes to 120 and -3 to 1.
  long last = std::max(1, page->LineCount());
  page->SetCaret(static_cast<int>(std::clamp(*line, 1L, last)), 1);
  page->Focus();
}

void SearchCommands::StatusGotoLine() {
  if (s_.main.Pages().Count() == 0) return;
  std::optional<std::string> entry = s_.dialogs.Prompt("Goto Line", "New line number:");
  if (!entry) return;
  long line = NumberOrZero(*entry);
  SearchPage* page = ActivePage();
  if (line <= 0 || !page) return;
  page->SetCaret(static_cast<int>(std::min<long>(line, std::max(1, page->LineCount()))), 1);
  page->Focus();
}

void SearchCommands::ActivatePage(int index) {
  Notebook& pages = s_.main.Pages();
  // The page becomes active before OnPageChanged, so that the main window's update works with the
  // new page. INDEX must be valid; the callers take it modulo the page count.
  pages.SetActive(index);
  s_.main.OnPageChanged();
  if (PageView* view = pages.View(index)) view->FocusView();
}

void SearchCommands::NextWindow() {
  int count = s_.main.Pages().Count();
  if (count == 0) return;
  ActivatePage((s_.main.Pages().ActiveIndex() + 1) % count);
}

void SearchCommands::PreviousWindow() {
  int count = s_.main.Pages().Count();
  if (count == 0) return;
  // An active index of -1 counts as 0; otherwise a single page would give (-1 + 1 - 1) % 1 and
  // several could be counted from the wrong place. From page 0 of 3 the result is 2.
  int active = std::max(0, s_.main.Pages().ActiveIndex());
  ActivatePage((active + count - 1) % count);
}

void SearchCommands::SelectAll() {
  if (SearchPage* page = ActivePage()) page->SelectAll();
}

namespace {


}  // namespace

void SearchCommands::KeywordAtCursor() {
  if (s_.main.Pages().Count() == 0 || !ActiveIsEditor() || !ActivePage()) {
    s_.help.ShowHelpIndex();
    return;
  }
  // An error shown in the status line takes precedence over the word at the caret.
  if (s_.main.StatusErrorShown()) {
    s_.main.LastError();
    return;
  }
  std::string line, word;
  IdentifierAtCaret(line, word);
  PopupHelpFor(word);
}

void SearchCommands::PopupHelpFor(const std::string& word) {
  // The help service finds the page in any letter case; a word without a page of its own (a
  // variable, a typing slip) leads to the index.
  s_.help.ShowHelpTopic(KeywordTopic(word));
}

// --- the pop-up menu --------------------------------------------------------------------------

PopupMenuState SearchCommands::PreparePopup() {
  PopupMenuState state;
  // The word and file are kept for the Popup commands chosen later. Clearing them first makes
  // those commands do nothing when there is no page, instead of using an earlier menu's word.
  popup_word_.clear();
  popup_include_.clear();
  state.pages = s_.main.Pages().Count() > 0;
  if (!state.pages) return state;
  std::string line;
  IdentifierAtCaret(line, popup_word_);
  popup_include_ = IncludeFileOnLine(line).value_or("");
  state.word = popup_word_;
  state.include_file = popup_include_;
  if (!popup_word_.empty()) {
    state.find_next_caption = "Find next " + Quoted(popup_word_);
    state.find_in_project_caption = "Find " + Quoted(popup_word_) + " in project";
    state.help_caption = "Help on " + Quoted(popup_word_);
  }
  if (!popup_include_.empty()) state.open_caption = "Open " + Quoted(popup_include_);
  return state;
}

void SearchCommands::PopupFindNext() {
  last_operation_ = 'F';
  SearchPage* page = ActivePage();
  if (!page || popup_word_.empty()) return;
  // F3 goes on with the same word.
  last_find_text_ = popup_word_;
  find_options_ = kSearchFind;
  // The search starts at the caret. With the caret right before the word it would find that same
  // word again; one column further on, it passes it.
  page->SetCaret(page->CaretLine(), page->CaretColumn() + 1);
  bool found = SearchPageText(*page, popup_word_, {}, kSearchFind) > 0;
  page->Focus();
  if (!found) NotFound(false);
}

void SearchCommands::PopupFindInProject() {
  if (!popup_word_.empty()) FindInFilesPreset(popup_word_);
}

void SearchCommands::PopupHelp() {
  if (!popup_word_.empty()) PopupHelpFor(popup_word_);
}

void SearchCommands::PopupOpenInclude() {
  if (!popup_include_.empty()) s_.main.OpenFileByType(popup_include_, true);
}

// --- the Find / Find in Files dialog ------------------------------------------------------------

void SearchCommands::FindInFilesDialog() {
  // Both dialog forms and the preset share this one state, so whatever an opener leaves unset
  // carries over from the previous use. Here the key is emptied while the folder last chosen
  // stays.
  FindDialogState& d = find_dialog_;
  d.form = FindDialogState::Form::kFindInFiles;
  d.caption = "Find in files";
  d.key.clear();
  d.search_in_shown = true;
  d.direction_shown = false;
  d.find_button_shown = false;
  if (d.directory.empty()) d.directory = ResolveFolder(".");
  s_.dialogs.ShowFindDialog(d, *this);
}

void SearchCommands::FindDialogFor(const std::string& text) {
  FindDialogState& d = find_dialog_;
  d.form = FindDialogState::Form::kFind;
  d.caption = "Find";
  d.key = text;
  d.search_in = FindDialogState::kProject;
  d.find_button_shown = true;
  d.search_in_shown = false;
  d.direction_shown = true;
  s_.dialogs.ShowFindDialog(d, *this);
}

void SearchCommands::FindInFilesPreset(const std::string& text) {
  FindDialogState& d = find_dialog_;
  d.form = FindDialogState::Form::kFindInFiles;
  d.key = text;
  d.ignore_case = true;
  d.search_in = FindDialogState::kProject;
  // Shows no dialog: FindAllButton runs at once, and this flag is what makes it search files
  // instead of the active page.
  d.search_in_shown = true;
  d.direction_shown = true;
  FindAllButton();
}

bool SearchCommands::FindButton() {
  AddHistory();
  const FindDialogState& d = find_dialog_;
  // The dialog's case choice is the opposite of match_case, hence the negation.
  if (SearchInEditor(d.key, !d.ignore_case, d.direction - 1)) return true;
  NotFound(true);
  return false;
}

void SearchCommands::ChooseDirectory() {
  if (auto folder = s_.dialogs.ChooseFolder("Select a Folder", find_dialog_.directory)) find_dialog_.directory = *folder;
}

bool SearchCommands::FindAllButton() {
  // A new search replaces one still running.
  AbandonSearch();
  // Cleared after the old session is gone, so that none of its hits can land in the new list.
  results_.ClearHits();
  s_.results.ClearHits();
  first_hit_shown_ = false;
  AddHistory();
  const FindDialogState& d = find_dialog_;
  if (!d.search_in_shown) {
    FindAllInFile(d.key, !d.ignore_case, d.direction - 1);
    // A page search has no file counts; the empty statistics leave them out of the status, and
    // FinishSearch still jumps to the first hit or reports that there is none.
    FinishSearch(FileSearchStats{});
    return true;
  }
  // A search that could not start leaves the dialog open, so the folder can be corrected.
  return StartFileSearch();
}

// --- Find in Files --------------------------------------------------------------------------------

std::string SearchCommands::ResolveFolder(std::string folder) const {
  folder = ToSlash(folder);
  std::error_code ec;
  // Relative folders start from the main window's current directory, or from the process's own
  // when that is empty. The error code form keeps current_path from throwing.
  fs::path base = s_.main.CurrentDir().empty() ? fs::current_path(ec) : fs::path(s_.main.CurrentDir());
  fs::path p = ResolveAgainst(base, folder).lexically_normal();
  std::string out = p.string();
  // Normalizing can leave a slash at the end: "." under "/work" becomes "/work/" and then "/work".
  // A lone "/" is kept.
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::optional<std::vector<SearchRoot>> SearchCommands::ProjectRoots() {
  const Project& project = s_.main.CurrentProject();
  std::optional<fs::path> symbol;
  // The files to search come from the project's ".sym" file, so a project without one cannot be
  // searched. Nothing is returned after an error was shown; an empty list is a valid result.
  if (!project.Empty()) symbol = FindCaseInsensitive(project.Folder(), project.Name() + ".sym");
  std::error_code ec;
  if (!symbol || !fs::is_regular_file(*symbol, ec)) {
    ShowError(s_.ui, "Project must be compiled first.");
    return std::nullopt;
  }
  std::optional<std::vector<std::string>> files = ReadSymbolProjectFiles(symbol->string());
  if (!files) {
    ShowError(s_.ui, "Can not read " + symbol->string());
    return std::nullopt;
  }
  std::vector<SearchRoot> roots;
  for (const std::string& f : *files) roots.push_back(SearchRoot{ResolveAgainst(project.Folder(), f).string(), false, false});
  return roots;
}

std::optional<SearchRoot> SearchCommands::DirectoryRoot(const std::string& folder, bool recursive) {
  std::string shown = ToSlash(folder);
  if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  // SHOWN keeps the folder as entered for the message, and PATH is the full name that is searched.
  // An empty entry is refused without being resolved.
  std::string path = shown.empty() ? std::string() : ResolveFolder(shown);
  if (path.empty() || !IsFolder(path)) {
    ShowError(s_.ui, "Directory not found: " + shown);
    return std::nullopt;
  }
  return SearchRoot{path, true, recursive};
}

TextOverrides SearchCommands::EditedPages() const {
  // Pages with edits are searched as they stand, without writing them to their files.
  TextOverrides texts;
  const Notebook& pages = s_.main.Pages();
  for (int i = 0; i < pages.Count(); ++i) {
    PageView* view = pages.View(i);
    if (!view || !view->IsEditor() || !view->Modified()) continue;
    // The text is copied, so edits made while the search runs do not affect it. The key is the
    // canonical file name, not the name as the page spells it.
    if (SearchPage* page = s_.page_at(i)) texts[CanonicalName(view->FileName())] = std::string(page->Text());
  }
  return texts;
}

bool SearchCommands::StartFileSearch() {
  const FindDialogState& d = find_dialog_;
  std::vector<SearchRoot> roots;
  bool failed = false;
  switch (d.search_in) {
    case FindDialogState::kGivenDirectory: {
      auto root = DirectoryRoot(d.directory, d.include_subdirs);
      if (!root) return false;
      roots.push_back(*root);
      break;
    }
    case FindDialogState::kIncludeDirectories: {
      // The folders as the compile and the include-folder dialog read the list.
      for (const std::string& folder : SplitIncludeList(s_.main.IncludeDirs())) {
        // DirectoryRoot reports a missing folder itself, and the remaining folders are still
        // searched. The start fails further down just when no folder is left.
        if (auto root = DirectoryRoot(folder, true)) roots.push_back(*root);
        else failed = true;
      }
      break;
    }
    default: {
      auto project = ProjectRoots();
      if (!project) return false;
      roots = std::move(*project);
      break;
    }
  }
  if (roots.empty() && failed) return false;
  // Kept apart from the dialog's key, which may change while hits are still coming in; TakeEvents
  // needs the length to work out end columns.
  search_length_ = static_cast<int>(d.key.size());
  // Nothing to search for or in still counts as a completed search, with no hits and no session.
  if (d.key.empty() || roots.empty()) {
    FinishSearch(FileSearchStats{});
    return true;
  }
  session_ = std::make_unique<SearchSession>(d.key, !d.ignore_case, std::move(roots), EditedPages());
  session_->Start();
  s_.results.ShowSearching(true, "Searching for " + Quoted(d.key) + "...");
  return true;
}

void SearchCommands::TakeEvents(std::vector<SearchEvent> events) {
  if (events.empty()) return;
  std::vector<std::string> shown;
  shown.reserve(events.size());
  for (SearchEvent& e : events) {
    if (e.kind == SearchEvent::kHit) {
      const FileHit& h = e.hit;
      int end = h.column + search_length_;
      results_.AddHit(FormatHitLine(h.file, h.line, h.column, end, h.text), h.file, h.line, h.column, end);
    } else {
      results_.AddNote("Can not read " + e.hit.file + ": " + e.reason);
    }
    shown.push_back(results_.Entry(results_.Count() - 1).shown);
  }
  s_.results.AddHits(shown);
  // The first hit is opened as soon as a batch brings one, without waiting for the end; the flag
  // limits this to once per search.
  if (!first_hit_shown_ && results_.HitCount() > 0) ShowFirstHit();
}

void SearchCommands::PumpSearch() {
  if (!session_) return;
  // Read before taking: once the search is done, everything it found is waiting.
  bool done = session_->Done();
  // Takes what is waiting and returns, so it has to be called again until the session is done.
  TakeEvents(session_->Take());
  if (!done) return;
  FileSearchStats stats = session_->Stats();
  // The session goes before FinishSearch, which may put up a message; a PumpSearch during that
  // time returns at once and does not finish the search twice. The statistics were copied
  // beforehand.
  session_.reset();
  FinishSearch(stats);
}

void SearchCommands::StopSearch() {
  if (!session_) return;
  // Waiting after Stop lets PumpSearch collect the hits found so far and finish with the "stopped"
  // status. AbandonSearch, by contrast, drops them and reports nothing.
  session_->Stop();
  session_->Wait();
  PumpSearch();
}

void SearchCommands::AbandonSearch() {
  if (!session_) return;
  session_->Stop();
  session_.reset();
  s_.results.ShowSearching(false, {});
}

void SearchCommands::WaitForSearch() {
  if (!session_) return;
  session_->Wait();
  PumpSearch();
}

void SearchCommands::ShowFirstHit() {
  first_hit_shown_ = true;
  int first = results_.FirstHit();
  s_.results.ShowFindTab();
  JumpToHit(first);
}

void SearchCommands::FinishSearch(const FileSearchStats& stats) {
  last_stats_ = stats;
  const bool stopped = stats.stopped;
  // One hit in 3 files with 2 unreadable gives "1 line found, 3 files searched; 2 files could not
  // be read".
  std::string status = std::to_string(results_.HitCount()) + (results_.HitCount() == 1 ? " line" : " lines") + " found";
  if (stats.files > 0) status += ", " + std::to_string(stats.files) + (stats.files == 1 ? " file" : " files") + " searched";
  if (stats.unreadable > 0)
    status += "; " + std::to_string(stats.unreadable) + (stats.unreadable == 1 ? " file" : " files") + " could not be read";
  if (stopped) status += "; the search was stopped";
  s_.results.ShowSearching(false, status);
  if (results_.HitCount() > 0) {
    if (!first_hit_shown_) ShowFirstHit();
    return;
  }
  // Files that could not be read are listed even when nothing was found.
  if (results_.Count() > 0) s_.results.ShowFindTab();
  // A stopped search gets no "not found" message, as it did not look everywhere.
  if (!stopped) NotFound(true);
}

// --- the Find tab ------------------------------------------------------------------------------------

void SearchCommands::JumpToHit(int index) {
  if (results_.Count() == 0) return;
  // An index out of range falls back to the first entry, which exists because an empty list has
  // already returned.
  if (index < 0 || index >= results_.Count()) index = 0;
  results_.Select(index);
  s_.results.SelectHit(index);
  const FindEntry& entry = results_.Entry(index);
  // A note can be selected but opens nothing.
  if (!entry.IsHit()) return;
  int page = s_.main.DoOpenFile(entry.file, 'R');
  if (page >= 0) s_.main.ShowSourcePosition(page, entry.line, entry.start_column, entry.end_column);
}

void SearchCommands::NextHit() {
  // With nothing selected this gives the first hit, and PreviousHit the last. Neither wraps round:
  // past the final hit the selection stays. With a hit, a note and a hit, it goes from 0 to 2.
  int next = results_.NextHit(results_.Selected());
  if (next >= 0) JumpToHit(next);
}

void SearchCommands::PreviousHit() {
  int previous = results_.PreviousHit(results_.Selected());
  if (previous >= 0) JumpToHit(previous);
}

}  // namespace jx::ide
