/*
 * Merges the source lines of the scratch listing with the program words generated for them and
 * formats the result as list-file text. FormatListFile writes the header, has CollectEntries
 * gather the used words in line order, then walks the scratch listing and calls ListEntry for the
 * code due before each echoed line. ListEntry also stores the source line and file in the entries,
 * which the line-address records read later. The running line number, the last listed address and
 * the style are members shared by these steps, so they are reset at the start of a run.
 * WriteListFile registers and writes the output only after formatting has succeeded.
 */
#include "compiler/formats/listing/jx_listing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/paths/jx_paths.h"
#include "compiler/codegen/isa/jx_instr_table.h"
#include "compiler/formats/listing/jx_text_lines.h"

namespace jx::formats {

namespace {

// WIDTH is a minimum filled with zeros: 7 in width 4 gives "0007", while 12345 keeps its five
// digits.
std::string Digits(uint32_t value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*u", width, value);
  return text;
}


std::string Hex8(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// Takes the requested style, because FormatListFile folds style 3 into 0 and style_ could no
// longer tell "List/Sym" from "List".
const char* Description(uint8_t style) {
  switch (style) {
    case 0: return "List";
    case 1: return "List/Opcode";
    case 2: return "List/Old";
    case 3: return "List/Sym";
    default: return "List/?";
  }
}

}  // namespace

std::string Pic18ListingCoder::AddressText(uint32_t word) const {
  char text[16];
  // Words are doubled into byte addresses: word 0x7FFF prints as "FFFE", and word 0x8000 needs the
  // fifth digit for "10000".
  std::snprintf(text, sizeof text, word > 0x7FFF ? "%05X" : "%04X", word * 2);
  return text;
}

std::string FormatListDate(const std::tm& t) {
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%s-%02d %02d:%02d", t.tm_mday,
                kMonths[std::clamp(t.tm_mon, 0, 11)], (t.tm_year + 1900) % 100, t.tm_hour,
                t.tm_min);
  return text;
}


void ListFileWriter::CollectEntries(const ListRequest& request) {
  entries_.clear();
  // Words past the images' end are empty and have no line: the walk stops there.
  const uint32_t end = std::min<uint32_t>(request.rom_words, images_.UsedEnd());
  for (uint32_t w = request.rom_start_word; w < end; ++w) {
    codegen::MACHINE_RECORD record;
    images_.ReadRomWord(record, w);
    if (coder_.IsUnused(record)) continue;
    const int32_t line = images_.RomWordLine(w);
    // Words without a line, marked by a negative value or 0xFFFF, are left out of the list and so
    // out of the line-address records too.
    if (line < 0 || line == 0xFFFF) continue;
    entries_.push_back({0, w, static_cast<uint16_t>(line), 0});
  }
  // The merge consumes entries strictly in line order. Within one line the addresses ascend, which
  // keeps the two words of an instruction next to each other.
  std::stable_sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
    return a.RecordLine != b.RecordLine ? a.RecordLine < b.RecordLine
                                        : a.WordAddress < b.WordAddress;
  });
}

void ListFileWriter::ListEntry(size_t& i, bool trailing, bool listed, uint32_t line,
                               uint8_t file) {
  ListCodeEntry& first = entries_[i];
  codegen::MACHINE_RECORD record;
  images_.ReadRomWord(record, first.WordAddress);
  uint16_t op1 = coder_.Encode(record, first.WordAddress);
  std::string text = coder_.Text(op1, first.WordAddress + 0, record);
  uint16_t last_word = op1;
  bool two = false;
  uint32_t address = first.WordAddress;
  first.SourceLine = line;
  first.FileIndex = file;
  // Empty text means the first word of a two-word instruction, whose text comes with the second
  // word. Both entries get the source line and file; if no entry follows, the word is listed with
  // empty text.
  if (text.empty() && i + 1 < entries_.size()) {
    ++i;
    ListCodeEntry& second = entries_[i];
    codegen::MACHINE_RECORD r2;
    images_.ReadRomWord(r2, second.WordAddress);
    last_word = coder_.Encode(r2, second.WordAddress);
    text = coder_.Text(last_word, second.WordAddress, r2);
    second.SourceLine = line;
    second.FileIndex = file;
    two = true;
  }
  const bool gap = address != last_listed_ + 1;
  if (gap && ((!trailing && style_ == 0 && listed) || (trailing && style_ != 0))) Put("*");
  // Updated for hidden code as well, so the next gap is judged against the preceding word and not
  // the last one printed.
  last_listed_ = two ? entries_[i].WordAddress : address;
  const std::string addr = coder_.AddressText(address);
  if (style_ == 0) {
    if (listed || trailing) Put(addr, ":  ", text);
  } else if (style_ == 1) {
    if (listed || trailing) {
      Put(addr, " ", codegen::Hex4(op1), " ",
          two ? codegen::Hex4(last_word) : (coder_.TwoWordInstructions() ? "    " : ""),
          "      ", Digits(list_line_count_, trailing ? 4 : 5), " ", text);
    }
    ++list_line_count_;
  } else {
    if (listed) {
      Put(Digits(list_line_count_, 4), "   0", addr, "  ", codegen::Hex4(last_word), "  ", text);
    }
    // Styles 1 and 2 count hidden lines too, so the printed numbers jump where a part is not
    // listed.
    ++list_line_count_;
  }
  ++i;
}

bool ListFileWriter::FormatListFile(const ListRequest& request, std::string& text) {
  // Raised before anything can fail, so a line-record stream built earlier is rebuilt even after a
  // failed run.
  ++generation_;
  out_.clear();
  uint8_t style = request.style;
  // Must come before style 3 is folded into 0: from there on the symbolic style differs from the
  // standard one only through the coder.
  coder_.SetSymbolic(style == 3);
  if (style == 3) style = 0;
  style_ = style;
  header_lines_ = 0;
  list_line_count_ = 1;
  last_listed_ = 0xFFFF;
  coder_.Reset();
  scratch_ = request.scratch_listing;

  const std::string stamp = FormatListDate(request.time);
  if (style == 1) {
    Put("MPASM");
    Put("");
  }
  if (style == 2) {
    Put("DORN COMPILER" + std::string(15, ' ') + stamp + std::string(23, ' ') + "Page 1");
    Put("");
    Put("Line   PC    Opcode");
  } else {
    const std::string pad(15, ' ');
    Put("TAV " + request.family + " C Compiler, Version " + request.version + pad + stamp);
    Put("");
    Put(pad + "Filename: " + request.list_file);
    Put("");
    Put(pad + "ROM used: " + std::to_string(request.rom.used_bytes) + " " +
        coder_.RomUnitText() + " (" + std::to_string(request.rom.percent) + "%)");
    Put(pad + "          Largest free fragment is " +
        std::to_string(request.rom.largest_free_bytes));
    Put(pad + "RAM used: " + std::to_string(request.ram.used_main) + " (" +
        std::to_string(request.ram.percent_main) + "%) at main() level");
    Put(pad + "          " + std::to_string(request.ram.used_worst) + " (" +
        std::to_string(request.ram.percent_worst) + "%) worst case");
    if (request.stack_interrupt == 0) {
      Put(pad + "Stack:    " + std::to_string(request.stack_main) + " locations");
    } else {
      Put(pad + "Stack:    " + std::to_string(request.stack_main + request.stack_interrupt) +
          " worst case (" + std::to_string(request.stack_main) + " in main + " +
          std::to_string(request.stack_interrupt) + " for interrupts)");
    }
    Put("");
  }
  // These must equal the number of Put calls above: 10 for the common header, 12 with the two
  // extra lines of style 1, and 3 for style 2. LineRecordStream starts counting list lines from
  // here.
  header_lines_ = style == 1 ? 12 : (style == 2 ? 3 : 10);

  CollectEntries(request);
  const std::optional<std::string> bytes = ReadWholeFile(request.scratch_listing);
  if (!bytes) return false;
  // Every source line comes back with a fixed prefix, every program word as one line.
  out_.reserve(out_.size() + bytes->size() + (bytes->size() / 8 + entries_.size()) * 48);
  size_t i = 0;
  uint32_t c = 1;
  uint8_t file = 0, prev_file = 0;
  // The code listed before the first source line (the reset vector, an interrupt's entry code,
  // the library's routines) belongs to no line: it keeps line 0, which the debug files carry as
  // "no source line" so a debugger never takes it for the program's first line.
  uint32_t line_no = 0, prev_line = 0;
  bool listed = true, prev_listed = true;
  ForEachLine(*bytes, [&](std::string_view line) {
    if (line == "\x1A") return false;
    const size_t colon = line.rfind(':');
    if (colon != std::string_view::npos) line = line.substr(0, colon);
    if (line.empty()) return false;
    // The old values are saved before the new tag is parsed, because the code printed below still
    // belongs to the preceding line.
    prev_listed = listed;
    listed = line.back() != 'N';
    line.remove_suffix(1);
    if (line.size() >= 6) {
      const std::string_view tag = line.substr(line.size() - 6);
      prev_file = file;
      file = static_cast<uint8_t>(tag[0] - 'A');
      std::string number(tag.substr(1));
      number.erase(0, number.find_first_not_of(' '));
      if (!number.empty()) {
        prev_line = line_no;
        line_no = static_cast<uint32_t>(std::strtoul(number.c_str(), nullptr, 10));
      }
      line.remove_suffix(6);
      if (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    }
    ++c;
    // The code listed here is the previous line's: it is shown or hidden with that line.
    while (i < entries_.size() && entries_[i].RecordLine < c) {
      ListEntry(i, false, prev_listed, prev_line, prev_file);
    }
    if (style == 0) {
      if (listed) Put(".................... ", line);
    } else {
      if (listed) {
        if (style == 1) {
          Put("0000                ", Digits(list_line_count_, 5), " .................... ", line);
        } else {
          Put(Digits(list_line_count_, 4), "                 .................... ", line);
        }
      }
      ++list_line_count_;
    }
    return true;
  });
  while (i < entries_.size()) ListEntry(i, true, listed, line_no, file);

  if (!request.config_words.empty()) {
    Put("");
    Put("Configuration Fuses:");
    for (size_t w = 0; w < request.config_words.size(); ++w) {
      char head[32];
      std::snprintf(head, sizeof head, "   Word %2zu: ", w + 1);
      Put(head + codegen::Hex4(request.config_words[w].value) + "  " +
          request.config_words[w].fuse_names);
    }
  }
  if (style != 0) SymbolTable(request);
  // The swap hands the text over without copying it; the caller's old contents land in out_ and
  // are cleared.
  text.swap(out_);
  out_.clear();
  return true;
}

void ListFileWriter::SymbolTable(const ListRequest& request) {
  // The number is taken once, so in style 2 the table's prefixed lines all show the same one.
  const std::string prefix =
      style_ == 2 ? Digits(list_line_count_, 4) + "   ..............   " : std::string();
  Put("");
  Put(prefix + "SYMBOL TABLE");
  Put(prefix + "  LABEL                             VALUE");
  Put("");
  if (request.sym_text) {
    bool first_section = true;
    for (std::string line : SplitLines(*request.sym_text)) {
      if (line.size() > 200) line.resize(200);
      if (line.rfind("Proj", 0) == 0) break;
      if (line.empty()) {
        // The first blank line ends the section with three-digit addresses; later ones are read
        // with four. In the first section "005 COUNTER" gives the value 5, printed as "00000005".
        first_section = false;
        continue;
      }
      if (line.find('@') != std::string::npos || line[0] == '?' || line[0] == ' ') continue;
      const size_t blank = line.find(' ');
      if (blank == std::string::npos) continue;
      uint32_t value = 0;
      std::string name;
      if (request.sym_map_form) {
        // The map form: the name, then "DATA" or "ADDR" and the address as its last word.
        const size_t last = line.find_last_of(' ');
        value = static_cast<uint32_t>(std::strtoul(line.c_str() + last + 1, nullptr, 16));
        name = line.substr(0, std::min<size_t>(blank, 33));
      } else {
        const size_t digits = first_section ? 3 : 4;
        value = static_cast<uint32_t>(std::strtoul(line.substr(0, digits).c_str(), nullptr, 16));
        const size_t name_at = line.find_first_not_of(' ', blank);
        if (name_at == std::string::npos) continue;
        name = line.substr(name_at, 33);
      }
      // Names were cut to 33 characters, so padding to 34 leaves at least one space before the
      // value.
      name.resize(34, ' ');
      Put(prefix + name + Hex8(value));
    }
  }
  Put("");
  Put(prefix + "MEMORY USAGE");
}

uint8_t ListFileWriter::WriteListFile(const ListRequest& request, OutputFileList& outputs,
                                      std::string& detail) {
  std::string text;
  // Without the source lines there is nothing to list: the old list file stays.
  if (!FormatListFile(request, text)) {
    detail = request.scratch_listing;
    return 13;
  }
  std::string name = request.list_file;
  if (outputs.RegisterOutputFile(name, Description(request.style))) {
    detail = name;
    return 114;
  }
  std::string error;
  if (!outputs.WriteOutput(name, text, &error)) {
    detail = name;
    return 114;
  }
  return 169;
}

}  // namespace jx::formats
