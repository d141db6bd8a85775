// The text of a verification (the differences the debugger library found between the target and
// the file, or the locations a blank check found programmed) laid out as the verification display
// shows it: program-memory rows, data-memory rows and the configuration fuses.
//
// Text: lines of TAB-separated fields. The lines before the first empty line are program-memory
// results, those after it data-memory results, and everything after any later empty line are
// configuration results in groups of four lines: two lines of configuration words (fields 2 and 3:
// the actual and the expected value), then the decoded actual and the decoded expected fuse names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace jx {

struct VerificationRow {
  std::string address, actual, expected;
  std::string note;  // the fourth column: only the marker row has text there
};

struct FuseRow {
  std::string actual, expected;
  bool has_expected = false;
  // A row with an expected name is drawn red when the two names differ.
  bool Differs() const { return has_expected && actual != expected; }
};

enum class VerificationTab { kProgram = 0, kData = 1, kConfiguration = 2 };

struct VerificationView {
  // Rows shown per memory list, the marker row included.
  static constexpr int kRowLimit = 200;
  static constexpr const char* kMarkerNote = "Additional verification errors not shown";

  std::vector<VerificationRow> program, data;
  std::string actual_hex, expected_hex;  // the two one-line memos of the configuration tab
  std::vector<FuseRow> fuses;

  bool ProgramVisible() const { return !program.empty(); }
  bool DataVisible() const { return !data.empty(); }
  bool ConfigurationVisible() const { return !fuses.empty(); }
  // The first tab whose list has rows (Configuration when none has).
  VerificationTab ActiveTab() const;
};

// Lays TEXT out; an empty text gives an empty view (nothing is shown for it).
VerificationView LayOutVerification(std::string_view text);

// The view as plain text, for a run without windows: one line per row.
std::string VerificationAsText(const VerificationView& view);

}  // namespace jx
