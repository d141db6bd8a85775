/*
 * Every character comes through Fetch, which loads one character of look-ahead from the pending
 * text or, once that is empty, from the file on top of the include stack. GetChar hands out that
 * character and fetches its successor, so line counts, columns and the scratch listing run one
 * step ahead of the caller, while the taken_ fields describe what was handed out. The trailer of
 * an ended line is held back until reading goes on, so annotations made in between still reach it.
 * PushSourceFile saves the including file's counters in the new stack entry and PopInclude
 * restores them.
 */
#include "compiler/frontend/source/jx_reader.h"

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"
#include "common/scrambler/jx_scrambler.h"
#include "compiler/frontend/context/jx_context.h"

namespace jx::fe {

namespace {

int TrigraphTarget(char c) {
  switch (c) {
    case '=': return '#';
    case '/': return '\\';
    case '\'': return '^';
    case '(': return '[';
    case ')': return ']';
    case '!': return '|';
    case '<': return '{';
    case '>': return '}';
    case '-': return '~';
    default: return 0;
  }
}

CharPos HerePos(const ReaderState& r) {
  return CharPos{r.line, r.running_line, r.file_index, r.column};
}

// Masking is one for one, so a scrambled line keeps its length in the listing.
void ScratchPut(ReaderState& r, const IncludeEntry& e, char c) {
  if (r.scratch.is_open()) r.scratch.put(e.scrambled ? '*' : c);
}

// A line end read from a file: counts the line and leaves the trailer waiting.
void EndLine(CompileContext& ctx) {
  ReaderState& r = ctx.reader;
  if (r.file_index < r.files.size()) {
    SourceFileEntry& entry = r.files[r.file_index];
    // The function being compiled is the identifier table's scope (0 at file level). The map
    // is one counted record of the debug file: it keeps whole entries within 255 bytes.
    const uint16_t id = ctx.ids.GetCurrentScope();
    // last_function starts at 0xFFFF, so the first line end records even scope 0. At four bytes an
    // entry, the map stops at 63 entries, 252 bytes.
    if (id != entry.last_function && entry.function_map.size() + 4 <= 255) {
      uint16_t line = r.line > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(r.line);
      entry.function_map.push_back(static_cast<char>(id & 0xFF));
      entry.function_map.push_back(static_cast<char>(id >> 8));
      entry.function_map.push_back(static_cast<char>(line & 0xFF));
      entry.function_map.push_back(static_cast<char>(line >> 8));
      entry.last_function = id;
    }
  }
  // A trailer still waiting belongs to an earlier line and must go out before its line and file
  // are overwritten; the new values are taken before the line count moves on.
  FlushScratchTrailer(ctx);
  r.trailer_pending = true;
  r.trailer_line = r.line;
  r.trailer_file = r.file_index;
  ++r.running_line;
  if ((r.running_line & 0x3F) == 0x3F && ctx.host.progress_marker && ctx.host.progress)
    ctx.host.progress(0, nullptr, 213);
  ++r.line;
  ++r.get_lines_count;
  r.column = 0;
}

bool EndsWithLineEnd(const std::string& data) {
  return !data.empty() && (data.back() == '\n' || data.back() == '\r');
}

// The last line of a file that does not end with a line end still gets its trailer.
void CloseLastLine(CompileContext& ctx) {
  ReaderState& r = ctx.reader;
  const IncludeEntry& e = r.stack.back();
  if (!e.data.empty() && !EndsWithLineEnd(e.data)) {
    FlushScratchTrailer(ctx);
    r.trailer_pending = true;
    r.trailer_line = r.line;
    r.trailer_file = r.file_index;
  }
  AddScratchAnnotation(ctx, "E");
}

void StoreFileCounts(CompileContext& ctx) {
  ReaderState& r = ctx.reader;
  if (r.file_index < r.files.size()) {
    r.files[r.file_index].lines = r.line;
    r.files[r.file_index].statements = r.statements;
  }
}

// End of an include file: back to the including file.
void PopInclude(CompileContext& ctx) {
  ReaderState& r = ctx.reader;
  // Both calls work on the top entry and the include's own counters, so they must run before the
  // pop and the restore. running_line is not restored: it counts across files.
  CloseLastLine(ctx);
  StoreFileCounts(ctx);
  IncludeEntry done = std::move(r.stack.back());
  r.stack.pop_back();
  r.line = done.saved_line;
  r.file_index = done.saved_file_index;
  r.statements = done.saved_statements;
  r.column = 0;
  if (ctx.host.progress_marker) ctx.Progress(1, "Compiling:  " + r.stack.back().name, 75);
}

void Fetch(CompileContext& ctx) {
  ReaderState& r = ctx.reader;
  r.current_from_cr = false;
  // Pending characters leave line, column and listing alone, because whatever came from a file was
  // counted when first read. An end marker is decoded and passed over: macro id 3 is stored as -5,
  // and -2 - (-5) gives 3.
  while (!r.pending.empty()) {
    int v = r.pending.front();
    r.pending.pop_front();
    if (v <= -2) {
      r.ended_expansions.push_back(static_cast<uint16_t>(-2 - v));
      continue;
    }
    r.current = v;
    r.current_pos = r.pending_pos;
    return;
  }
  if (r.stack.empty()) {
    r.current = kEof;
    r.current_pos = HerePos(r);
    return;
  }
  IncludeEntry& e = r.stack.back();
  // Tested before the end of the data, so a file whose last byte is a CR still delivers its line
  // end.
  if (e.line_feed_owed) {
    e.line_feed_owed = false;
    r.current_pos = HerePos(r);
    EndLine(ctx);
    r.current = '\n';
    return;
  }
  if (e.pos >= e.data.size()) {
    if (r.stack.size() > 1) {
      PopInclude(ctx);
      r.current = '\n';  // already counted in the including file
      r.current_pos = HerePos(r);
      return;
    }
    // Fetch can come here again, for example after text is pushed back at the end of the source;
    // the flag makes the closing steps run once.
    if (!r.main_file_ended) {
      r.main_file_ended = true;
      CloseLastLine(ctx);
      StoreFileCounts(ctx);
      FlushScratchTrailer(ctx);
    }
    r.current = kEof;
    r.current_pos = HerePos(r);
    return;
  }
  FlushScratchTrailer(ctx);
  r.current_pos = HerePos(r);
  unsigned char b = static_cast<unsigned char>(e.data[e.pos++]);
  if (b == '\r') {
    if (e.pos < e.data.size() && e.data[e.pos] == '\n') ++e.pos;
    e.line_feed_owed = true;
    ScratchPut(r, e, ' ');
    ++r.column;
    r.current = ' ';
    r.current_from_cr = true;
    return;
  }
  if (b == '\n') {
    EndLine(ctx);
    r.current = '\n';
    return;
  }
  if (b == '?' && e.pos + 1 < e.data.size() && e.data[e.pos] == '?') {
    if (int t = TrigraphTarget(e.data[e.pos + 1])) {
      ScratchPut(r, e, '?');
      ScratchPut(r, e, '?');
      ScratchPut(r, e, e.data[e.pos + 1]);
      e.pos += 2;
      r.column += 3;
      r.current = t;
      return;
    }
  }
  ScratchPut(r, e, static_cast<char>(b));
  if (b >= 32) ++r.column;
  r.current = b;
}

}  // namespace

bool IsLineEnd(int c) { return c == '\n'; }

int CurrentChar(const CompileContext& ctx) {
  const ReaderState& r = ctx.reader;
  if (r.line_mode && (IsLineEnd(r.current) || r.current == kEof)) return kEof;
  return r.current;
}

int GetChar(CompileContext& ctx) {
  ReaderState& r = ctx.reader;
  int c = r.current;
  // In line mode the line end is reported as kEof but not consumed, so it is still the current
  // character when the mode is switched off.
  if (r.line_mode && (IsLineEnd(c) || c == kEof)) return kEof;
  if (c == kEof) return kEof;
  r.taken_pos = r.current_pos;
  r.taken_end_column = r.current_pos.column + (c >= 32 ? 1 : 0);
  r.taken_from_cr = r.current_from_cr;
  Fetch(ctx);
  return c;
}

void SkipSpaces(CompileContext& ctx) {
  while (ctx.reader.current == ' ' || ctx.reader.current == '\t') GetChar(ctx);
}

void SkipBlanks(CompileContext& ctx) {
  ReaderState& r = ctx.reader;
  // GetChar does not move past a line end in line mode, so without the line_mode test this loop
  // would never finish there.
  while (r.current == ' ' || r.current == '\t' || (IsLineEnd(r.current) && !r.line_mode))
    GetChar(ctx);
  MarkTokenStart(ctx);
}

void PushPendingText(CompileContext& ctx, const std::string& text, int marker_id) {
  ReaderState& r = ctx.reader;
  // The queue is filled from its front, last item first. With text "ab", marker 3 and current ';'
  // it reads a, b, -5, then ';'. At kEof nothing is saved, since Fetch produces the end again by
  // itself.
  if (r.current != kEof) r.pending.push_front(r.current);
  if (marker_id >= 0) {
    // Expansions that ended inside the name (or arguments) of this macro stay active until
    // this expansion has been read too.
    for (auto it = r.ended_expansions.rbegin(); it != r.ended_expansions.rend(); ++it)
      r.pending.push_front(-2 - *it);
    r.ended_expansions.clear();
    r.pending.push_front(-2 - marker_id);
  }
  for (auto it = text.rbegin(); it != text.rend(); ++it)
    r.pending.push_front(static_cast<unsigned char>(*it));
  // All queued characters, the former current one included, now report the position of the
  // character taken last.
  r.pending_pos = r.taken_pos;
  Fetch(ctx);
}

void PushBackText(CompileContext& ctx, const std::string& text) { PushPendingText(ctx, text, -1); }

void DropRestOfSource(CompileContext& ctx) {
  ReaderState& r = ctx.reader;
  r.pending.clear();
  r.ended_expansions.clear();
  ctx.macros.expanding.clear();
  for (IncludeEntry& e : r.stack) {
    // Moving each file to its end, instead of clearing the stack, lets Fetch close them in the
    // usual way, with their trailers and counts. A line feed still owed would count one more line,
    // so it is dropped.
    e.pos = e.data.size();
    e.line_feed_owed = false;
  }
  while (r.current != kEof) Fetch(ctx);
}

bool PushSourceFile(CompileContext& ctx, const std::string& path, uint32_t file_index,
                    bool scrambled) {
  ReaderState& r = ctx.reader;
  IncludeEntry e;
  // A device, FIFO or folder is refused, whether it is the main source or an included file: a
  // FIFO would keep the compile waiting and a device such as /dev/zero would never end. So is a
  // file past a source file's bound, or one that grows past it while it is read.
  std::optional<std::string> data = ReadNamedFile(path, bounds::kSource, &r.failed_reason);
  if (!data) return false;
  // No output of the compile may replace a file it reads.
  ctx.outputs.NoteInputFile(path);
  e.data = std::move(*data);
  if (scrambled) {
    ScrambleState state;
    for (char& c : e.data)
      c = static_cast<char>(state.UnscrambleNextByte(static_cast<unsigned char>(c)));
  }
  e.name = path;
  e.scrambled = scrambled;
  e.saved_line = r.line;
  e.saved_file_index = r.file_index;
  e.saved_statements = r.statements;
  // Must run before the counters are reset below, as it records how far the including file has
  // got; the main file has none.
  if (!r.stack.empty()) StoreFileCounts(ctx);
  r.stack.push_back(std::move(e));
  r.line = 1;
  r.file_index = file_index;
  r.statements = 0;
  r.column = 0;
  if (ctx.host.progress_marker) ctx.Progress(1, "Compiling:  " + path, 75);
  return true;
}

void FlushScratchTrailer(CompileContext& ctx) {
  ReaderState& r = ctx.reader;
  if (!r.trailer_pending) return;
  r.trailer_pending = false;
  if (r.scratch.is_open()) {
    char head[32];
    std::snprintf(head, sizeof head, " %c%5u%c:", static_cast<char>('A' + r.trailer_file),
                  static_cast<unsigned>(r.trailer_line), r.list_flag);
    r.scratch << head << r.annotations << "\r\n";
  }
  r.annotations.clear();
  r.annotation_has_end = false;
}

void AddScratchAnnotation(CompileContext& ctx, const std::string& text) {
  ReaderState& r = ctx.reader;
  if (text == "E") {
    r.annotations += text;
    r.annotation_has_end = true;
  } else if (r.annotation_has_end) {
    // Later notes go in front of the closing E: "E", then X0, then T3 gives "X0T3E".
    r.annotations.insert(r.annotations.size() - 1, text);
  } else {
    r.annotations += text;
  }
}

}  // namespace jx::fe
