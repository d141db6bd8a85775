// Memory usage figures, the call-tree file (.tre) and the statistics file (.sta), and the two
// blocks of the symbol file that describe the compiler settings and the function addresses.
// The units take plain views of the tables they report on, so the driver builds them from the
// function table, the ROM segments and the source-file list.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "compiler/formats/outfiles/jx_outfiles.h"

namespace jx::formats {

// One ROM segment (word addresses within its program page).
struct SegmentView {
  uint32_t page = 0;
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t used = 0;
  bool is_private = false;
};

// One function of the function table, in table order.
struct FunctionView {
  std::string name;
  bool placed = false;
  uint32_t length_words = 0;  // placed code
  int page = 0;               // program page of its page image; -1 when not placed (shown "?")
  bool is_inline = false;
  bool is_root = false;       // interrupt handler, task or #org root (not main)
  bool is_main = false;
  uint16_t total = 0;         // RAM bytes
  bool allocating = false;    // RAM allocation was under way when the compile stopped
  // Call edges in call order: indexes into the function list; -1 for the edge 0.
  std::vector<int> callees;
  // For the function-address block: the byte address, -1 when unknown.
  int64_t rom_byte_address = -1;
};

struct SourceFileView {
  std::string name;
  uint32_t lines = 0;
  uint32_t statements = 0;
};

struct RomFigures {
  uint32_t used_bytes = 0;
  uint32_t used_with_fragments_bytes = 0;
  uint32_t percent = 0;
  uint32_t percent_with_fragments = 0;
  uint32_t largest_free_bytes = 0;
};

struct RamFigures {
  uint32_t used_main = 0;
  uint32_t used_worst = 0;
  uint32_t percent_main = 0;
  uint32_t percent_worst = 0;
};

// Rounded to the nearest integer, halves to even.
uint32_t RoundHalfEven(double value);

// `RomUsage` (bytes: the 16-bit core counts two bytes per word; UNIT_BYTES 1 gives words).
RomFigures RomUsage(const std::vector<SegmentView>& segments, uint32_t unit_bytes = 2);
// `RamUsage` from `CountFreeRam`'s figures: free at main() level, free worst case, device RAM.
RamFigures RamUsage(uint32_t free_main, uint32_t free_worst, uint32_t ram_bytes,
                    bool has_main, uint16_t main_total);

struct ReportInput {
  std::vector<SegmentView> segments;
  std::vector<FunctionView> functions;
  std::vector<SourceFileView> sources;
  RamFigures ram;
  uint32_t words_per_page = 32768;
  uint32_t unit_bytes = 2;
};

// The call-tree text (empty without call edges or main). PROJECT is the compile's file name.
std::string FormatCallTree(const ReportInput& input, const std::string& project);
// The statistics text.
std::string FormatStatistics(const ReportInput& input);

// The path of a report beside SOURCE: the file name's extension replaced by EXTENSION (a
// '.' in a folder name never counts).
std::string ReportFileName(const std::string& source, const std::string& extension);

struct ReportResult {
  uint8_t status = 169;  // 114 when the file cannot be written
  std::string detail;
  std::string file_name;
};

// `WriteTreeOrStats`: the call tree when NAME contains ".TRE" or ".tre", else the statistics;
// the file sits beside MAIN_SOURCE.
ReportResult WriteTreeOrStats(const std::string& name, const std::string& main_source,
                              const ReportInput& input, OutputFileList& outputs);

struct CompilerSettingsView {
  std::string processor;
  uint32_t pointer_bits = 8;
  uint32_t adc_bits = 0;  // 0: the device has no ADC
  uint32_t opt_level = 0;
  uint32_t short_bits = 1, int_bits = 8, long_bits = 16;
  bool case_sensitive = false;
  bool icd = false;
  std::vector<std::string> predefined;
};
// Bit size of a type token of `GetOptionSignature` (9..15), 0 for another token.
uint32_t TypeTokenBits(uint8_t token);

void WriteCompilerSettings(std::ostream& out, const CompilerSettingsView& settings);
// The names of identifiers by id, for the constant tables in the function-address block.
class IdentifierNames {
 public:
  virtual ~IdentifierNames() = default;
  virtual std::string NameOfIdentifier(uint32_t id) const = 0;
};

// `WriteFunctionAddresses`: every function with a known address, a "@CONSTnnn" table under the
// name of its constant array (NAMES); style 0 the normal form, 1 the map form.
void WriteFunctionAddresses(std::ostream& out, const std::vector<FunctionView>& functions,
                            int style, bool wide_addresses, const IdentifierNames& names);

}  // namespace jx::formats
