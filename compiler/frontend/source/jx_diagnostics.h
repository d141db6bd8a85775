// Error reports: one operation, ReportError, looks a code up in the error table, decides
// whether it is shown, places it, writes one .err line in the compile's style, counts it and
// keeps the first error for the host.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/errors/jx_error_table.h"
#include "common/paths/jx_replacing_file.h"
#include "compiler/frontend/source/jx_source_types.h"

namespace jx::fe {

struct CompileContext;

// The compiler's exception: carries an error code; the nearest handler reports it.
class Ecerror : public std::runtime_error {
 public:
  Ecerror(uint8_t code, const std::string& message) : std::runtime_error(message), code_(code) {}
  uint8_t Code() const { return code_; }

 private:
  uint8_t code_;
};

// Report modes.
inline constexpr uint32_t kAtErrorPosition = 0;
inline constexpr uint32_t kAtErrorLine = 1;
inline constexpr uint32_t kAtExplicitPosition = 2;
inline constexpr uint32_t kAtScanningToken = 4;
inline constexpr uint32_t kAtPreviousToken = 8;
inline constexpr uint32_t kDetailOnly = 32;
// Added to a mode: a warning about the project rather than the source (a line the project file
// cannot hold), reported whatever the warning options and in the warning form of the detailed
// style, so that every host lists it as a warning.
inline constexpr uint32_t kAboutTheProject = 0x100;

// ErrorStyle flag bits.
inline constexpr uint16_t kStyleReportWarnings = 0x4000;
inline constexpr uint16_t kStyleReportAll = 0x8000;

struct FirstErrorRecord {
  uint8_t code = kNoError;
  std::string message = "No Errors";
  std::string file;
  uint16_t line = 1;
  uint16_t start_column = 1;
  uint16_t end_column = 1;
};

struct DiagState {
  uint16_t error_style = 0;
  // As many as were reported; GetErrorCount gives them as 16-bit words (the largest for more).
  uint32_t error_count = 0;
  uint32_t warning_count = 0;
  bool first_was_ram = false;  // the first error was code 63
  bool first_was_rom = false;  // the first error was code 60
  std::string detail;          // follows the table text after two blanks
  std::string trailing;        // follows after one more blank
  SourcePosition explicit_position;
  std::array<bool, 100> suppressed{};  // warning numbers 200 to 299
  FirstErrorRecord first;
  ReplacingFile err_file;  // replaces the old .err file when the compile ends
  std::string err_file_name;
  bool stopped = false;  // a limit ended the compile: nothing more is reported
};

// Reports CODE and returns the caller's new status (169, or a warning's own code without the
// report-every-error flag).
uint8_t ReportError(CompileContext& ctx, uint8_t code, uint32_t mode);
// Formats the row's "%s" slots with ARGS in order (plain substitution, never a printf format)
// and reports the result alone, at the error position.
uint8_t ReportFormattedError(CompileContext& ctx, uint8_t code,
                             std::initializer_list<std::string_view> args);
// ReportError, then the look-ahead token becomes Nothing carrying the code.
uint8_t ReportTokenError(CompileContext& ctx, uint8_t code, uint32_t mode);
// Status := code; the error position moves to the look-ahead token.
void FlagError(CompileContext& ctx, uint8_t& status, uint8_t code);

// A limit of the front end (jx_limits.h) is passed: reports "Internal compiler limit reached"
// with WHAT at the position MODE chooses, once, and ends the compile there: the rest of the
// source is dropped, the look-ahead token becomes the end of the file and every later report
// is left out (they would only follow from the cut).
void ReportLimitAndStop(CompileContext& ctx, std::string_view what, uint32_t mode);

void SetInternalErrorTag(CompileContext& ctx, std::string_view text);
void SetErrorDetail(CompileContext& ctx, std::string_view text);
void SetErrorPosition(CompileContext& ctx, const SourcePosition& position);
void GetErrorPosition(const CompileContext& ctx, SourcePosition& position);
// 1 errors, 2 warnings, 3 first error was code 63, 4 first error was code 60.
uint16_t GetErrorCount(const CompileContext& ctx, int kind);
void WriteErrFileLine(CompileContext& ctx, std::string_view text);
// End of the source: the scratch listing is closed and removed (ERASE_SCRATCH) or kept as an
// output; the compile's work file is removed. Done once; WriteErrorSummary does it too.
void EndScratchFile(CompileContext& ctx, bool erase_scratch);
// End of compile: removes the scratch listing when asked, writes the closing line, closes the
// .err file and gives "e Errors,  w Warnings".
void WriteErrorSummary(CompileContext& ctx, bool erase_scratch, std::string& summary);
void GetFirstError(const CompileContext& ctx, FirstErrorRecord& record);

// Sets or clears the suppression flag of a warning number (200 to 299).
void SetWarningSuppressed(CompileContext& ctx, uint16_t number, bool suppressed);

// Substitutes ARGS for the "%s" slots of TEXT in order; missing arguments become empty.
std::string SubstituteSlots(std::string_view text, std::initializer_list<std::string_view> args);

}  // namespace jx::fe
