// Test helper: builds COFF files in the suite's layout byte by byte, so tests can read them
// back and damage single fields.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace jx::coff::test {

// Assembles a COFF file in memory from descriptions held in public vectors. Sections, symbols and
// strings are collected first. Build then works out every file offset and writes headers, section
// contents, symbols, string table and the optional extension block in that order. Names of eight
// or more characters live in the shared string list, so an entry's offset is right only while the
// strings before it stay unchanged.
class CoffImage {
 public:
  struct Line {
    uint32_t srcndx;
    uint16_t lnno;
    uint32_t paddr;
    uint16_t flags;
    uint32_t fcnndx;
  };
  struct Reloc {
    uint32_t vaddr;
    uint32_t symndx;
    int16_t offset;
    uint16_t type;
  };
  struct Section {
    std::string name;
    uint32_t paddr = 0;
    uint32_t flags = 0;
    std::vector<uint8_t> data;
    // Used only while data is empty; otherwise the size of data is written.
    uint32_t zero_size = 0;  // s_size without stored contents (s_scnptr 0)
    std::vector<Line> lines;
    std::vector<Reloc> relocs;
  };
  struct Field {
    int offset;
    int width;
    uint32_t value;
  };
  struct Ext {
    uint32_t lst_name_offset = 0;
    uint32_t flags = 0;
    std::vector<std::pair<uint32_t, uint32_t>> list_lines;
    struct Fn {
      uint32_t symndx;
      uint8_t type;
      uint32_t parent;
    };
    std::vector<Fn> functions;
  };
  struct Layout {
    size_t section_headers = 0;
    size_t string_table = 0;
    // Set even without ext, where it equals the end of the file.
    size_t ext_header = 0;
    size_t tavext_value = 0;  // n_value field of the ".tavext" symbol
  };

  uint32_t proc_type = 0;
  uint32_t timdat = 0;
  bool optional_header = true;
  std::vector<Section> sections;
  // Entries of 18 bytes, index for index with symbol_names; add to both or Build pairs the wrong
  // name with an entry.
  std::vector<std::vector<uint8_t>> symbols;
  std::vector<std::string> symbol_names;  // "" for auxiliary entries
  std::vector<std::string> strings;
  // Name offsets still come from strings, and the length field is computed from this text.
  std::optional<std::string> raw_string_table;  // replaces the strings when set
  std::optional<Ext> ext;
  // Keyed by symbol name, and applied to each symbol that bears it.
  std::map<std::string, uint32_t> sym_values_override;

  // Returns the offset as stored in the file, counting from 4 because the length field comes
  // first. A 9-character first string gets 4 and the next gets 4 + 9 + 1 = 14. A duplicate returns
  // the existing offset.
  uint32_t AddString(const std::string& s) {
    uint32_t offset = 4;
    for (const auto& t : strings) {
      if (t == s) return offset;
      offset += static_cast<uint32_t>(t.size()) + 1;
    }
    strings.push_back(s);
    return offset;
  }

  // The returned reference is good only until the next AddSection, since growing the vector may
  // move its elements.
  Section& AddSection(const std::string& name, uint32_t paddr, uint32_t flags) {
    if (name.size() >= 8) AddString(name);
    sections.push_back({name, paddr, flags, {}, 0, {}, {}});
    return sections.back();
  }

  // A long name must enter strings before PutName looks it up. numaux is only stored; the caller
  // adds that many Aux entries right after.
  void Sym(const std::string& name, uint32_t value, int16_t scnum, uint16_t type, uint8_t sclass,
           uint8_t numaux) {
    if (name.size() >= 8) AddString(name);
    std::vector<uint8_t> e(18, 0);
    PutName(e.data(), name);
    Put(e.data() + 8, 4, value);
    Put(e.data() + 12, 2, static_cast<uint16_t>(scnum));
    Put(e.data() + 14, 2, type);
    e[16] = sclass;
    e[17] = numaux;
    symbols.push_back(e);
    symbol_names.push_back(name);
  }

  // Each field must fit within the 18 bytes; where fields overlap, the later one wins.
  void Aux(const std::vector<Field>& fields) {
    std::vector<uint8_t> e(18, 0);
    for (const auto& f : fields) Put(e.data() + f.offset, f.width, f.value);
    symbols.push_back(e);
    symbol_names.push_back("");
  }

  Layout LayoutOf() const {
    Layout layout;
    Build(&layout);
    return layout;
  }

  // Changes no member, so it can run repeatedly, with fields altered between runs.
  std::vector<uint8_t> Build(Layout* layout_out = nullptr) const {
    Layout layout;
    const uint32_t opthdr = optional_header ? 16 : 0;
    layout.section_headers = 20 + opthdr;
    size_t pos = layout.section_headers + 40 * sections.size();
    std::vector<size_t> data_at, lines_at, relocs_at;
    // Example: with the optional header and one section of 4 data bytes, 2 lines and 1 relocation,
    // data starts at 36 + 40 = 76, lines at 80, relocations at 112 and symbols at 124.
    for (const auto& s : sections) {
      // Offset 0 marks an absent part, here and for lines and relocations.
      data_at.push_back(s.data.empty() ? 0 : pos);
      pos += s.data.size();
      lines_at.push_back(s.lines.empty() ? 0 : pos);
      pos += 16 * s.lines.size();
      relocs_at.push_back(s.relocs.empty() ? 0 : pos);
      pos += 12 * s.relocs.size();
    }
    const size_t symptr = pos;
    layout.string_table = symptr + 18 * symbols.size();
    std::string table;
    if (raw_string_table) {
      table = *raw_string_table;
    } else {
      for (const auto& s : strings) table += s + std::string(1, '\0');
    }
    layout.ext_header = layout.string_table + 4 + table.size();

    std::vector<uint8_t> out(20 + opthdr + 40 * sections.size(), 0);
    uint8_t* h = out.data();
    Put(h, 2, 0x1234);
    Put(h + 2, 2, static_cast<uint32_t>(sections.size()));
    Put(h + 4, 4, timdat);
    Put(h + 8, 4, static_cast<uint32_t>(symptr));
    Put(h + 12, 4, static_cast<uint32_t>(symbols.size()));
    Put(h + 16, 2, opthdr);
    Put(h + 18, 2, 3);
    if (optional_header) {
      Put(h + 20, 2, 0x1B78);
      Put(h + 22, 2, 0x3230);
      Put(h + 24, 4, proc_type);
      Put(h + 28, 4, 14);
      Put(h + 32, 4, 7);
    }
    for (size_t i = 0; i < sections.size(); ++i) {
      const Section& s = sections[i];
      uint8_t* p = out.data() + layout.section_headers + 40 * i;
      PutName(p, s.name);
      Put(p + 8, 4, s.paddr);
      // The physical and virtual address fields get the same value.
      Put(p + 12, 4, s.paddr);
      Put(p + 16, 4, s.data.empty() ? s.zero_size : static_cast<uint32_t>(s.data.size()));
      Put(p + 20, 4, static_cast<uint32_t>(data_at[i]));
      Put(p + 24, 4, static_cast<uint32_t>(relocs_at[i]));
      Put(p + 28, 4, static_cast<uint32_t>(lines_at[i]));
      Put(p + 32, 2, static_cast<uint32_t>(s.relocs.size()));
      Put(p + 34, 2, static_cast<uint32_t>(s.lines.size()));
      Put(p + 36, 4, s.flags);
    }
    // Must write in the same order and sizes as the offset loop above, or the header pointers go
    // wrong.
    for (const auto& s : sections) {
      out.insert(out.end(), s.data.begin(), s.data.end());
      for (const auto& l : s.lines) {
        // Packed by hand: paddr sits at byte 6, where the compiler's struct layout would put
        // padding.
        uint8_t r[16] = {};
        Put(r, 4, l.srcndx);
        Put(r + 4, 2, l.lnno);
        Put(r + 6, 4, l.paddr);
        Put(r + 10, 2, l.flags);
        Put(r + 12, 4, l.fcnndx);
        out.insert(out.end(), r, r + 16);
      }
      for (const auto& rl : s.relocs) {
        uint8_t r[12] = {};
        Put(r, 4, rl.vaddr);
        Put(r + 4, 4, rl.symndx);
        // The cast keeps the two's complement bits, so -2 is stored as FE FF.
        Put(r + 8, 2, static_cast<uint16_t>(rl.offset));
        Put(r + 10, 2, rl.type);
        out.insert(out.end(), r, r + 12);
      }
    }
    for (size_t i = 0; i < symbols.size(); ++i) {
      std::vector<uint8_t> e = symbols[i];
      const std::string& name = symbol_names[i];
      // The block's position is known only now, so the value is patched into a copy of the entry.
      if (name == ".tavext") {
        Put(e.data() + 8, 4, static_cast<uint32_t>(layout.ext_header));
        // The entry is not yet appended, so out.size() is its start.
        layout.tavext_value = out.size() + 8;
      }
      // Runs after the .tavext patch, so an override wins. Auxiliary entries have empty names and
      // are never touched.
      if (auto it = sym_values_override.find(name); !name.empty() && it != sym_values_override.end())
        Put(e.data() + 8, 4, it->second);
      out.insert(out.end(), e.begin(), e.end());
    }
    uint8_t len[4];
    // The length counts its own four bytes, so an empty table stores 4.
    Put(len, 4, static_cast<uint32_t>(table.size() + 4));
    out.insert(out.end(), len, len + 4);
    out.insert(out.end(), table.begin(), table.end());
    if (ext) {
      uint8_t x[26] = {};
      // Offsets here are from the start of the file: with the block at 200 and 2 list lines, lines
      // start at 226 and functions at 242.
      const size_t lines_at_ext = layout.ext_header + 26;
      const size_t fn_at = lines_at_ext + 8 * ext->list_lines.size();
      Put(x, 2, 0x9179);
      Put(x + 2, 4, ext->lst_name_offset);
      Put(x + 6, 4, static_cast<uint32_t>(lines_at_ext));
      Put(x + 10, 4, static_cast<uint32_t>(ext->list_lines.size()));
      Put(x + 14, 4, static_cast<uint32_t>(fn_at));
      Put(x + 18, 4, static_cast<uint32_t>(ext->functions.size()));
      Put(x + 22, 4, ext->flags);
      out.insert(out.end(), x, x + 26);
      for (const auto& [line, addr] : ext->list_lines) {
        uint8_t r[8];
        Put(r, 4, line);
        Put(r + 4, 4, addr);
        out.insert(out.end(), r, r + 8);
      }
      for (const auto& f : ext->functions) {
        // Records are 9 bytes without padding, so parent starts at byte 5.
        uint8_t r[9];
        Put(r, 4, f.symndx);
        r[4] = f.type;
        Put(r + 5, 4, f.parent);
        out.insert(out.end(), r, r + 9);
      }
      const uint8_t no_identifiers[4] = {0, 0, 0, 0};
      out.insert(out.end(), no_identifiers, no_identifiers + 4);
    }
    if (layout_out) *layout_out = layout;
    return out;
  }

  void Save(const std::string& path) const { WriteFile(path, Build()); }

  // Public and static so that bytes changed after Build can be saved too; an existing file is
  // replaced.
  static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  // Stores the low bytes first and drops the rest: 0x1234 at width 2 gives 34 12. Width must not
  // exceed 4.
  static void Put(uint8_t* p, int width, uint32_t v) {
    for (int i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }
  // Expects a zeroed field: short names rely on it for padding, and for long names four leading
  // zero bytes mark a string table offset. A long name must already be in strings, otherwise the
  // offset points past the last one.
  void PutName(uint8_t* p, const std::string& name) const {
    if (name.size() >= 8) {
      uint32_t offset = 4;
      for (const auto& t : strings) {
        if (t == name) break;
        offset += static_cast<uint32_t>(t.size()) + 1;
      }
      Put(p + 4, 4, offset);
    } else {
      for (size_t i = 0; i < name.size(); ++i) p[i] = static_cast<uint8_t>(name[i]);
    }
  }
};

}  // namespace jx::coff::test
