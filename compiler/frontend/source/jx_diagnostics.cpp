/*
 * Turns an error code into a message line, running totals and a saved first error, all held in
 * ctx.diag. Callers may first store a detail text, a trailing text or an explicit position.
 * ReportError then picks the position, builds the message, filters it by style and suppression,
 * writes it and counts it. ReportFormattedError, ReportTokenError and ReportLimitAndStop go
 * through that same path, and the last also shuts it by setting stopped. WriteErrorSummary belongs
 * at the end, because it hands the .err file over to the outputs.
 */
#include "compiler/frontend/source/jx_diagnostics.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "common/paths/jx_temporaries.h"
#include "compiler/frontend/context/jx_context.h"

namespace jx::fe {

namespace {

constexpr uint8_t kLimitReached = 99;  // "Internal compiler limit reached", a fatal row
constexpr uint8_t kCannotWrite = 114;  // "File can not be opened for write"

// Saturates instead of truncating: 70000 gives 65535, where a plain cast would give 4464.
uint16_t Clamp16(uint32_t v) { return v > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(v); }

std::string FileNameAt(const CompileContext& ctx, uint32_t index) {
  if (index < ctx.reader.files.size()) return ctx.reader.files[index].name;
  return "";
}

void ClearTexts(DiagState& d) {
  d.detail.clear();
  d.trailing.clear();
}

std::string FormatLine(uint16_t style, int cls, uint16_t number, const std::string& file,
                       uint32_t line, uint32_t start, uint32_t end, const std::string& message) {
  std::string n = std::to_string(number);
  std::string l = std::to_string(line);
  if (style == 0) return "*** \"" + file + "\" Line " + l + ": Error #" + n + ": " + message;
  if (style == 1) return "Error[" + n + "]   " + file + " " + l + " : " + message;
  std::string where = " \"" + file + "\" Line " + l + "(" + std::to_string(start) + "," +
                      std::to_string(end) + "): " + message;
  if (cls == 2) return ">>> Warning " + n + where;
  if (cls == 3) return "--- Info " + n + where;
  return "*** Error " + n + where;
}

}  // namespace

// Works in one pass, so a "%s" inside an inserted argument is not expanded again. Surplus
// arguments are ignored, and a '%' not followed by 's' is copied as it stands.
std::string SubstituteSlots(std::string_view text, std::initializer_list<std::string_view> args) {
  std::string out;
  auto arg = args.begin();
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '%' && k + 1 < text.size() && text[k + 1] == 's') {
      if (arg != args.end()) out.append(*arg++);
      ++k;
    } else {
      out.push_back(text[k]);
    }
  }
  return out;
}

// Every return path clears the detail and trailing texts, so a text set for one report cannot turn
// up in the next, even when this one is not shown.
uint8_t ReportError(CompileContext& ctx, uint8_t code, uint32_t mode) {
  DiagState& d = ctx.diag;
  const bool about_the_project = (mode & kAboutTheProject) != 0;
  // The flag must be removed here because the tests below compare the whole mode for equality.
  mode &= ~kAboutTheProject;
  if (d.stopped) {
    ClearTexts(d);
    return kNoError;
  }
  SourcePosition pos;
  if (mode == kAtScanningToken) {
    CloseTokenLength(ctx);
    pos = ctx.tok.scanning;
  } else {
    pos = ctx.tok.error;
  }
  const ErrorTableEntry& row = LookupErrorRow(code);
  int cls = MessageClass(row.number);
  // The row's flag overrides the caller's choice of token, but kAtExplicitPosition still wins
  // further down, where pos is not read.
  if ((row.flags & kErrorFlagPreviousToken) || mode == kAtPreviousToken) pos = ctx.tok.before_error;

  if (code == kCannotWrite) {
    // The file the message names, with the system's reason why it could not be written.
    for (std::string* name : {&d.trailing, &d.detail}) {
      // The trailing text is preferred as the file name; only the first text that is not empty
      // gets a reason.
      if (name->empty()) continue;
      const std::string reason = ctx.outputs.FailureReason(*name);
      if (!reason.empty()) *name += ": " + reason;
      break;
    }
  }
  std::string message;
  if (mode == kDetailOnly || code == 105) {
    message = d.detail;
  } else {
    // The blanks are added even when both texts are empty, so the loop below trims them off the
    // end.
    message = std::string(row.text) + "  " + d.detail + " " + d.trailing;
    while (!message.empty() && message.back() == ' ') message.pop_back();
  }

  // The range test comes before the lookup and keeps the index within 0 to 99.
  bool suppressed = cls == 2 && row.number >= 200 && row.number < 300 &&
                    d.suppressed[row.number - 200];
  // The first error clears kStyleReportWarnings, so from then on warnings are dropped, and further
  // errors are too unless kStyleReportAll is set. Dropped reports are not counted, which keeps
  // error_count at 1. A report about the project passes all of these tests, suppression included.
  if (!about_the_project && ((cls == 2 && !(d.error_style & kStyleReportWarnings)) ||
                             (cls == 1 && d.error_count == 1 && d.error_style < kStyleReportWarnings) || suppressed)) {
    ClearTexts(d);
    return kNoError;
  }

  std::string file;
  uint32_t line, start, end;
  if (mode == kAtExplicitPosition) {
    const SourcePosition& e = d.explicit_position;
    file = FileNameAt(ctx, e.file_index);
    line = e.file_line;
    start = e.start_column;
    end = e.length + e.start_column;
  } else {
    // The file the position belongs to, so that a report made after an include has ended
    // still names the include file.
    file = FileNameAt(ctx, pos.file_index);
    line = pos.file_line;
    start = pos.start_column;
    end = start + pos.length;
    if (mode == kAtErrorLine) start = end = 1;
  }
  // The .err line names the real line and columns; the first-error record the hosts read has
  // 16-bit fields, which stop at their largest value.
  uint16_t line16 = Clamp16(line), start16 = Clamp16(start), end16 = Clamp16(end);

  // The count does not yet include this report: an error that finds 100 is still written, one that
  // finds 101 is only counted.
  if (d.error_count < 101) {
    uint16_t style = d.error_style;
    // The flag bits take part in the comparison, so a style of 0x4001 selects the detailed form,
    // not form 1.
    int style_kind = about_the_project ? 2 : style == 0 ? 0 : style == 1 ? 1 : 2;
    std::string text = cls == 0 ? (style_kind == 0 ? std::string() : message)
                                : FormatLine(static_cast<uint16_t>(style_kind), cls, row.number,
                                             file, line, start, end, message);
    WriteErrFileLine(ctx, text);
  }

  if (code == 13 && !ctx.reader.failed_file.empty()) {
    // The record is taken out and cleared first, so that it is used for one report only. After a
    // leading 'D' the rest is printed as a name; otherwise the second character is the quote and
    // the name follows it.
    std::string record = ctx.reader.failed_file;
    ctx.reader.failed_file.clear();
    if (record[0] == 'D') {
      WriteErrFileLine(ctx, "     File: " + record.substr(1));
    } else if (record.size() >= 2) {
      std::string name = record.substr(2);
      bool tracing = ctx.cond.include_tracing;
      // The search is repeated with tracing on just for this report, and the previous setting is
      // put back afterwards.
      ctx.cond.include_tracing = true;
      FindIncludeFile(ctx, name, record[1]);
      ctx.cond.include_tracing = tracing;
    }
    message = " " + message;
  }

  if (cls == 1 && d.error_count < UINT32_MAX) ++d.error_count;
  if (cls == 2 && d.warning_count < UINT32_MAX) ++d.warning_count;
  // The count was raised just above, so a value of 1 here means that this error is the first.
  if (d.error_count < 2 && cls == 1) {
    d.first.code = code;
    d.first.message = message;
    d.first.file = file;
    d.first.line = line16;
    d.first.start_column = start16;
    d.first.end_column = end16;
    d.error_style &= static_cast<uint16_t>(~kStyleReportWarnings);
  }
  if (code == 63 && d.error_count == 1) d.first_was_ram = true;
  if (code == 60 && d.error_count == 1) d.first_was_rom = true;
  if (row.flags == kErrorFlagFatal || d.error_count > 99)
    d.error_style &= static_cast<uint16_t>(~(kStyleReportWarnings | kStyleReportAll));
  ClearTexts(d);
  // Without kStyleReportAll a shown warning hands its code back as the status; a reported error
  // gives kNoError and shows up in error_count.
  if (cls == 2 && d.error_style < kStyleReportAll) return code;
  return kNoError;
}

uint8_t ReportFormattedError(CompileContext& ctx, uint8_t code,
                             std::initializer_list<std::string_view> args) {
  ctx.diag.detail = SubstituteSlots(LookupErrorRow(code).text, args);
  return ReportError(ctx, code, kDetailOnly);
}

// The result of ReportError is ignored: the token and the return value carry the code even when
// the report was filtered out.
uint8_t ReportTokenError(CompileContext& ctx, uint8_t code, uint32_t mode) {
  ReportError(ctx, code, mode);
  ctx.tok.code = tk::kNothing;
  ctx.tok.value = code;
  return code;
}

// stopped is set only after the report, which would otherwise be discarded as well. A second call
// returns at once and leaves the token alone.
void ReportLimitAndStop(CompileContext& ctx, std::string_view what, uint32_t mode) {
  if (ctx.diag.stopped) return;
  SetInternalErrorTag(ctx, what);
  ReportError(ctx, kLimitReached, mode);
  ctx.diag.stopped = true;
  DropRestOfSource(ctx);
  ctx.cond.open_groups = 0;
  ctx.tok.code = tk::kEndOfFile;
  ctx.tok.value = 0;
}

// Reports nothing itself; a later ReportError with kAtErrorPosition uses the position saved here.
void FlagError(CompileContext& ctx, uint8_t& status, uint8_t code) {
  status = code;
  ctx.tok.error = ctx.tok.scanning;
}

// The tag is stored in detail, while SetErrorDetail below fills trailing, so the tag is printed
// first.
void SetInternalErrorTag(CompileContext& ctx, std::string_view text) { ctx.diag.detail = text; }
void SetErrorDetail(CompileContext& ctx, std::string_view text) { ctx.diag.trailing = text; }
void SetErrorPosition(CompileContext& ctx, const SourcePosition& position) {
  ctx.diag.explicit_position = position;
}
void GetErrorPosition(const CompileContext& ctx, SourcePosition& position) {
  position = ctx.tok.error;
}

uint16_t GetErrorCount(const CompileContext& ctx, int kind) {
  switch (kind) {
    // The counts stop at their largest value instead of wrapping back to a clean compile.
    case 1: return Clamp16(ctx.diag.error_count);
    case 2: return Clamp16(ctx.diag.warning_count);
    case 3: return ctx.diag.first_was_ram ? 1 : 0;
    case 4: return ctx.diag.first_was_rom ? 1 : 0;
    default: return 0;
  }
}

// Adds the line end itself, so callers pass the text without one; does nothing while the .err file
// is not open.
void WriteErrFileLine(CompileContext& ctx, std::string_view text) {
  if (ctx.diag.err_file.IsOpen()) {
    ctx.diag.err_file.Write(text);
    ctx.diag.err_file.Write("\r\n");
  }
}

void EndScratchFile(CompileContext& ctx, bool erase_scratch) {
  if (ctx.reader.scratch.is_open()) ctx.reader.scratch.close();
  // The kept scratch file and the error file go in place with the compile's other outputs.
  if (ctx.reader.scratch_file.IsOpen()) {
    if (erase_scratch) ctx.reader.scratch_file.Abandon();
    else ctx.outputs.KeepOutput(std::move(ctx.reader.scratch_file), false);
  }
  if (erase_scratch) ctx.outputs.RemoveOutputFiles("Diagnostics");
}

// The closing line has to be written before the .err file is moved away. It reads "2 Errors,  1
// Warnings." with a full stop, which SUMMARY lacks, and is left out when both counts are zero or
// the style is 0 or 1 by then.
void WriteErrorSummary(CompileContext& ctx, bool erase_scratch, std::string& summary) {
  DiagState& d = ctx.diag;
  EndScratchFile(ctx, erase_scratch);
  std::string counts =
      std::to_string(d.error_count) + " Errors,  " + std::to_string(d.warning_count) + " Warnings";
  if (d.error_style > 1 && d.error_count + d.warning_count != 0)
    WriteErrFileLine(ctx, "      " + counts + ".");
  // Nothing is left to report a failure into: the old .err file then stays as it was.
  if (d.err_file.IsOpen()) ctx.outputs.KeepOutput(std::move(d.err_file), true);
  summary = counts;
}

void GetFirstError(const CompileContext& ctx, FirstErrorRecord& record) { record = ctx.diag.first; }

// Numbers outside 200 to 299 are ignored, since the array has no slot for them.
void SetWarningSuppressed(CompileContext& ctx, uint16_t number, bool suppressed) {
  if (number >= 200 && number < 300) ctx.diag.suppressed[number - 200] = suppressed;
}

}  // namespace jx::fe
