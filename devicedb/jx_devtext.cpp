/*
 * Converts device database records to and from a line-based text form, and moves that text into
 * and out of a database. Reading runs in two stages: the parser turns text into TextRecords that
 * still hold fuse names, then BuildTextRecord resolves those names to name-table indexes and lays
 * the raw bytes on top. Writing formats the parts that have a readable form, runs the result back
 * through both reading stages, and emits a raw line wherever the rebuilt bytes differ from the
 * real ones. Parser and writer therefore depend on each other: a change to one line's syntax has
 * to be made on both sides. Import checks all records in a dry run before it touches the name
 * table or any record.
 */
#include "devicedb/jx_devtext.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "common/paths/jx_paths.h"
#include "devicedb/jx_devfields.h"

namespace jx {

namespace {

// The position in this list is the family number stored in the record, so the order must not
// change. The seven entries match the "family < 7" tests in FormatDevice.
const char* const kFamilyNames = "12 Bit|14 Bit|UVQ|PIC18|SX|AVR|dsPIC";

// One "key = value" line of the input. The number is the 1-based line in the whole text and is
// kept for error messages. The key is trimmed, while the value is kept exactly as it follows " =
// ".
struct Line {
  int number;
  std::string key;
  std::string value;
};

std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return std::string(s.substr(a, b - a));
}

// Splits on spaces alone, so a tab stays inside a word. Runs of spaces give no empty words, and a
// blank string gives an empty list.
std::vector<std::string> Words(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ') ++j;
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// Reads hex with an optional 0x prefix; "0x1F" gives 1 * 16 + 15 = 31. The prefix is dropped only
// when something follows it, so a bare "0x" fails on the 'x'. The result is written only on
// success.
bool ParseHex(std::string_view s, uint32_t max, uint32_t& out) {
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
  // Eight digits is the most a uint32_t can hold, and the 64-bit sum cannot overflow before it is
  // compared with max.
  if (s.empty() || s.size() > 8) return false;
  uint64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * 16 + d;
  }
  if (v > max) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

bool ParseDec(std::string_view s, uint32_t max, uint32_t& out) {
  // Nine digits reach at most 999999999, which fits in 32 bits, so the sum below cannot wrap
  // before the range check.
  if (s.empty() || s.size() > 9) return false;
  uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > max) return false;
  out = v;
  return true;
}

// The digit count is a minimum: 0x20 with 3 digits gives "020", and a larger value is written in
// full rather than cut.
std::string HexText(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

// Always returns false, so a caller can report and leave in a single return statement. A null
// error pointer just drops the message.
bool Fail(std::string* error, int line, const std::string& text) {
  if (error) *error = "line " + std::to_string(line) + ": " + text;
  return false;
}

// A fuse name the text form can carry: printable, no blanks.
bool IsPlainName(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c < 0x21 || c > 0x7E) return false;
  return true;
}

// Applies the lines that map directly to an entry of the field table. A caption counts only if its
// field applies to the family, so the family must be settled before this is called. Stops at the
// first bad line, leaving the earlier fields already set in the record.
bool ApplyFieldLines(TextRecord& r, const std::vector<DeviceField>& fields, uint8_t family,
                     const std::vector<Line>& lines, std::string* error) {
  std::set<std::string> seen;
  for (const Line& l : lines) {
    const DeviceField* field = nullptr;
    for (const DeviceField& f : fields)
      if (l.key == f.caption && FieldAppliesTo(f, family)) field = &f;
    if (!field) return Fail(error, l.number, "unknown field \"" + l.key + "\" for this record");
    if (!seen.insert(l.key).second) return Fail(error, l.number, "\"" + l.key + "\" is given twice");
    std::string why;
    if (!SetFieldText(r.rec, *field, l.value, &why)) return Fail(error, l.number, why);
  }
  return true;
}

// Accepts one address or an inclusive range: "020-07F" gives a = 0x20 and b = 0x7F, and "0A0"
// gives 0xA0 for both. A reversed range is refused, which keeps b - a + 1 positive for the
// caller's memset.
bool ParseRange(std::string_view w, uint32_t max, uint32_t& a, uint32_t& b) {
  const size_t dash = w.find('-');
  if (dash == std::string_view::npos) {
    if (!ParseHex(w, max, a)) return false;
    b = a;
    return true;
  }
  return ParseHex(w.substr(0, dash), max, a) && ParseHex(w.substr(dash + 1), max, b) && a <= b;
}

// Builds one record from its heading and body in two passes. The first pass handles lines with a
// syntax of their own and sets the rest aside; the second applies RAM and table fields once the
// family is known, so "Family" may stand anywhere in the body. Fuse names and raw bytes are only
// collected here, for BuildTextRecord to store.
bool ParseRecord(const Line& head, const std::vector<Line>& body, TextRecord& r, std::string* error) {
  using namespace devrec;
  r.line = head.number;
  r.rec.MarkContinuation();
  if (head.key == "Device") r.kind = TextRecord::Kind::kDevice;
  else if (head.key == "Style") r.kind = TextRecord::Kind::kIcdStyle;
  else r.kind = TextRecord::Kind::kMemory;
  // Device names are stored upper-case; style names keep their letter's case (it is the style).
  const std::string name = r.kind == TextRecord::Kind::kIcdStyle ? head.value : ToUpperAscii(head.value);
  if (!r.rec.SetName(name))
    return Fail(error, head.number, "the name \"" + head.value + "\" is longer than 15 characters");
  if (head.value.empty()) return Fail(error, head.number, "the record has no name");
  if (r.kind == TextRecord::Kind::kIcdStyle) {
    // A scratch style record does the name check: a style number of 0 means the name does not
    // identify a style.
    if (TIcdStyleRecord s; (s.SetName(head.value), s.StyleNumber() == 0))
      return Fail(error, head.number, "a style name is \"@ICD\" followed by a letter");
    r.rec.SetU8(kSecondBlockFlag, 1);
    // 0xFFFF marks an unused RAM entry. FormatStyle relies on this to find where the list ends.
    for (int i = 0; i < kIcdRamCount; ++i) r.rec.SetU16(kIcdRam + 2 * i, 0xFFFF);
  } else if (head.value[0] == '@') {
    return Fail(error, head.number, "a device name cannot start with '@'");
  }

  // This default stays in place for memory devices, which take no "Family" line here. A device
  // must replace it, as checked after the loop.
  uint8_t family = kFamilyMemory;
  std::vector<Line> fields;
  // These positions live outside the loop so that several "Image", "RAM" or "Read Algorithm" lines
  // continue one another instead of starting again at the first entry.
  int image_pos = 0, ram_pos = 0, read_pos = 0;
  bool have_family = false, have_ram = false, have_ints = false;
  for (const Line& l : body) {
    const int n = l.number;
    if (l.key == "Family" && r.kind == TextRecord::Kind::kDevice) {
      const int f = ListIndex(kFamilyNames, l.value);
      if (f < 0) return Fail(error, n, "unknown family \"" + l.value + "\"");
      if (have_family) return Fail(error, n, "\"Family\" is given twice");
      family = static_cast<uint8_t>(f);
      have_family = true;
    } else if (l.key.compare(0, 4, "Raw ") == 0) {
      uint32_t off;
      if (!ParseDec(l.key.substr(4), kDeviceRecordSize - 1, off))
        return Fail(error, n, "a raw line needs an offset 0-2047");
      std::vector<uint8_t> bytes;
      for (const std::string& w : Words(l.value)) {
        uint32_t b;
        if (w.size() != 2 || !ParseHex(w, 0xFF, b)) return Fail(error, n, "raw bytes are two hex digits each");
        bytes.push_back(static_cast<uint8_t>(b));
      }
      if (bytes.empty() || off + bytes.size() > kDeviceRecordSize)
        return Fail(error, n, "the raw bytes do not fit in the record");
      // Raw bytes are held back because they must go on last. Applied here, they could be
      // overwritten by fields and fuse slots stored later.
      r.raw.emplace_back(static_cast<int>(off), std::move(bytes));
    } else if (r.kind == TextRecord::Kind::kDevice && l.key == "Fuse") {
      const auto w = Words(l.value);
      uint32_t mask, value, word;
      if (w.size() != 4 || !ParseHex(w[1], 0xFFFF, mask) || !ParseHex(w[2], 0xFFFF, value) ||
          !ParseDec(w[3], 255, word))
        return Fail(error, n, "a fuse line is: name, mask, value (hex) and configuration word");
      // Only collected, not stored, since the slot needs a name-table index that is not known yet.
      // The order of the lines decides the slot numbers.
      r.fuses.push_back({ToUpperAscii(w[0]), static_cast<uint16_t>(mask), static_cast<uint16_t>(value),
                         static_cast<int>(word)});
    } else if (r.kind == TextRecord::Kind::kDevice && l.key == "Erratum") {
      int k = -1;
      for (int i = 0; i < 32; ++i)
        if (l.value == kErrataNames[i]) k = i;
      if (k < 0) return Fail(error, n, "unknown erratum \"" + l.value + "\"");
      r.rec.SetBit(kErrata, k, true);
    } else if (r.kind == TextRecord::Kind::kDevice && l.key == "Interrupts") {
      if (have_ints) return Fail(error, n, "\"Interrupts\" is given twice");
      have_ints = true;
      for (const std::string& w : Words(l.value)) {
        uint32_t p;
        // Position 0 is refused, and FormatDevice likewise starts at 1; a set bit 0 therefore
        // reaches the text only through a raw line.
        if (!ParseDec(w, 63, p) || p == 0) return Fail(error, n, "interrupt positions are 1-63");
        r.rec.SetBit(kInterrupts, static_cast<int>(p), true);
      }
    } else if (r.kind == TextRecord::Kind::kDevice && (l.key == "RAM free" || l.key == "RAM banks")) {
      // Both spellings share one flag, so giving either twice, or one of each, is an error.
      if (have_ram) return Fail(error, n, "the RAM is given twice");
      have_ram = true;
      fields.push_back(l);  // applied once the family is known
    } else if (r.kind == TextRecord::Kind::kIcdStyle && l.key == "RAM") {
      for (const std::string& w : Words(l.value)) {
        uint32_t a;
        if (!ParseHex(w, 0xFFFF, a)) return Fail(error, n, "RAM entries are hex addresses");
        if (ram_pos >= kIcdRamCount) return Fail(error, n, "a style has at most 32 RAM entries");
        r.rec.SetU16(kIcdRam + 2 * ram_pos++, static_cast<uint16_t>(a));
      }
    } else if (r.kind == TextRecord::Kind::kIcdStyle && l.key == "Read Algorithm") {
      const auto w = Words(l.value);
      uint32_t start, len;
      if (w.size() < 3 || !ParseHex(w[0], 0xFFFF, start) || !ParseDec(w[1], 255, len))
        return Fail(error, n, "a read algorithm line is: start (hex), count, how");
      // The algorithm text is everything after the count, so it may contain blanks. The search for
      // the count starts past the length of the address word, because the same digits may occur in
      // it: in "0x0010 10 ..." the count is found at position 7, not at 4 inside the address.
      const std::string how = Trim(l.value.substr(l.value.find(w[1], w[0].size()) + w[1].size()));
      const int h = ListIndex(kReadHowList, how);
      if (h < 0) return Fail(error, n, "unknown read algorithm \"" + how + "\"");
      if (read_pos >= kIcdReadCount) return Fail(error, n, "a style has at most 48 read entries");
      static_cast<TIcdStyleRecord&>(static_cast<DeviceRecordBytes&>(r.rec))
          .SetReadEntry(++read_pos, static_cast<uint16_t>(start), static_cast<uint8_t>(len),
                        static_cast<uint8_t>(h));
    } else if (r.kind == TextRecord::Kind::kIcdStyle && l.key == "Forced Fuse") {
      if (!IsPlainName(l.value)) return Fail(error, n, "a fuse name has no blanks");
      if (r.forced_fuses.size() >= kIcdForcedCount) return Fail(error, n, "a style has at most 20 forced fuses");
      r.forced_fuses.push_back(ToUpperAscii(l.value));
    } else if (r.kind == TextRecord::Kind::kIcdStyle && l.key == "Image") {
      for (const std::string& w : Words(l.value)) {
        uint32_t b;
        if (w.size() != 2 || !ParseHex(w, 0xFF, b)) return Fail(error, n, "image bytes are two hex digits each");
        if (image_pos >= kIcdImageSize) return Fail(error, n, "the executive image holds at most 896 bytes");
        // Storing 00 here would clear the second-block flag set at the start of the style. An
        // image that ends before this byte leaves the flag at 1.
        if (image_pos == kIcdImageFlagByte && b == 0)
          return Fail(error, n, "image byte 639 is stored in the record's second-block flag and cannot be 00");
        r.rec.bytes[TIcdStyleRecord::ImageOffset(image_pos++)] = static_cast<uint8_t>(b);
      }
    } else {
      fields.push_back(l);
    }
  }
  if (r.kind == TextRecord::Kind::kDevice && !have_family)
    return Fail(error, head.number, "the device has no \"Family\" line");
  if (r.kind != TextRecord::Kind::kIcdStyle) r.rec.SetU8(kFamily, family);

  std::vector<Line> plain;
  for (const Line& l : fields) {
    if (l.key == "RAM free") {
      if (family == kFamilyPic18) return Fail(error, l.number, "a PIC18 record gives \"RAM banks\"");
      // In the RAM map 0 means free and 0xFF means not free, so the map is filled first and each
      // listed range is then cleared. For "020-07F" that clears 0x7F - 0x20 + 1 = 96 bytes.
      std::memset(r.rec.bytes + kRamMap, 0xFF, kRamMapSize);
      for (const std::string& w : Words(l.value)) {
        uint32_t a, b;
        if (!ParseRange(w, kRamMapSize - 1, a, b)) return Fail(error, l.number, "RAM ranges are hex addresses 000-1FF");
        std::memset(r.rec.bytes + kRamMap + a, 0, b - a + 1);
      }
    } else if (l.key == "RAM banks") {
      if (family != kFamilyPic18) return Fail(error, l.number, "only a PIC18 record gives \"RAM banks\"");
      // One byte per bank with the same convention as the RAM map: 0 for a bank that exists, 0xFF
      // for one that does not.
      std::memset(r.rec.bytes + kRamBanks, 0xFF, 16);
      for (const std::string& w : Words(l.value)) {
        uint32_t b;
        if (w.size() != 1 || !ParseHex(w, 15, b)) return Fail(error, l.number, "banks are hex digits 0-F");
        r.rec.bytes[kRamBanks + b] = 0;
      }
    } else {
      plain.push_back(l);
    }
  }
  // With no RAM line nothing is free, which has to be written out as 0xFF because a zero byte
  // would read as free RAM. The writer leaves the line out in the same case, so the two agree.
  if (r.kind == TextRecord::Kind::kDevice && !have_ram) {
    if (family == kFamilyPic18) std::memset(r.rec.bytes + kRamBanks, 0xFF, 16);
    else std::memset(r.rec.bytes + kRamMap, 0xFF, kRamMapSize);
  }
  const std::vector<DeviceField>& table =
      r.kind == TextRecord::Kind::kDevice ? DeviceRecordFields()
      : r.kind == TextRecord::Kind::kIcdStyle ? IcdStyleFields() : MemoryDeviceFields();
  return ApplyFieldLines(r, table, r.kind == TextRecord::Kind::kIcdStyle ? 0 : family, plain, error);
}

}  // namespace

// Walks the lines, gathering a heading and its body until a blank line, a new heading or the end
// of the text closes the record. OUT is cleared at the start, but after a failure it may still
// hold the records parsed before the error.
bool ParseDeviceText(std::string_view text, DeviceText& out, std::string* error) {
  out = DeviceText{};
  std::vector<std::string> lines = SplitLines(text);
  Line head{};
  std::vector<Line> body;
  bool in_record = false;
  std::set<std::string> names_seen;
  // Closes the open record, if there is one. With none open it succeeds without doing anything, so
  // repeated blank lines do no harm. Names are compared as stored and across all three kinds, so a
  // device and a memory device cannot share one.
  auto finish = [&]() -> bool {
    if (!in_record) return true;
    TextRecord r;
    if (!ParseRecord(head, body, r, error)) return false;
    if (!names_seen.insert(r.rec.Name()).second)
      return Fail(error, head.number, "\"" + r.rec.Name() + "\" is given twice");
    out.records.push_back(std::move(r));
    in_record = false;
    body.clear();
    return true;
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const int n = static_cast<int>(i + 1);
    const std::string& s = lines[i];
    if (Trim(s).empty()) {
      if (!finish()) return false;
      continue;
    }
    // Only a '#' in the first column starts a comment. Such a line does not end the record it
    // stands in, and it still counts towards the line numbers.
    if (s[0] == '#') continue;
    // The first " =" splits the line, so a value may contain another one but a key may not. After
    // it comes either the end of the line, for an empty value, or exactly one separating space;
    // further spaces belong to the value.
    const size_t eq = s.find(" =");
    if (eq == std::string::npos) return Fail(error, n, "expected \"name = value\"");
    Line l{n, Trim(s.substr(0, eq)), std::string()};
    if (eq + 2 < s.size()) {
      if (s[eq + 2] != ' ') return Fail(error, n, "expected \"name = value\"");
      l.value = s.substr(eq + 3);
    }
    if (l.key == "Device" || l.key == "Style" || l.key == "Memory device") {
      if (!finish()) return false;
      head = l;
      in_record = true;
    } else if (!in_record && l.key == "Fuse name") {
      if (!IsPlainName(l.value)) return Fail(error, n, "a fuse name has no blanks");
      out.names.push_back(ToUpperAscii(l.value));
    } else if (!in_record) {
      return Fail(error, n, "a record starts with \"Device =\", \"Style =\" or \"Memory device =\"");
    } else {
      body.push_back(l);
    }
  }
  // The last record needs no blank line after it, so it is closed here.
  return finish();
}

// The set removes duplicates while the vector keeps the order. The "Fuse name" lines go first so
// that an import adds them in their listed order.
std::vector<std::string> NamesNeeded(const DeviceText& text) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  auto add = [&](const std::string& s) {
    if (seen.insert(s).second) out.push_back(s);
  };
  for (const auto& n : text.names) add(n);
  for (const auto& r : text.records) {
    for (const auto& f : r.fuses) add(f.name);
    for (const auto& f : r.forced_fuses) add(f);
  }
  return out;
}

// Copies the parsed record, then stores fuse slots or forced fuses, then the raw bytes. The same
// function serves the writer's self-check, the import's dry run and the real import, which differ
// only in the INDEX_OF they pass.
bool BuildTextRecord(const TextRecord& text, const std::function<int(const std::string&)>& index_of,
                     DeviceRecordBytes& out, std::string* error) {
  out = text.rec;
  if (text.kind == TextRecord::Kind::kDevice) {
    TDeviceRecord& rec = static_cast<TDeviceRecord&>(out);
    const int max = MaxFuseSlots(rec.Family());
    if (static_cast<int>(text.fuses.size()) > max)
      return Fail(error, text.line, "\"" + rec.Name() + "\" has more than " + std::to_string(max) +
                                        " fuses");
    // Raw bytes have not been applied yet, so the second block must come from the field line; a
    // raw line that sets the flag does not satisfy this test.
    if (text.fuses.size() > 80 && !rec.HasSecondBlock())
      return Fail(error, text.line, "\"" + rec.Name() + "\" needs \"Second block = True\" for fuses past 80");
    for (size_t i = 0; i < text.fuses.size(); ++i) {
      const auto& f = text.fuses[i];
      const int index = index_of(f.name);
      if (index <= 0 || index > kMaxNameIndex)
        return Fail(error, text.line, "fuse \"" + f.name + "\" has no name-table index");
      if (!SetFuseSlot(rec, static_cast<int>(i + 1), f.mask, f.value, static_cast<uint16_t>(index), f.word))
        return Fail(error, text.line, "fuse \"" + f.name + "\" cannot be stored (configuration word " +
                                          std::to_string(f.word) + ")");
    }
  } else if (text.kind == TextRecord::Kind::kIcdStyle) {
    for (size_t i = 0; i < text.forced_fuses.size(); ++i) {
      const int index = index_of(text.forced_fuses[i]);
      if (index <= 0) return Fail(error, text.line, "fuse \"" + text.forced_fuses[i] + "\" has no name-table index");
      out.SetU16(devrec::kIcdForcedFuses + 2 * static_cast<int>(i), static_cast<uint16_t>(index));
    }
  }
  // Raw bytes overwrite whatever the fields and fuses stored. There is no bounds check here:
  // offset plus length must fit the record, which the parser has already ensured for its own
  // output.
  for (const auto& [off, bytes] : text.raw) std::memcpy(out.bytes + off, bytes.data(), bytes.size());
  // Repeated after the raw bytes because they may have overwritten what the first call, in
  // ParseRecord, put in place.
  out.MarkContinuation();
  return true;
}

namespace {

// An empty value leaves no trailing space after the '='; the parser accepts both forms.
void AddLine(std::string& s, const std::string& key, const std::string& value) {
  s += key;
  s += value.empty() ? " =" : " = ";
  s += value;
  s += '\n';
}

// A field whose text is empty gets no line. If its bytes still differ from a freshly built record,
// FormatRecordText adds them as raw.
void FormatFields(std::string& s, const DeviceRecordBytes& rec, const std::vector<DeviceField>& fields,
                  uint8_t family) {
  for (const DeviceField& f : fields) {
    if (!FieldAppliesTo(f, family)) continue;
    const std::string v = FieldText(rec, f);
    if (!v.empty()) AddLine(s, f.caption, v);
  }
}

std::string FormatDevice(const TDeviceRecord& rec, std::string_view table) {
  using namespace devrec;
  std::string s;
  const uint8_t family = rec.Family();
  AddLine(s, family == kFamilyMemory ? "Memory device" : "Device", rec.Name());
  if (family == kFamilyMemory) {
    FormatFields(s, rec, MemoryDeviceFields(), family);
    return s;
  }
  if (family < 7) AddLine(s, "Family", ListEntry(kFamilyNames, family));
  FormatFields(s, rec, DeviceRecordFields(), family);
  std::string ram;
  if (family == kFamilyPic18) {
    for (int b = 0; b < 16; ++b)
      if (rec.bytes[kRamBanks + b] == 0) ram += (ram.empty() ? "" : " ") + HexText(b, 1);
    if (!ram.empty()) AddLine(s, "RAM banks", ram);
  } else if (family < 7) {
    // Joins neighbouring zero bytes into ranges: zeros from 0x020 to 0x07F plus a single one at
    // 0x0A0 give "020-07F 0A0".
    for (int a = 0; a < kRamMapSize;) {
      if (rec.bytes[a] != 0) { ++a; continue; }
      int b = a;
      while (b + 1 < kRamMapSize && rec.bytes[b + 1] == 0) ++b;
      ram += (ram.empty() ? "" : " ") + HexText(a, 3) + (b > a ? "-" + HexText(b, 3) : "");
      a = b + 1;
    }
    if (!ram.empty()) AddLine(s, "RAM free", ram);
  }
  for (int k = 0; k < 32; ++k)
    if (rec.Bit(kErrata, k)) AddLine(s, "Erratum", kErrataNames[k]);
  std::string ints;
  for (int p = 1; p < 64; ++p)
    if (rec.Bit(kInterrupts, p)) ints += (ints.empty() ? "" : " ") + std::to_string(p);
  if (!ints.empty()) AddLine(s, "Interrupts", ints);
  if (family < 7) {
    for (int n = 1; n <= MaxFuseSlots(family); ++n) {
      const std::string name = NameTableEntry(table, GetFuseNameIndex(rec, n));
      // Fuse lines carry no slot number, so skipping a slot would shift all later ones on reading.
      // The list ends at the first slot without a usable name, and later slots that hold data are
      // left to the raw lines.
      if (!IsPlainName(name)) break;
      AddLine(s, "Fuse", name + " " + HexText(GetFuseMask(rec, n), 4) + " " +
                             HexText(GetFuseValue(rec, n), 4) + " " +
                             std::to_string(GetFuseConfigWord(rec, n)));
    }
  }
  return s;
}

std::string FormatStyle(const TIcdStyleRecord& rec, std::string_view table) {
  using namespace devrec;
  std::string s;
  AddLine(s, "Style", rec.Name());
  FormatFields(s, rec, IcdStyleFields(), 0);
  int last = -1;
  for (int i = 0; i < kIcdRamCount; ++i)
    if (rec.ReservedRam(i) != 0xFFFF) last = i;
  if (last >= 0) {
    std::string ram;
    // Unused entries before the last used one are written as 0xFFFF to keep the positions: 0x020,
    // unused, 0x030 becomes "0x020 0xFFFF 0x030".
    for (int i = 0; i <= last; ++i) ram += (i ? " 0x" : "0x") + HexText(rec.ReservedRam(i), 3);
    AddLine(s, "RAM", ram);
  }
  last = 0;
  for (int e = 1; e <= kIcdReadCount; ++e)
    if (rec.ReadStart(e) || rec.ReadLength(e) || rec.ReadHow(e)) last = e;
  for (int e = 1; e <= last; ++e) {
    // A code outside the list has no text to write. Entries go by position, so the list stops here
    // instead of leaving a gap.
    if (rec.ReadHow(e) >= ListSize(kReadHowList)) break;
    AddLine(s, "Read Algorithm", "0x" + HexText(rec.ReadStart(e), 4) + " " + std::to_string(rec.ReadLength(e)) +
                                     " " + ListEntry(kReadHowList, rec.ReadHow(e)));
  }
  for (int i = 0; i < kIcdForcedCount; ++i) {
    const std::string name = NameTableEntry(table, rec.ForcedFuse(i));
    if (!IsPlainName(name)) break;
    AddLine(s, "Forced Fuse", name);
  }
  // Image byte 639 shares record byte 1023, the second-block flag, which is 1 in every style
  // record; it counts as image only when it holds something else or later bytes follow.
  last = -1;
  for (int d = 0; d < kIcdImageSize; ++d)
    if (rec.ImageByte(d) && (d != kIcdImageFlagByte || rec.ImageByte(d) != 1)) last = d;
  // Writes 32 bytes a line up to the last one that counts; with last = 40 that is a line of 32 and
  // a line of 9.
  for (int d = 0; d <= last; d += 32) {
    std::string hex;
    for (int i = d; i < d + 32 && i <= last; ++i) hex += (i > d ? " " : "") + HexText(rec.ImageByte(i), 2);
    AddLine(s, "Image", hex);
  }
  return s;
}

}  // namespace

// Writes the readable lines, then proves them by parsing and rebuilding the record from them. The
// byte comparison at the end works on that rebuilt copy, so a formatter that leaves something out
// costs readability, not data.
std::string FormatRecordText(const DeviceRecordBytes& rec, std::string_view name_table) {
  const bool style = rec.Name().compare(0, 4, "@ICD") == 0;
  std::string s = style ? FormatStyle(static_cast<const TIcdStyleRecord&>(rec), name_table)
                        : FormatDevice(static_cast<const TDeviceRecord&>(rec), name_table);
  // Whatever the lines above do not reproduce is carried byte for byte.
  DeviceText parsed;
  DeviceRecordBytes rebuilt;
  std::string error;
  const bool ok =
      ParseDeviceText(s, parsed, &error) && parsed.records.size() == 1 &&
      BuildTextRecord(parsed.records[0],
                      [&](const std::string& name) {
                        // The first entry of that name, as the lines above named it.
                        for (int i = 1; i <= kMaxNameIndex; ++i) {
                          const std::string e = NameTableEntry(name_table, i);
                          if (e.empty()) break;
                          // If a name occurs twice in the table, the lower index is found. A slot
                          // that used the higher one then differs after rebuilding, and its index
                          // bytes are written as raw.
                          if (e == name) return i;
                        }
                        return 0;
                      },
                      rebuilt, &error);
  if (!ok) {
    // Cannot happen for text this writer produced; keep every byte rather than lose one.
    s = style ? "Style = " : "Device = ";
    s += rec.Name() + "\n";
    rebuilt = DeviceRecordBytes{};
    rebuilt.SetName(rec.Name());
    rebuilt.MarkContinuation();
  }
  for (int off = 0; off < kDeviceRecordSize;) {
    if (rec.bytes[off] == rebuilt.bytes[off]) { ++off; continue; }
    int end = off;
    while (end < kDeviceRecordSize && end - off < 16 && rec.bytes[end] != rebuilt.bytes[end]) ++end;
    std::string hex;
    for (int i = off; i < end; ++i) hex += (i > off ? " " : "") + HexText(rec.bytes[i], 2);
    AddLine(s, "Raw " + std::to_string(off), hex);
    off = end;
  }
  return s;
}

// Lists entries from index 1 up to the first empty one, so the line order gives the index order.
std::string FormatNameTableText(std::string_view name_table) {
  std::string s;
  for (int i = 1;; ++i) {
    const std::string e = NameTableEntry(name_table, i);
    if (e.empty()) break;
    AddLine(s, "Fuse name", e);
  }
  return s;
}

// The order of steps matters: parse, dry run, check room, add names, look up indexes, write
// records. The checks come first so that a bad text is refused while the database is still
// untouched.
void ImportDeviceText(DeviceDb& db, std::string_view text) {
  DeviceText parsed;
  std::string error;
  if (!ParseDeviceText(text, parsed, &error)) throw DeviceDbError(error);
  // Check every record's structure with stand-in indexes before anything is written.
  const std::vector<std::string> names = NamesNeeded(parsed);
  for (const TextRecord& r : parsed.records) {
    DeviceRecordBytes scratch;
    // Index 1 passes the index range checks, so this run tests the remaining rules, such as the
    // slot count, the second block and the configuration words.
    if (!BuildTextRecord(r, [](const std::string&) { return 1; }, scratch, &error))
      throw DeviceDbError(error);
  }
  if (!db.NameTableHasRoomFor(names))
    throw DeviceDbError("The fuse-name table of " + db.GetDeviceFileName() +
                        " has no room for the new fuse names; nothing was imported");
  for (const std::string& name : names) db.AddNameTableEntry(name);
  std::map<std::string, int> index;
  for (const std::string& name : names) index[name] = db.FindNameTableEntry(name);
  for (const TextRecord& r : parsed.records) {
    DeviceRecordBytes rec;
    // The map lookup finds an entry for every name asked for, because NamesNeeded collected the
    // names from these same records.
    if (!BuildTextRecord(r, [&](const std::string& n) { return index[n]; }, rec, &error))
      throw DeviceDbError(error);
    // Only tells whether a record of that name exists; its old contents are not merged into the
    // new record.
    TDeviceRecord old;
    if (db.FindDevice(rec.Name(), old))
      db.RewriteDeviceRecord(rec);
    else
      db.WriteNewDeviceRecord(rec);
  }
}

// Reads the file from start to end, so the output follows database order rather than the order of
// NAMES. Names are matched exactly, including case, and a requested name that is not found is
// passed over without an error.
std::string ExportDeviceText(DeviceDb& db, const std::vector<std::string>& names,
                             bool with_name_table) {
  std::string why;
  auto file = DeviceBlockFile::Open(db.GetDeviceFileName(), DeviceBlockFile::Mode::kRead, {}, &why);
  if (!file) throw DeviceDbError("Cannot open " + db.GetDeviceFileName() + ": " + why);
  std::string table;
  ReadNameTable(*file, table);
  std::string out;
  if (with_name_table) {
    out = FormatNameTableText(table);
    if (!out.empty()) out += '\n';
  }
  TDeviceRecord rec;
  while (ReadDeviceRecord(*file, rec)) {
    const std::string name = rec.Name();
    const bool style = name.compare(0, 4, "@ICD") == 0;
    // Skips records that are neither styles nor named like a device.
    if (!style && !rec.IsDeviceName()) continue;
    if (!names.empty()) {
      bool wanted = false;
      for (const auto& n : names) wanted = wanted || n == name;
      if (!wanted) continue;
    }
    out += FormatRecordText(rec, table);
    // The blank line ends the record for the parser.
    out += '\n';
  }
  return out;
}

}  // namespace jx
