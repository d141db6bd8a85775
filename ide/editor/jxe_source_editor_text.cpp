// The source editor's whole text and its widget kept in step. Changes made in the widget (keys,
// the mouse, drops) go to the whole text and its undo history; changes made to the whole text
// (undo, redo, the editor's own commands, the search commands) go to the widget. A line longer
// than the limits shows its first and last characters and the stretches around the caret and
// the anchor (jxe_shown_text.h); the stretches move when the caret comes near hidden text.
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "ide/editor/jxe_source_editor.h"

namespace jx::ide {

namespace {

using Sci = QsciScintillaBase;

// Marks the first character after hidden text.
constexpr int kJointIndicator = 8;

bool HasLineEnd(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Commands that move the caret up or down a line or a page: they aim at a display column.
bool IsVerticalMove(int c) {
  switch (c) {
    case Sci::SCI_LINEUP: case Sci::SCI_LINEUPEXTEND: case Sci::SCI_LINEDOWN: case Sci::SCI_LINEDOWNEXTEND:
    case Sci::SCI_PAGEUP: case Sci::SCI_PAGEUPEXTEND: case Sci::SCI_PAGEDOWN: case Sci::SCI_PAGEDOWNEXTEND:
    case Sci::SCI_STUTTEREDPAGEUP: case Sci::SCI_STUTTEREDPAGEUPEXTEND: case Sci::SCI_STUTTEREDPAGEDOWN:
    case Sci::SCI_STUTTEREDPAGEDOWNEXTEND: case Sci::SCI_LINESCROLLUP: case Sci::SCI_LINESCROLLDOWN:
      return true;
    default:
      return false;
  }
}

bool ExtendsSelection(int c) {
  switch (c) {
    case Sci::SCI_LINEUPEXTEND: case Sci::SCI_LINEDOWNEXTEND: case Sci::SCI_PAGEUPEXTEND: case Sci::SCI_PAGEDOWNEXTEND:
    case Sci::SCI_STUTTEREDPAGEUPEXTEND: case Sci::SCI_STUTTEREDPAGEDOWNEXTEND: case Sci::SCI_WORDLEFTEXTEND:
    case Sci::SCI_WORDRIGHTEXTEND: case Sci::SCI_WORDLEFTENDEXTEND: case Sci::SCI_WORDRIGHTENDEXTEND:
    case Sci::SCI_WORDPARTLEFTEXTEND: case Sci::SCI_WORDPARTRIGHTEXTEND:
      return true;
    default:
      return false;
  }
}

// Word moves stop at the next word boundary the widget sees; over hidden text that is not the
// whole text's.
bool IsWordMove(int c) {
  switch (c) {
    case Sci::SCI_WORDLEFT: case Sci::SCI_WORDLEFTEXTEND: case Sci::SCI_WORDRIGHT: case Sci::SCI_WORDRIGHTEXTEND:
    case Sci::SCI_WORDLEFTEND: case Sci::SCI_WORDLEFTENDEXTEND: case Sci::SCI_WORDRIGHTEND: case Sci::SCI_WORDRIGHTENDEXTEND:
    case Sci::SCI_WORDPARTLEFT: case Sci::SCI_WORDPARTLEFTEXTEND: case Sci::SCI_WORDPARTRIGHT: case Sci::SCI_WORDPARTRIGHTEXTEND:
      return true;
    default:
      return false;
  }
}

// Commands after which the component aims Up and Down at the caret's column (it keeps the
// column for the others).
bool ChoosesColumn(int c) {
  switch (c) {
    case Sci::SCI_CHARLEFT: case Sci::SCI_CHARLEFTEXTEND: case Sci::SCI_CHARRIGHT: case Sci::SCI_CHARRIGHTEXTEND:
    case Sci::SCI_WORDLEFT: case Sci::SCI_WORDLEFTEXTEND: case Sci::SCI_WORDRIGHT: case Sci::SCI_WORDRIGHTEXTEND:
    case Sci::SCI_WORDLEFTEND: case Sci::SCI_WORDLEFTENDEXTEND: case Sci::SCI_WORDRIGHTEND: case Sci::SCI_WORDRIGHTENDEXTEND:
    case Sci::SCI_WORDPARTLEFT: case Sci::SCI_WORDPARTLEFTEXTEND: case Sci::SCI_WORDPARTRIGHT: case Sci::SCI_WORDPARTRIGHTEXTEND:
    case Sci::SCI_HOME: case Sci::SCI_HOMEEXTEND: case Sci::SCI_HOMEDISPLAY: case Sci::SCI_HOMEDISPLAYEXTEND:
    case Sci::SCI_HOMEWRAP: case Sci::SCI_HOMEWRAPEXTEND: case Sci::SCI_VCHOME: case Sci::SCI_VCHOMEEXTEND:
    case Sci::SCI_VCHOMEDISPLAY: case Sci::SCI_VCHOMEDISPLAYEXTEND: case Sci::SCI_VCHOMEWRAP: case Sci::SCI_VCHOMEWRAPEXTEND:
    case Sci::SCI_LINEEND: case Sci::SCI_LINEENDEXTEND: case Sci::SCI_LINEENDDISPLAY: case Sci::SCI_LINEENDDISPLAYEXTEND:
    case Sci::SCI_LINEENDWRAP: case Sci::SCI_LINEENDWRAPEXTEND: case Sci::SCI_DOCUMENTSTART: case Sci::SCI_DOCUMENTSTARTEXTEND:
    case Sci::SCI_DOCUMENTEND: case Sci::SCI_DOCUMENTENDEXTEND: case Sci::SCI_DELETEBACK: case Sci::SCI_DELETEBACKNOTLINE:
    case Sci::SCI_TAB: case Sci::SCI_BACKTAB: case Sci::SCI_NEWLINE: case Sci::SCI_FORMFEED: case Sci::SCI_CLEAR: case Sci::SCI_CUT:
    case Sci::SCI_PASTE: case Sci::SCI_LINECUT: case Sci::SCI_DELWORDLEFT: case Sci::SCI_DELWORDRIGHT:
    case Sci::SCI_DELWORDRIGHTEND: case Sci::SCI_DELLINELEFT: case Sci::SCI_DELLINERIGHT: case Sci::SCI_REPLACESEL:
      return true;
    default:
      return false;
  }
}

// Commands whose change (with nothing selected) the component makes without a group of its own,
// so that it joins typing next to it as typing does.
bool TypesAlone(int c) {
  switch (c) {
    case Sci::SCI_DELETEBACK: case Sci::SCI_DELETEBACKNOTLINE: case Sci::SCI_CLEAR: case Sci::SCI_NEWLINE:
    case Sci::SCI_FORMFEED: case Sci::SCI_DELWORDLEFT: case Sci::SCI_DELLINELEFT: case Sci::SCI_LINEDELETE:
      return true;
    default:
      return false;
  }
}

// Commands that never change the text.
bool ChangesNothing(int c) {
  if (IsVerticalMove(c) || (IsWordMove(c))) return true;
  switch (c) {
    case Sci::SCI_CHARLEFT: case Sci::SCI_CHARLEFTEXTEND: case Sci::SCI_CHARRIGHT: case Sci::SCI_CHARRIGHTEXTEND:
    case Sci::SCI_HOME: case Sci::SCI_HOMEEXTEND: case Sci::SCI_HOMEDISPLAY: case Sci::SCI_HOMEDISPLAYEXTEND:
    case Sci::SCI_HOMEWRAP: case Sci::SCI_HOMEWRAPEXTEND: case Sci::SCI_VCHOME: case Sci::SCI_VCHOMEEXTEND:
    case Sci::SCI_VCHOMEDISPLAY: case Sci::SCI_VCHOMEDISPLAYEXTEND: case Sci::SCI_VCHOMEWRAP: case Sci::SCI_VCHOMEWRAPEXTEND:
    case Sci::SCI_LINEEND: case Sci::SCI_LINEENDEXTEND: case Sci::SCI_LINEENDDISPLAY: case Sci::SCI_LINEENDDISPLAYEXTEND:
    case Sci::SCI_LINEENDWRAP: case Sci::SCI_LINEENDWRAPEXTEND: case Sci::SCI_DOCUMENTSTART: case Sci::SCI_DOCUMENTSTARTEXTEND:
    case Sci::SCI_DOCUMENTEND: case Sci::SCI_DOCUMENTENDEXTEND: case Sci::SCI_PARAUP: case Sci::SCI_PARAUPEXTEND:
    case Sci::SCI_PARADOWN: case Sci::SCI_PARADOWNEXTEND: case Sci::SCI_SELECTALL: case Sci::SCI_CANCEL:
    case Sci::SCI_EDITTOGGLEOVERTYPE: case Sci::SCI_ZOOMIN: case Sci::SCI_ZOOMOUT: case Sci::SCI_VERTICALCENTRECARET:
    case Sci::SCI_SCROLLTOSTART: case Sci::SCI_SCROLLTOEND: case Sci::SCI_SCROLLCARET: case Sci::SCI_MOVECARETINSIDEVIEW:
    case Sci::SCI_LINEDOWNRECTEXTEND: case Sci::SCI_LINEUPRECTEXTEND: case Sci::SCI_CHARLEFTRECTEXTEND:
    case Sci::SCI_CHARRIGHTRECTEXTEND: case Sci::SCI_HOMERECTEXTEND: case Sci::SCI_VCHOMERECTEXTEND:
    case Sci::SCI_LINEENDRECTEXTEND: case Sci::SCI_PAGEUPRECTEXTEND: case Sci::SCI_PAGEDOWNRECTEXTEND:
    case Sci::SCI_COPY: case Sci::SCI_LINECOPY: case Sci::SCI_UNDO: case Sci::SCI_REDO:
      return true;
    default:
      return false;
  }
}

// Commands that read a line's indentation (which the widget sees from the line's shown start).
bool ReadsIndentation(int c) {
  switch (c) {
    case Sci::SCI_TAB: case Sci::SCI_BACKTAB: case Sci::SCI_VCHOME: case Sci::SCI_VCHOMEEXTEND: case Sci::SCI_VCHOMEWRAP:
    case Sci::SCI_VCHOMEWRAPEXTEND: case Sci::SCI_VCHOMERECTEXTEND:
      return true;
    default:
      return false;
  }
}

// Commands that work on a line with hidden text as on the whole line: they move the caret (set
// right afterwards where hidden text is near), change the text at the caret or in the selection
// (the whole text gets the same change, with the hidden text the selection covers), or reach to
// a line's start or end, which always show. Every other command first shows its lines whole.
bool RunsOnShownText(int c) {
  if (IsVerticalMove(c) || IsWordMove(c) || ReadsIndentation(c)) return true;
  switch (c) {
    case Sci::SCI_CHARLEFT: case Sci::SCI_CHARLEFTEXTEND: case Sci::SCI_CHARRIGHT: case Sci::SCI_CHARRIGHTEXTEND:
    case Sci::SCI_HOME: case Sci::SCI_HOMEEXTEND: case Sci::SCI_HOMEDISPLAY: case Sci::SCI_HOMEDISPLAYEXTEND:
    case Sci::SCI_HOMEWRAP: case Sci::SCI_HOMEWRAPEXTEND: case Sci::SCI_LINEEND: case Sci::SCI_LINEENDEXTEND:
    case Sci::SCI_LINEENDDISPLAY: case Sci::SCI_LINEENDDISPLAYEXTEND: case Sci::SCI_LINEENDWRAP: case Sci::SCI_LINEENDWRAPEXTEND:
    case Sci::SCI_DOCUMENTSTART: case Sci::SCI_DOCUMENTSTARTEXTEND: case Sci::SCI_DOCUMENTEND: case Sci::SCI_DOCUMENTENDEXTEND:
    case Sci::SCI_PARAUP: case Sci::SCI_PARAUPEXTEND: case Sci::SCI_PARADOWN: case Sci::SCI_PARADOWNEXTEND:
    case Sci::SCI_SELECTALL: case Sci::SCI_CANCEL: case Sci::SCI_EDITTOGGLEOVERTYPE: case Sci::SCI_ZOOMIN: case Sci::SCI_ZOOMOUT:
    case Sci::SCI_VERTICALCENTRECARET: case Sci::SCI_SCROLLTOSTART: case Sci::SCI_SCROLLTOEND: case Sci::SCI_SCROLLCARET:
    case Sci::SCI_MOVECARETINSIDEVIEW: case Sci::SCI_LINEDOWNRECTEXTEND: case Sci::SCI_LINEUPRECTEXTEND:
    case Sci::SCI_CHARLEFTRECTEXTEND: case Sci::SCI_CHARRIGHTRECTEXTEND: case Sci::SCI_HOMERECTEXTEND:
    case Sci::SCI_LINEENDRECTEXTEND: case Sci::SCI_PAGEUPRECTEXTEND: case Sci::SCI_PAGEDOWNRECTEXTEND:
    case Sci::SCI_DELETEBACK: case Sci::SCI_DELETEBACKNOTLINE: case Sci::SCI_CLEAR: case Sci::SCI_NEWLINE: case Sci::SCI_FORMFEED:
    case Sci::SCI_PASTE: case Sci::SCI_COPY: case Sci::SCI_CUT: case Sci::SCI_LINEDELETE: case Sci::SCI_DELLINELEFT:
    case Sci::SCI_DELLINERIGHT: case Sci::SCI_UNDO: case Sci::SCI_REDO:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The widget's text changes while the whole text stays as it is: the editor's own updates of
// the widget, and the moves of what a long line shows (VIEW_ONLY).
class SourceEditor::ViewSync {
 public:
  explicit ViewSync(SourceEditor* editor, bool view_only = false) : e_(editor), view_only_(view_only) {
    ++e_->syncing_;
    if (view_only_) ++e_->view_only_;
    read_only_ = e_->SendScintilla(Sci::SCI_GETREADONLY) != 0;
    if (read_only_) e_->SendScintilla(Sci::SCI_SETREADONLY, 0UL);
    collecting_ = e_->SendScintilla(Sci::SCI_GETUNDOCOLLECTION) != 0;
    if (collecting_) e_->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0UL);
  }
  ~ViewSync() {
    // The widget's own history only tells where the component starts an undo step; after
    // changes it did not see, the next change starts one.
    if (view_only_) e_->view_moved_ = true;
    if (collecting_) {
      e_->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 1UL);
      e_->SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    }
    if (read_only_) e_->SendScintilla(Sci::SCI_SETREADONLY, 1UL);
    if (view_only_) --e_->view_only_;
    --e_->syncing_;
  }
  ViewSync(const ViewSync&) = delete;
  ViewSync& operator=(const ViewSync&) = delete;

 private:
  SourceEditor* e_;
  bool view_only_;
  bool read_only_ = false;
  bool collecting_ = false;
};

void SourceEditor::SetUpWholeText() {
  whole_ = std::make_unique<QsciScintillaBase>();
  // A document without styles: the whole text is never painted.
  const long document = whole_->SendScintilla(Sci::SCI_CREATEDOCUMENT, 0UL, static_cast<long>(Sci::SC_DOCUMENTOPTION_STYLES_NONE));
  if (document) {
    whole_->SendScintilla(Sci::SCI_SETDOCPOINTER, 0UL, reinterpret_cast<void*>(document));
    whole_->SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0UL, reinterpret_cast<void*>(document));
  }
  // No notices of its changes (each would count the characters up to the change) and no history
  // of its own: the editor keeps the history.
  whole_->SendScintilla(Sci::SCI_SETMODEVENTMASK, 0UL);
  whole_->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0UL);
  whole_->SendScintilla(Sci::SCI_SETCODEPAGE, 0L);
  connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
          [this](int position, int type, const char* text, int length, int lines_added, int, int, int, int, int) {
            ViewModified(position, type, text, length, lines_added);
          });
  // A save point set on the widget (as a program using it directly would) is the whole text's.
  connect(this, &QsciScintillaBase::SCN_SAVEPOINTREACHED, this, [this] {
    if (syncing_ == 0) undo_.SetSavePoint();
  });
  connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) {
    if (in_command_ == 0 && syncing_ == 0) ScheduleTidy();
  });
  SendScintilla(Sci::SCI_INDICSETSTYLE, static_cast<unsigned long>(kJointIndicator), static_cast<long>(Sci::INDIC_STRAIGHTBOX));
  SendScintilla(Sci::SCI_INDICSETFORE, static_cast<unsigned long>(kJointIndicator), QColor(128, 128, 128));
  SendScintilla(Sci::SCI_INDICSETALPHA, static_cast<unsigned long>(kJointIndicator), 90L);
  SendScintilla(Sci::SCI_INDICSETUNDER, static_cast<unsigned long>(kJointIndicator), 1L);
  colour_lexer_->SetStretches(this);
}

long SourceEditor::WholeLength() const { return whole_->SendScintilla(Sci::SCI_GETLENGTH); }

std::string SourceEditor::WholeRange(long from, long to) const {
  from = std::clamp(from, 0L, WholeLength());
  to = std::clamp(to, from, WholeLength());
  if (to <= from) return {};
  std::string text(static_cast<size_t>(to - from) + 1, '\0');
  whole_->SendScintilla(Sci::SCI_GETTEXTRANGE, from, to, text.data());
  text.resize(static_cast<size_t>(to - from));
  return text;
}

std::string_view SourceEditor::WholeText(long from, long to) const {
  from = std::clamp(from, 0L, WholeLength());
  to = std::clamp(to, from, WholeLength());
  if (to <= from) return {};
  // A pointer into the document that moves its gap only when the range holds the gap.
  const auto* bytes = reinterpret_cast<const char*>(
      whole_->SendScintilla(Sci::SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), to - from));
  return bytes ? std::string_view(bytes, static_cast<size_t>(to - from)) : std::string_view();
}

std::string_view SourceEditor::TextView() const {
  const auto* bytes = reinterpret_cast<const char*>(whole_->SendScintilla(Sci::SCI_GETCHARACTERPOINTER));
  return bytes ? std::string_view(bytes, static_cast<size_t>(WholeLength())) : std::string_view();
}

long SourceEditor::ViewOf(long position) const {
  if (std::optional<long> view = shown_.ShownOf(position)) return *view;
  // Inside hidden text: the joint it hides behind.
  const std::vector<ShownRun>& runs = shown_.Runs();
  auto it = std::upper_bound(runs.begin(), runs.end(), position, [](long t, const ShownRun& r) { return t < r.text; });
  return it == runs.begin() ? 0 : std::prev(it)->ShownEnd();
}

void SourceEditor::MarkChanged(long first_line, long last_line) {
  // Lines added at FIRST_LINE move the lines marked below it.
  if (changed_to_ > first_line) changed_to_ += last_line - first_line;
  changed_from_ = changed_from_ < 0 ? first_line : std::min(changed_from_, first_line);
  changed_to_ = std::max(changed_to_, last_line);
}

void SourceEditor::ViewModified(int position, int type, const char* text, int length, int lines_added) {
  if (syncing_ > 0 || !(type & (Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT))) return;
  bool step = (type & Sci::SC_STARTACTION) != 0;
  TextEdit edit;
  if (type & Sci::SC_MOD_INSERTTEXT) {
    const long at = shown_.ShownInserted(position, length);
    whole_->SendScintilla(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(at), at);
    whole_->SendScintilla(Sci::SCI_REPLACETARGET, static_cast<uintptr_t>(length), text ? text : "");
    edit = {true, at, std::string(text ? text : "", static_cast<size_t>(length))};
  } else {
    const auto [from, to] = shown_.ShownErased(position, position + length);
    edit = {false, from, WholeRange(from, to)};
    whole_->SendScintilla(Sci::SCI_DELETERANGE, static_cast<unsigned long>(from), to - from);
  }
  if (view_moved_ || history_moved_) {
    // The widget's history saw other changes (or none): the whole text's positions say whether
    // the change joins the step it follows.
    step = !(command_joins_ && undo_.Joins(edit));
    view_moved_ = history_moved_ = false;
  }
  undo_.Record(std::move(edit), step, command_joins_);
  const long line = SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
  MarkChanged(line, line + std::max(0, lines_added));
  if (in_command_ == 0) ScheduleTidy();
}

void SourceEditor::EditWhole(long from, long to, std::string_view text, bool record) {
  from = std::clamp(from, 0L, WholeLength());
  to = std::clamp(to, from, WholeLength());
  if (record) FreezeGoal();
  ViewSync sync(this);
  if (to > from) {
    std::string gone = record ? WholeRange(from, to) : std::string();
    for (auto [a, b] : shown_.TextErased(from, to)) SendScintilla(Sci::SCI_DELETERANGE, static_cast<unsigned long>(a), b - a);
    whole_->SendScintilla(Sci::SCI_DELETERANGE, static_cast<unsigned long>(from), to - from);
    if (record) undo_.Record({false, from, std::move(gone)}, false);
    // The selection's ends move as the component moves them.
    for (long* p : {&caret_text_, &anchor_text_}) *p = *p >= to ? *p - (to - from) : std::min(*p, from);
  }
  if (!text.empty()) {
    // Hidden text never holds a line end: a line end that goes into it shows its line whole.
    if (!shown_.ShownOf(from) && HasLineEnd(text)) {
      const long line = whole_->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(from));
      ExposeLines(line, line, false);
    }
    const std::optional<long> view = shown_.TextInserted(from, static_cast<long>(text.size()));
    whole_->SendScintilla(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(from), from);
    whole_->SendScintilla(Sci::SCI_REPLACETARGET, static_cast<uintptr_t>(text.size()), text.data());
    if (view) {
      SendScintilla(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(*view), *view);
      SendScintilla(Sci::SCI_REPLACETARGET, static_cast<uintptr_t>(text.size()), text.data());
    }
    if (record) undo_.Record({true, from, std::string(text)}, false);
    for (long* p : {&caret_text_, &anchor_text_})
      if (*p > from) *p += static_cast<long>(text.size());
  }
  const long line = whole_->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(from));
  const long lines = static_cast<long>(std::count(text.begin(), text.end(), '\n') + std::count(text.begin(), text.end(), '\r'));
  MarkChanged(line, line + lines);
}

bool SourceEditor::LineHasHidden(long line) const {
  const long from = whole_->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  const long to = whole_->SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
  return shown_.RunsIn(from, to).size() > 1 || !shown_.HiddenIn(from, to).empty();
}

bool SourceEditor::Stretches(long line, std::vector<LineStretch>& out) const {
  out.clear();
  // Halfway through a change of the widget's text its lines and the stretches disagree; the
  // change's end has the lines from there on styled again.
  if (!shown_.HasHidden() || syncing_ > 0) return false;
  const long from = whole_->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  const long to = whole_->SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
  const std::vector<HiddenStretch> hidden = shown_.HiddenIn(from, to);
  if (hidden.empty()) return false;
  const std::vector<ShownRun> runs = shown_.RunsIn(from, to);
  size_t h = 0;
  for (const ShownRun& r : runs) {
    while (h < hidden.size() && hidden[h].from < r.text) {
      out.push_back({false, hidden[h].from - from, hidden[h].to - hidden[h].from, 0, hidden[h].from, hidden[h].id});
      ++h;
    }
    out.push_back({true, r.text - from, r.length, r.shown, r.text, 0});
  }
  for (; h < hidden.size(); ++h)
    out.push_back({false, hidden[h].from - from, hidden[h].to - hidden[h].from, 0, hidden[h].from, hidden[h].id});
  return true;
}

namespace {

// A widget position as a whole-text position; at a joint the side it came from (before the
// hidden text when PREVIOUS was before it).
long Resolve(const ShownText& shown, long view, long previous) {
  if (!shown.IsJoint(view)) return shown.TextOf(view);
  const long after = shown.TextOfChar(view);
  return previous >= after ? after : shown.TextOf(view);
}

}  // namespace

long SourceEditor::CurrentCaret() const { return Resolve(shown_, SendScintilla(Sci::SCI_GETCURRENTPOS), caret_text_); }

long SourceEditor::CurrentAnchor() const { return Resolve(shown_, SendScintilla(Sci::SCI_GETANCHOR), anchor_text_); }

void SourceEditor::SyncSelectionFromView() {
  const long caret = CurrentCaret(), anchor = CurrentAnchor();
  caret_text_ = caret;
  anchor_text_ = anchor;
}

bool SourceEditor::TypeTabAsBlanks() {
  if (!shown_.HasHidden() || SendScintilla(Sci::SCI_GETUSETABS) || SendScintilla(Sci::SCI_SELECTIONISRECTANGLE) ||
      SendScintilla(Sci::SCI_GETSELECTIONS) > 1)
    return false;
  SyncSelectionFromView();
  const long from = std::min(caret_text_, anchor_text_);
  const long line = whole_->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(from));
  if (line != whole_->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(std::max(caret_text_, anchor_text_))))
    return false;
  const long line_start = whole_->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  const long view_from = std::min(SendScintilla(Sci::SCI_GETCURRENTPOS), SendScintilla(Sci::SCI_GETANCHOR));
  // Nothing hidden before the caret, or a line whose shown start is all blanks (the caret may be
  // in its indentation): the component's own Tab.
  if (view_from - SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)) == from - line_start) return false;
  const std::string_view head = WholeText(line_start, line_start + limits_.edge);
  if (head.find_first_not_of(" \t") == std::string_view::npos) return false;
  const long width = std::max(1L, SendScintilla(Sci::SCI_GETTABWIDTH));
  long blanks = width - whole_->SendScintilla(Sci::SCI_GETCOLUMN, static_cast<unsigned long>(from)) % width;
  if (blanks < 1) blanks = width;
  const CommandStart start = BeginViewCommand(Sci::SCI_REPLACESEL, false);
  SendScintilla(Sci::SCI_REPLACESEL, std::string(static_cast<size_t>(blanks), ' ').c_str());
  EndViewCommand(Sci::SCI_REPLACESEL, start);
  return true;
}

std::optional<std::vector<TextSpan>> SourceEditor::WantedLayout(long from, long to) const {
  const long length = to - from;
  std::vector<TextSpan> current;
  for (const ShownRun& r : shown_.RunsIn(from, to)) current.push_back({r.text, r.TextEnd()});
  const bool whole_shown = current.size() == 1 && current[0] == TextSpan{from, to};
  if (length == 0 || (whole_shown && length <= limits_.threshold)) return std::nullopt;
  std::vector<long> keep;
  for (long p : {caret_text_, anchor_text_})
    if (p >= from && p <= to) keep.push_back(p);
  std::vector<TextSpan> show;
  if (length <= limits_.window + 2 * limits_.edge) {
    show.push_back({from, to});
  } else {
    long shown_length = 0;
    for (const TextSpan& s : current) shown_length += s.second - s.first;
    // The layout holds while the line's ends show, each kept end is inside a stretch and away
    // from hidden text, and the stretches have not grown past the threshold.
    bool holds = !whole_shown && !current.empty() && current.front().first == from &&
                 current.front().second >= from + limits_.edge && current.back().second == to &&
                 current.back().first <= to - limits_.edge &&
                 shown_length <= std::max(limits_.threshold, 2 * (limits_.window + limits_.edge + limits_.join));
    for (long p : keep) {
      bool inside = false;
      for (const TextSpan& s : current)
        if (p >= s.first && p <= s.second && (s.first == from || p - s.first >= limits_.margin) &&
            (s.second == to || s.second - p >= limits_.margin))
          inside = true;
      holds = holds && inside;
    }
    if (holds) return std::nullopt;
    std::vector<TextSpan> wanted = {{from, from + limits_.edge}, {to - limits_.edge, to}};
    for (long p : keep) wanted.push_back({std::max(from, p - limits_.window / 2), std::min(to, p + limits_.window / 2)});
    if (keep.empty()) wanted.push_back({from, from + limits_.window});
    // Stretches start at a character's start (several bytes make one in the call tree's page).
    const bool utf8 = SendScintilla(Sci::SCI_GETCODEPAGE) == Sci::SC_CP_UTF8;
    auto at_character = [this, from, to, utf8](long p) {
      while (utf8 && p > from && p < to) {
        const std::string_view c = WholeText(p, p + 1);
        if (c.empty() || (static_cast<unsigned char>(c[0]) & 0xC0) != 0x80) break;
        --p;
      }
      return p;
    };
    for (TextSpan& s : wanted) s = {at_character(s.first), at_character(s.second)};
    std::sort(wanted.begin(), wanted.end());
    for (const TextSpan& s : wanted) {
      if (s.second <= s.first) continue;
      if (!show.empty() && s.first <= show.back().second + limits_.join) show.back().second = std::max(show.back().second, s.second);
      else show.push_back(s);
    }
  }
  if (show == current) return std::nullopt;
  return show;
}

void SourceEditor::MarkJoints(long view_from, long view_to) {
  SendScintilla(Sci::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(kJointIndicator));
  SendScintilla(Sci::SCI_INDICATORCLEARRANGE, static_cast<unsigned long>(view_from), view_to - view_from);
  const std::vector<ShownRun>& runs = shown_.Runs();
  for (size_t i = 1; i < runs.size(); ++i)
    if (runs[i].shown >= view_from && runs[i].shown < view_to && runs[i].length > 0)
      SendScintilla(Sci::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(runs[i].shown), 1L);
}

bool SourceEditor::LayoutLine(long line) {
  const long from = whole_->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  const long to = whole_->SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
  const std::optional<std::vector<TextSpan>> show = WantedLayout(from, to);
  if (!show) return false;
  const auto [view_from, view_to] = shown_.SetLine(from, to, *show);
  std::string text;
  for (const TextSpan& s : *show) text += WholeRange(s.first, s.second);
  {
    ViewSync sync(this, true);
    SendScintilla(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(view_from), view_to);
    SendScintilla(Sci::SCI_REPLACETARGET, static_cast<uintptr_t>(text.size()), text.data());
  }
  MarkJoints(view_from, view_from + static_cast<long>(text.size()));
  return true;
}

bool SourceEditor::PlaceWindows() {
  long first = changed_from_, last = changed_to_;
  changed_from_ = changed_to_ = -1;
  const long lines = whole_->SendScintilla(Sci::SCI_GETLINECOUNT);
  bool changed = false;
  auto place = [&](long line) {
    if (line >= 0 && line < lines) changed = LayoutLine(line) || changed;
  };
  if (first >= 0) {
    last = std::min(last, lines - 1);
    for (long line = first; line <= last; ++line) {
      // Only a long line, or one that hides text, has a layout to place.
      const long length = whole_->SendScintilla(Sci::SCI_LINELENGTH, static_cast<unsigned long>(line));
      if (length > limits_.threshold || shown_.HasHidden()) place(line);
    }
  }
  const long caret_line = whole_->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret_text_));
  const long anchor_line = whole_->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(anchor_text_));
  if (shown_.HasHidden() || changed) {
    place(caret_line);
    if (anchor_line != caret_line) place(anchor_line);
  }
  return changed;
}

void SourceEditor::ApplySelectionToView(bool scroll) {
  const long anchor = ViewOf(anchor_text_), caret = ViewOf(caret_text_);
  if (SendScintilla(Sci::SCI_SELECTIONISRECTANGLE)) {
    SendScintilla(Sci::SCI_SETRECTANGULARSELECTIONANCHOR, static_cast<unsigned long>(anchor));
    SendScintilla(Sci::SCI_SETRECTANGULARSELECTIONCARET, static_cast<unsigned long>(caret));
  } else {
    // Also when the ends stay: setting the selection tells the widget whether text is selected.
    SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(anchor), caret);
  }
  if (scroll) SendScintilla(Sci::SCI_SCROLLCARET);
  NoteCaretMoved();
}

void SourceEditor::NoteCaretMoved() {
  const TextPos caret = TextPosOf(CurrentCaret());
  if (caret == reported_caret_) return;
  reported_caret_ = caret;
  CaretMoved();
}

void SourceEditor::SetTextSelection(long anchor, long caret, bool scroll) {
  const long length = WholeLength();
  anchor_text_ = std::clamp(anchor, 0L, length);
  caret_text_ = std::clamp(caret, 0L, length);
  PlaceWindows();
  ApplySelectionToView(scroll);
}

void SourceEditor::SelectText(long anchor, long caret) {
  SetTextSelection(anchor, caret);
  SendScintilla(Sci::SCI_CHOOSECARETX);
  SetGoalHere();
}

void SourceEditor::SetGoalHere() {
  goal_position_ = caret_text_;
  goal_column_.reset();
  const long line = whole_->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret_text_));
  const long view_caret = SendScintilla(Sci::SCI_GETCURRENTPOS);
  goal_skewed_ = view_caret - SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)) !=
                 caret_text_ - whole_->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
}

void SourceEditor::FreezeGoal() {
  if (!goal_column_)
    goal_column_ = whole_->SendScintilla(Sci::SCI_GETCOLUMN, static_cast<unsigned long>(std::clamp(goal_position_, 0L, WholeLength())));
}

void SourceEditor::ReplaceText(long from, long to, std::string_view text) {
  SyncSelectionFromView();
  undo_.BeginGroup();
  EditWhole(from, to, text, true);
  undo_.EndGroup();
  PlaceWindows();
  ApplySelectionToView(false);
}

void SourceEditor::ViewCommandDone() {
  tidy_pending_ = false;
  SyncSelectionFromView();
  if (PlaceWindows()) ApplySelectionToView(false);
  else NoteCaretMoved();
}

void SourceEditor::ScheduleTidy() {
  if (tidy_pending_) return;
  tidy_pending_ = true;
  QTimer::singleShot(0, this, [this] {
    if (tidy_pending_ && in_command_ == 0) ViewCommandDone();
  });
}

void SourceEditor::ExposeLines(long first, long last, bool apply_selection) {
  for (long line = first; line <= last; ++line) {
    if (!LineHasHidden(line)) continue;
    // Shown whole for a command; placed again after it.
    MarkChanged(line, line);
    const long from = whole_->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long to = whole_->SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    const auto [view_from, view_to] = shown_.SetLine(from, to, {{from, to}});
    const std::string text = WholeRange(from, to);
    ViewSync sync(this, true);
    SendScintilla(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(view_from), view_to);
    SendScintilla(Sci::SCI_REPLACETARGET, static_cast<uintptr_t>(text.size()), text.data());
    SendScintilla(Sci::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(kJointIndicator));
    SendScintilla(Sci::SCI_INDICATORCLEARRANGE, static_cast<unsigned long>(view_from), static_cast<long>(text.size()));
  }
  if (apply_selection) ApplySelectionToView(false);
}

void SourceEditor::SetWholeText(const std::string& text) {
  FreezeGoal();
  whole_->SendScintilla(Sci::SCI_CLEARALL);
  // Room for a quarter more: the text is not copied again for the first keys that go in (a
  // copy of a large text costs tens of milliseconds).
  whole_->SendScintilla(Sci::SCI_ALLOCATE, static_cast<unsigned long>(text.size() + text.size() / 4 + 65536));
  whole_->SendScintilla(Sci::SCI_APPENDTEXT, static_cast<uintptr_t>(text.size()), text.data());
  shown_.Reset(static_cast<long>(text.size()));
  caret_text_ = anchor_text_ = 0;
  changed_from_ = changed_to_ = -1;
  // Each long line shows stretches of itself.
  const long lines = whole_->SendScintilla(Sci::SCI_GETLINECOUNT);
  for (long line = 0; line < lines; ++line) {
    if (whole_->SendScintilla(Sci::SCI_LINELENGTH, static_cast<unsigned long>(line)) <= limits_.threshold) continue;
    const long from = whole_->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long to = whole_->SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    if (std::optional<std::vector<TextSpan>> show = WantedLayout(from, to)) shown_.SetLine(from, to, *show);
  }
  std::string view;
  if (!shown_.HasHidden()) {
    view = text;
  } else {
    for (const ShownRun& r : shown_.Runs()) view.append(text, static_cast<size_t>(r.text), static_cast<size_t>(r.length));
  }
  ViewSync sync(this, true);
  SendScintilla(Sci::SCI_CLEARALL);
  SendScintilla(Sci::SCI_APPENDTEXT, static_cast<uintptr_t>(view.size()), view.data());
  if (shown_.HasHidden()) MarkJoints(0, static_cast<long>(view.size()));
}

int SourceEditor::CommandOfKey(const QKeyEvent* e) const {
  const Qt::KeyboardModifiers modifiers = e->modifiers() & ~Qt::KeypadModifier;
  const int key = QKeyCombination(modifiers, static_cast<Qt::Key>(e->key())).toCombined();
  QsciCommand* command = standardCommands()->boundTo(key);
  return command ? static_cast<int>(command->command()) : 0;
}

SourceEditor::CommandStart SourceEditor::BeginViewCommand(int command, bool typed) {
  ++in_command_;
  SyncSelectionFromView();
  CommandStart start;
  start.typed = typed;
  start.caret = caret_text_;
  start.anchor = anchor_text_;
  start.view_caret = SendScintilla(Sci::SCI_GETCURRENTPOS);
  start.view_anchor = SendScintilla(Sci::SCI_GETANCHOR);
  start.line = whole_->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret_text_));
  if (command != 0 && !ChoosesColumn(command)) FreezeGoal();
  const bool empty = caret_text_ == anchor_text_ && SendScintilla(Sci::SCI_GETSELECTIONS) == 1;
  // Erasing a word or the line to the left of the caret, or the caret's line, ignores the
  // selection and groups nothing while there is one range.
  const bool one_range = SendScintilla(Sci::SCI_GETSELECTIONS) == 1 && !SendScintilla(Sci::SCI_SELECTIONISRECTANGLE);
  const bool erases_alone = command == Sci::SCI_DELWORDLEFT || command == Sci::SCI_DELLINELEFT || command == Sci::SCI_LINEDELETE;
  command_joins_ = (empty && ((command == 0 && typed && !SendScintilla(Sci::SCI_GETOVERTYPE)) || TypesAlone(command))) ||
                   (one_range && erases_alone);
  // The component opens a group of changes for every editing command, also one that changes
  // nothing (a cut of nothing): typing after it starts a step of its own.
  if (command != 0 && !command_joins_ && !ChangesNothing(command)) undo_.CloseStep();
  if (!shown_.HasHidden() || (command == 0 && !typed)) return start;
  const long first = whole_->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(std::min(caret_text_, anchor_text_)));
  const long last = whole_->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(std::max(caret_text_, anchor_text_)));
  const bool several = SendScintilla(Sci::SCI_SELECTIONISRECTANGLE) || SendScintilla(Sci::SCI_GETSELECTIONS) > 1;
  const bool edits = typed || !RunsOnShownText(command) || command == Sci::SCI_DELETEBACK || command == Sci::SCI_CLEAR ||
                     command == Sci::SCI_DELETEBACKNOTLINE || command == Sci::SCI_TAB || command == Sci::SCI_BACKTAB ||
                     command == Sci::SCI_NEWLINE || command == Sci::SCI_PASTE || command == Sci::SCI_CUT;
  if (several && edits) {
    // A rectangle over lines with hidden text takes its columns from the whole lines.
    ExposeLines(first, last);
  } else if (command != 0 && !RunsOnShownText(command)) {
    ExposeLines(std::max(0L, first - 1), last + 1);
  } else if (ReadsIndentation(command)) {
    // A line whose shown start is all blanks may be indented further in its hidden text.
    for (long line = first; line <= last; ++line) {
      if (!LineHasHidden(line)) continue;
      const long from = whole_->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
      const std::string_view head = WholeText(from, from + limits_.edge);
      if (head.find_first_not_of(" \t") == std::string_view::npos) ExposeLines(line, line);
    }
  }
  if (several || !RunsOnShownText(command)) {
    start.view_caret = SendScintilla(Sci::SCI_GETCURRENTPOS);
    start.view_anchor = SendScintilla(Sci::SCI_GETANCHOR);
  }
  return start;
}

void SourceEditor::EndViewCommand(int command, const CommandStart& start) {
  if (shown_.HasHidden() && IsWordMove(command)) {
    // A word move that went over hidden text stopped where the widget saw a boundary: it goes
    // again over the whole line.
    const long a = std::min(start.view_caret, SendScintilla(Sci::SCI_GETCURRENTPOS));
    const long b = std::max(start.view_caret, SendScintilla(Sci::SCI_GETCURRENTPOS));
    bool crossed = false;
    for (const ShownRun& r : shown_.Runs())
      if (&r != &shown_.Runs().back() && r.ShownEnd() >= a && r.ShownEnd() <= b) crossed = true;
    if (crossed) {
      // The lines it went over (a move from a line's end goes on into the next line).
      const long reached = whole_->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(CurrentCaret()));
      caret_text_ = start.caret;
      anchor_text_ = start.anchor;
      ApplySelectionToView(false);
      ExposeLines(std::min(start.line, reached), std::max(start.line, reached));
      SendScintilla(static_cast<unsigned int>(command));
    }
  }
  bool placed = false;
  if (IsVerticalMove(command) && !SendScintilla(Sci::SCI_SELECTIONISRECTANGLE)) {
    // The widget aimed at the column where the column was chosen, as it showed it; over a line
    // with hidden text, or from a place after hidden text, the whole text's column is the one.
    const long caret = SendScintilla(Sci::SCI_GETCURRENTPOS);
    const long line = SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
    // Down past the last line goes to the text's end, which shows (Up on the first line stays).
    const bool page = command == Sci::SCI_PAGEDOWN || command == Sci::SCI_PAGEDOWNEXTEND;
    const long lines_down = page ? std::max(1L, SendScintilla(Sci::SCI_LINESONSCREEN) - 1) : 1;
    const bool down = page || command == Sci::SCI_LINEDOWN || command == Sci::SCI_LINEDOWNEXTEND;
    const bool past_end = down && start.line + lines_down >= whole_->SendScintilla(Sci::SCI_GETLINECOUNT);
    if (line != start.line && !past_end && (goal_skewed_ || LineHasHidden(line))) {
      const long target = whole_->SendScintilla(Sci::SCI_FINDCOLUMN, static_cast<unsigned long>(line), *goal_column_);
      caret_text_ = target;
      anchor_text_ = ExtendsSelection(command) ? start.anchor : target;
      PlaceWindows();
      ApplySelectionToView(true);
      placed = true;
    }
  } else if ((command == 0 && start.typed) || ChoosesColumn(command)) {
    SyncSelectionFromView();
    SetGoalHere();
  }
  command_joins_ = false;
  --in_command_;
  if (!placed) ViewCommandDone();
  else tidy_pending_ = false;
}

void SourceEditor::AutoIndent(int c) {
  // The indentation of the line before that holds text, taken from the whole line (its shown
  // start may be only part of its indentation), as QScintilla's own does it.
  if ((c != '\r' && c != '\n') || !options_.auto_indent || isReadOnly()) return;
  const long position = SendScintilla(Sci::SCI_GETSELECTIONSTART);
  if (position != SendScintilla(Sci::SCI_GETSELECTIONEND) || position == 0) return;
  const long line = SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
  long indent = 0;
  for (long l = line - 1; l >= 0; --l) {
    if (whole_->SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(l)) >
        whole_->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(l))) {
      indent = whole_->SendScintilla(Sci::SCI_GETLINEINDENTATION, static_cast<unsigned long>(l));
      break;
    }
  }
  if (indent <= 0) return;
  const long before = SendScintilla(Sci::SCI_GETLINEINDENTPOSITION, static_cast<unsigned long>(line));
  // The indentation is a group of changes of its own, as the component's own makes it.
  const bool joins = command_joins_;
  command_joins_ = false;
  SendScintilla(Sci::SCI_SETLINEINDENTATION, static_cast<unsigned long>(line), indent);
  command_joins_ = joins;
  const long after = SendScintilla(Sci::SCI_GETLINEINDENTPOSITION, static_cast<unsigned long>(line));
  long moved = -1;
  if (after > before) moved = position + (after - before);
  else if (after < before && position >= after) moved = position >= before ? position + (after - before) : after;
  if (moved >= 0) SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(moved), moved);
}

void SourceEditor::undo() {
  if (isReadOnly() || !undo_.CanUndo()) return;
  long caret = 0;
  for (const TextEdit& e : undo_.Undo(&caret))
    EditWhole(e.at, e.insert ? e.at : e.at + static_cast<long>(e.text.size()), e.insert ? std::string_view(e.text) : std::string_view(), false);
  SetTextSelection(caret, caret, true);
  history_moved_ = true;
  // As after the component's own undo, Up and Down aim at the caret's column now.
  SendScintilla(Sci::SCI_CHOOSECARETX);
  SetGoalHere();
}

void SourceEditor::redo() {
  if (isReadOnly() || !undo_.CanRedo()) return;
  // Up and Down keep aiming where they aimed before, as after the component's own redo (its
  // undo chooses the caret's column, its redo does not).
  FreezeGoal();
  long caret = 0;
  for (const TextEdit& e : undo_.Redo(&caret))
    EditWhole(e.at, e.insert ? e.at : e.at + static_cast<long>(e.text.size()), e.insert ? std::string_view(e.text) : std::string_view(), false);
  SetTextSelection(caret, caret, true);
  history_moved_ = true;
}

void SourceEditor::setText(const QString& text) {
  SetBytes(TextToBytes(text));
  undo_.Clear();
}

void SourceEditor::clear() {
  SetBytes({});
  undo_.Clear();
}

QMimeData* SourceEditor::toMimeData(const QByteArray& text, bool rectangular) const {
  const long from = SendScintilla(Sci::SCI_GETSELECTIONSTART), to = SendScintilla(Sci::SCI_GETSELECTIONEND);
  if (!rectangular && shown_.HasHidden() && to > from && text.size() == to - from) {
    const auto [a, b] = shown_.TextOfRange(from, to);
    if (b - a != to - from) {
      const std::string whole = WholeRange(a, b);
      return QsciScintilla::toMimeData(QByteArray(whole.data(), static_cast<qsizetype>(whole.size())), rectangular);
    }
  }
  return QsciScintilla::toMimeData(text, rectangular);
}

void SourceEditor::inputMethodEvent(QInputMethodEvent* event) {
  const CommandStart start = BeginViewCommand(0, !event->commitString().isEmpty());
  QsciScintilla::inputMethodEvent(event);
  EndViewCommand(0, start);
}

}  // namespace jx::ide
