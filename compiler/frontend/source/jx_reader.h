// The source reader: turns the main file and its #INCLUDE files, with the preprocessor's
// pending text in front, into one stream of characters. It counts lines, keeps the position
// of every character, and copies what it reads into the scratch listing <source>.$$$.
//
// Line ends: LF, CR LF and a lone CR each end a line (a CR is read as a blank followed by the
// line end), and every line end restarts the column count.
#pragma once

#include <cstdint>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "common/paths/jx_replacing_file.h"
#include "compiler/frontend/source/jx_source_types.h"

namespace jx::fe {

struct CompileContext;

inline constexpr size_t kMaxIncludeDepth = 20;
inline constexpr size_t kMaxSourceFiles = 201;
// Include files opened in one compile; beyond it (files that include each other over and over)
// the compile meets the internal limit instead of running on for hours.
inline constexpr uint32_t kMaxIncludeOpenings = 10000;

struct IncludeEntry {
  std::string name;  // full path as opened
  std::string data;  // the file's bytes, unscrambled
  size_t pos = 0;
  bool scrambled = false;
  bool line_feed_owed = false;  // a CR was read: the line end comes next
  uint32_t saved_line = 0;        // of the including file, when this one was opened
  uint32_t saved_file_index = 0;
  uint32_t saved_statements = 0;
};

struct SourceFileEntry {
  std::string name;
  uint32_t lines = 0;
  uint32_t statements = 0;
  uint16_t last_function = 0xFFFF;
  // Four bytes per change of function at a line end: identifier index, line (low, high).
  std::string function_map;
};

struct ReaderState {
  std::vector<IncludeEntry> stack;  // depth = size
  std::vector<SourceFileEntry> files;  // index 0: the main file
  uint32_t file_index = 0;  // of the file being read
  uint32_t line = 1;
  uint32_t running_line = 1;
  uint32_t get_lines_count = 0;
  uint32_t column = 0;
  uint32_t statements = 0;  // of the file being read

  int current = ' ';  // the current character
  CharPos current_pos;
  CharPos taken_pos;  // of the character GetChar returned last
  bool current_from_cr = false;  // the current blank stands for a carriage return
  bool taken_from_cr = false;
  uint32_t taken_end_column = 0;
  bool line_mode = false;
  bool assembler_mode = false;

  // Pending text: characters (0..255) and expansion end markers (-2 - macro name id).
  std::deque<int> pending;
  std::vector<uint16_t> ended_expansions;  // markers passed, removed at the next token
  CharPos pending_pos;  // position given to characters of the pending text

  // Scratch listing, written to a temporary file of its own beside <source base>.$$$ (so two
  // compiles of one source never share it; a signal removes it): kept as that file when asked,
  // removed otherwise.
  std::ofstream scratch;
  ReplacingFile scratch_file;
  bool trailer_pending = false;
  uint32_t trailer_line = 0;
  uint32_t trailer_file = 0;
  std::string annotations;
  bool annotation_has_end = false;
  char list_flag = ' ';

  // Record of the file that failed to open: "D" + path (main) or "F" + quote + name.
  std::string failed_file;
  // Why the last file the reader could not open was not read (jx_reading_file.h).
  std::string failed_reason;
  bool main_file_ended = false;
  uint32_t include_openings = 0;
};

// Character level.
int GetChar(CompileContext& ctx);  // the current character; moves to the next one
int CurrentChar(const CompileContext& ctx);
void SkipBlanks(CompileContext& ctx);  // tabs, line ends, blanks
void SkipSpaces(CompileContext& ctx);  // tabs and blanks

// Puts TEXT in front of the pending text, followed by the current character; the first
// character of TEXT becomes the current one.
void PushBackText(CompileContext& ctx, const std::string& text);
// As PushBackText with an expansion end marker for macro MARKER_ID after the text (-1: none).
void PushPendingText(CompileContext& ctx, const std::string& text, int marker_id);

// Opens a file as the next include depth (unscrambling it when SCRAMBLED); reading goes on
// with its first character after the current one. Returns false when it cannot be read
// (failed_reason says why).
bool PushSourceFile(CompileContext& ctx, const std::string& path, uint32_t file_index,
                    bool scrambled);

// Drops the rest of the source: the pending text and what is left of every open file (the
// include files are closed); reading goes on at the end of the main file. For a limit past
// which the compile does not go on.
void DropRestOfSource(CompileContext& ctx);

// Scratch listing.
void AddScratchAnnotation(CompileContext& ctx, const std::string& text);
// Writes the trailer of a line that has ended, if one is waiting.
void FlushScratchTrailer(CompileContext& ctx);

bool IsLineEnd(int c);

}  // namespace jx::fe
