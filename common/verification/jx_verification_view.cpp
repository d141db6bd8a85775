/*
 * Parses a verification text into two memory lists and a fuse table, and prints that layout as
 * plain text. LayOutVerification walks the lines once, with a section that moves forward at empty
 * lines and never back; memory lines go through AddMemoryRow, which caps the list, and
 * configuration lines are taken four at a time. Short input is not rejected: missing fields and
 * missing lines read as empty text.
 */
#include "common/verification/jx_verification_view.h"

#include "common/paths/jx_paths.h"

namespace jx {

namespace {

// N tabs give N + 1 fields, so the result is never empty: an empty line gives one empty field, and
// a line ending in a tab gives an empty last field.
std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t tab = line.find('\t', start);
    fields.emplace_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return fields;
}

// Field INDEX (from 0) of a line; a missing field reads as empty text.
std::string Field(const std::vector<std::string>& fields, size_t index) {
  return index < fields.size() ? fields[index] : std::string();
}

bool BlankAfterTrim(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) > ' ') return false;
  return true;
}

void AddMemoryRow(std::vector<VerificationRow>& rows, int& counter, std::string_view line) {
  ++counter;
  if (counter == VerificationView::kRowLimit) {
    rows.push_back({"****", "****", "****", VerificationView::kMarkerNote});
  } else if (counter < VerificationView::kRowLimit) {
    const std::vector<std::string> f = Fields(line);
    rows.push_back({Field(f, 0), Field(f, 1), Field(f, 2), {}});
  }
}

}  // namespace

VerificationTab VerificationView::ActiveTab() const {
  if (ProgramVisible()) return VerificationTab::kProgram;
  if (DataVisible()) return VerificationTab::kData;
  return VerificationTab::kConfiguration;
}

VerificationView LayOutVerification(std::string_view text) {
  VerificationView view;
  const std::vector<std::string> lines = SplitLines(text);
  VerificationTab section = VerificationTab::kProgram;
  int program_count = 0, data_count = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty()) {
      section = section == VerificationTab::kProgram ? VerificationTab::kData : VerificationTab::kConfiguration;
      continue;
    }
    if (section == VerificationTab::kProgram) {
      AddMemoryRow(view.program, program_count, line);
      continue;
    }
    if (section == VerificationTab::kData) {
      AddMemoryRow(view.data, data_count, line);
      continue;
    }
    // A group of four lines; lines past the end of the text read as empty.
    auto group_line = [&](size_t k) { return i + k < lines.size() ? lines[i + k] : std::string(); };
    const std::vector<std::string> l0 = Fields(group_line(0)), l1 = Fields(group_line(1));
    view.actual_hex += Field(l0, 1) + " " + Field(l1, 1) + " ";
    view.expected_hex += Field(l0, 2) + " " + Field(l1, 2) + " ";
    // Expected names pair by position with the rows of their own group, which start here; surplus
    // names get rows without an actual name.
    const size_t first = view.fuses.size();
    // Without the check a blank line would still add a row with an empty name, since Fields
    // returns at least one field.
    if (!BlankAfterTrim(group_line(2)))
      for (const std::string& name : Fields(group_line(2))) view.fuses.push_back({name, {}, false});
    if (!BlankAfterTrim(group_line(3))) {
      size_t row = first;
      for (const std::string& name : Fields(group_line(3))) {
        if (row < view.fuses.size()) {
          view.fuses[row].expected = name;
          view.fuses[row].has_expected = true;
        } else {
          view.fuses.push_back({{}, name, true});
        }
        ++row;
      }
    }
    // The loop's own increment makes the fourth step. An empty names line inside a group is
    // consumed here and so never taken for a separator.
    i += 3;
  }
  return view;
}

std::string VerificationAsText(const VerificationView& view) {
  std::string out;
  auto memory = [&](const char* title, const std::vector<VerificationRow>& rows) {
    if (rows.empty()) return;
    out += std::string(title) + ": Address Actual Expected\n";
    for (const VerificationRow& r : rows)
      out += "  " + r.address + " " + r.actual + " " + r.expected + (r.note.empty() ? "" : " " + r.note) + "\n";
  };
  memory("Program Memory Results", view.program);
  memory("Data Memory Results", view.data);
  if (!view.fuses.empty() || !view.actual_hex.empty()) {
    out += "Configuration Fuses: Actual Data (Hex) " + view.actual_hex + "\n";
    out += "  Expected Data (Hex) " + view.expected_hex + "\n";
    for (const FuseRow& f : view.fuses)
      out += "  " + (f.actual.empty() ? std::string("-") : f.actual) + " " + (f.has_expected ? f.expected : "") +
             (f.Differs() ? " (differs)" : "") + "\n";
  }
  return out;
}

}  // namespace jx
