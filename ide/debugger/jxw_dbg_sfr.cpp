/*
 * Turns text lines describing registers and bit fields into a fixed-column report of their values,
 * and derives from the device record the groups, condition keywords and port lines that fit a
 * part. ReadRegisterSection and PortLines both yield description lines, which
 * ProcessRegisterDescription passes with the keywords to a TFileProcessor that lives for one call.
 * The processor parses the lines first, reading a register's value as its line is accepted, and
 * only then writes the registers followed by the bit groups. A bit group finds only registers
 * declared above it.
 */
#include "ide/debugger/jxw_dbg_sfr.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/paths/jx_reading_file.h"
#include "ide/debugger/jxw_dbg_text.h"

namespace jx::ide {

namespace {

// A record too short to hold the offset reads as 0, which the callers cannot tell from a stored
// zero.
uint8_t At(const std::vector<uint8_t>& rec, size_t offset) { return offset < rec.size() ? rec[offset] : 0; }

// The name is a length byte at 512 followed by its characters. The length is cut to 15, so a byte
// of 200 still copies only 513 to 527, inside the 529 bytes checked for.
std::string PartName(const std::vector<uint8_t>& rec) {
  if (rec.size() < 529) return {};
  return std::string(reinterpret_cast<const char*>(&rec[513]), std::min<size_t>(rec[512], 15));
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Pads but never cuts: a text longer than its column pushes the rest of the report line to the
// right.
std::string Pad(std::string text, size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

// Takes bare hex digits only, so a "0x" prefix is refused. The limit of six digits keeps the value
// at or below 0xFFFFFF, which also lets callers add two results without overflow.
std::optional<unsigned> ParseHex(const std::string& text) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

// Blanks go from inside the line too, so "PORT A" and "PORTA" name the same register.
std::string WithoutBlanks(const std::string& line) {
  std::string out;
  for (char c : line)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
  return out;
}

// Splits "(A)(!B)" into its keywords; false for anything else after the body.
bool ParseConditions(const std::string& text, std::vector<std::string>& keywords) {
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '(') return false;
    const size_t close = text.find(')', i);
    if (close == std::string::npos) return false;
    // A leading '!' stays part of the keyword; BitGroupLine interprets it.
    keywords.push_back(text.substr(i + 1, close - i - 1));
    i = close + 1;
  }
  return true;
}

struct TRegister {
  unsigned Address = 0;
  unsigned Mask = 0;
  std::string Name;
  std::optional<uint8_t> Value;  // none: the address lies outside the RAM image
};

// One run of bits within a register, StartBit being its lowest. Register points to an object owned
// by the processor's registers_.
struct TBits {
  int StartBit = 0;
  int Width = 1;
  const TRegister* Register = nullptr;
};

// Bits lists the fields from the least significant part of the group's value upwards. ValueTexts
// is indexed by that combined value, with empty strings for numbers that have no text.
struct TBitGroup {
  std::string Name;
  std::vector<TBits> Bits;
  std::vector<std::string> ValueTexts;
};

// Holds the state of one interpretation. Names are unique within registers_ and within groups_,
// because a repeated name updates the existing entry, and both lists keep the order of first
// appearance, which is the order of the report.
class TFileProcessor {
 public:
  TFileProcessor(const RegisterReader& read, const std::vector<std::string>& conditions) : read_(read) {
    for (const std::string& c : conditions) conditions_.push_back(Upper(c));
  }

  void Process(std::vector<std::string>& lines, std::vector<std::string>& output, std::vector<std::string>* ignored);

 private:
  bool Holds(const std::string& keyword) const {
    return std::find(conditions_.begin(), conditions_.end(), Upper(keyword)) != conditions_.end();
  }
  // Each answers false for a line that does not have the form of its kind.
  bool RegisterLine(const std::string& line);
  // Leaves applied null when the line is malformed or its conditions do not hold; otherwise it
  // points to the group that the following value lines fill.
  bool BitGroupLine(const std::string& line, TBitGroup*& applied);
  bool ValueLine(const std::string& line, TBitGroup& group);
  std::string AddressText(const TRegister& r) const { return DbgHex(r.Address, r.Address < 256 ? 2 : 3); }

  // Only a reference: the caller's reader must outlive the processor.
  const RegisterReader& read_;
  std::vector<std::string> conditions_;
  // Held by pointer so that a TBits::Register stays valid when the vector grows.
  std::vector<std::unique_ptr<TRegister>> registers_;
  std::vector<std::unique_ptr<TBitGroup>> groups_;
};

// Expects ":NAME,ADDRESS,MASK" with optional conditions, the first character being the ':' that
// Process has seen. For ":PORTA,05,3F(PIC16)" the body is "PORTA,05,3F", the commas are at 5 and
// 8, and the result is address 5 with mask 0x3F.
bool TFileProcessor::RegisterLine(const std::string& raw) {
  const std::string line = WithoutBlanks(raw);
  const size_t paren = line.find('(');
  const std::string body = line.substr(1, paren == std::string::npos ? std::string::npos : paren - 1);
  std::vector<std::string> keywords;
  if (paren != std::string::npos && !ParseConditions(line.substr(paren), keywords)) return false;
  const size_t c1 = body.find(',');
  const size_t c2 = c1 == std::string::npos ? c1 : body.find(',', c1 + 1);
  if (c2 == std::string::npos || c1 == 0) return false;
  const auto address = ParseHex(body.substr(c1 + 1, c2 - c1 - 1));
  // A third comma would end up in this text and make ParseHex fail, so extra fields are refused.
  const auto mask = ParseHex(body.substr(c2 + 1));
  if (!address || !mask) return false;
  // The form is checked before the conditions. A well-formed line for another part therefore
  // counts as understood and declares nothing, instead of being reported as ignored.
  for (const std::string& k : keywords)
    if (!Holds(k)) return true;
  const std::string name = body.substr(0, c1);
  // Reusing the entry keeps its place in the report, and bit groups that already point to it see
  // the new address, mask and value.
  TRegister* r = nullptr;
  for (auto& known : registers_)
    if (known->Name == name) r = known.get();
  if (!r) {
    registers_.push_back(std::make_unique<TRegister>());
    r = registers_.back().get();
    r->Name = name;
  }
  r->Address = *address;
  r->Mask = *mask & 0xFF;
  r->Value = read_(*address);
  return true;
}

// Expects "!NAME,REG.BIT" or "!NAME,REG.BIT:WIDTH", with further fields after commas and optional
// conditions at the end.
bool TFileProcessor::BitGroupLine(const std::string& raw, TBitGroup*& applied) {
  applied = nullptr;
  const std::string line = WithoutBlanks(raw);
  const size_t paren = line.find('(');
  const std::string body = line.substr(1, paren == std::string::npos ? std::string::npos : paren - 1);
  std::vector<std::string> keywords;
  if (paren != std::string::npos && !ParseConditions(line.substr(paren), keywords)) return false;
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t comma = body.find(',', start);
    parts.push_back(body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (parts.size() < 2 || parts[0].empty()) return false;
  struct Entry {
    std::string reg;
    unsigned start = 0, width = 1;
  };
  // The fields are collected aside first, so a malformed one rejects the line before a group is
  // created or changed.
  std::vector<Entry> entries;
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    const size_t dot = p.find('.');
    if (dot == std::string::npos || dot == 0) return false;
    const size_t colon = p.find(':', dot);
    // Start and width are hex, and the width is 1 when no colon follows. "ADCON0.3:3" gives
    // register ADCON0, start 3, width 3, that is bits 3 to 5.
    const auto start = ParseHex(p.substr(dot + 1, colon == std::string::npos ? std::string::npos : colon - dot - 1));
    std::optional<unsigned> width = 1u;
    if (colon != std::string::npos) width = ParseHex(p.substr(colon + 1));
    if (!start || !width) return false;
    entries.push_back({p.substr(0, dot), *start, *width});
  }
  // All conditions must hold, and '!' inverts one: "(!PIC18)" drops the line when PIC18 is among
  // the keywords. Returning with applied still null makes Process skip the value lines below it.
  for (const std::string& k : keywords) {
    if (!k.empty() && k[0] == '!') {
      if (Holds(k.substr(1))) return true;
    } else if (!Holds(k)) {
      return true;
    }
  }
  TBitGroup* g = nullptr;
  for (auto& known : groups_)
    if (known->Name == parts[0]) g = known.get();
  if (!g) {
    groups_.push_back(std::make_unique<TBitGroup>());
    g = groups_.back().get();
    g->Name = parts[0];
  }
  // A repeated group gets a new bit list but keeps its earlier value texts until a value line
  // replaces them.
  g->Bits.clear();
  // A field whose register has not been declared is dropped like one that leaves the byte (start 6
  // with width 3 reaches 9). The group stays even with no fields left and then reports the value
  // 0.
  for (const Entry& e : entries) {
    // A field must lie inside its byte.
    if (e.width < 1 || e.start + e.width > 8) continue;
    for (auto& r : registers_)
      if (r->Name == e.reg) g->Bits.push_back({static_cast<int>(e.start), static_cast<int>(e.width), r.get()});
  }
  applied = g;
  return true;
}

// Reads "NUMBER: text" with a decimal number. The text after the first colon is kept as it stands,
// leading blanks included.
bool TFileProcessor::ValueLine(const std::string& line, TBitGroup& group) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return false;
  const size_t first = line.find_first_not_of(" \t", 0);
  // With the colon in first place this search finds the colon itself, and the check on first below
  // refuses the line.
  const size_t last = line.find_last_not_of(" \t", colon == 0 ? 0 : colon - 1);
  if (first == std::string::npos || first >= colon || last == std::string::npos || last < first) return false;
  const std::string number = line.substr(first, last - first + 1);
  // Five digits reach at most 99999, so the sum cannot overflow.
  if (number.size() > 5) return false;
  unsigned value = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  // A group of W bits has 2^W values; a number past them names nothing.
  int width = 0;
  // A group of 3 bits accepts 0 to 7; "8: x" is passed over, yet the group stays open for the next
  // line. Capping the width at 16 bits keeps the shift defined and ValueTexts at 65536 entries or
  // fewer.
  for (const TBits& b : group.Bits) width += b.Width;
  if (value >= (1u << std::min(width, 16))) return true;
  if (group.ValueTexts.size() <= value) group.ValueTexts.resize(value + 1);
  group.ValueTexts[value] = line.substr(colon + 1);
  return true;
}

// Works in two passes: the lines are sorted by their first nonblank character and parsed, then the
// report is written from the collected lists.
void TFileProcessor::Process(std::vector<std::string>& lines, std::vector<std::string>& output,
                             std::vector<std::string>* ignored) {
  output.clear();
  TBitGroup* current = nullptr;
  for (std::string& line : lines) {
    const size_t comment = line.find("//");
    // The cut applies everywhere on the line, so a value text cannot contain "//".
    if (comment != std::string::npos) line.erase(comment);
    const size_t first = line.find_first_not_of(" \t\r\n");
    // Blank and comment-only lines leave the current group open.
    if (first == std::string::npos) continue;
    bool formed = true;
    if (line[first] == ':') {
      formed = RegisterLine(line.substr(first));
      // A register line closes the group even when it is malformed.
      current = nullptr;
    } else if (line[first] == '!') {
      formed = BitGroupLine(line.substr(first), current);
    } else if (current) {
      // A line without ':' ends the group's value lines.
      if (!ValueLine(line, *current)) current = nullptr;
    }
    // Only lines starting with ':' or '!' can land here, since formed stays true for the others.
    if (!formed && ignored) ignored->push_back(line);
  }
  for (const auto& r : registers_) {
    std::string bits = "????????";
    std::string value = "0x??";
    if (r->Value) {
      // Bit 7 comes first, and bits outside the mask show as X: mask 0x3F with value 0x05 gives
      // "XX000101". The hex column beside it shows the byte unmasked.
      for (int b = 7; b >= 0; --b) bits[static_cast<size_t>(7 - b)] = !(r->Mask >> b & 1) ? 'X' : (*r->Value >> b & 1 ? '1' : '0');
      value = "0x" + DbgHex(*r->Value, 2);
    }
    output.push_back(Pad(r->Name, 10) + " " + Pad(AddressText(*r), 5) + " " + Pad(bits, 10) + " " + Pad(value, 6));
  }
  output.push_back("");
  output.push_back("");
  for (const auto& g : groups_) {
    std::string location;
    unsigned value = 0;
    int shift = 0;
    bool known = true;
    for (const TBits& b : g->Bits) {
      if (!location.empty()) location += ",";
      location += AddressText(*b.Register) + "." + std::to_string(b.StartBit);
      if (b.Width != 1) location += "-" + std::to_string(b.StartBit + b.Width - 1);
      // One unreadable register makes the whole group unknown, though its location is still listed
      // in full.
      if (!b.Register->Value) known = false;
      else value |= ((*b.Register->Value & b.Register->Mask) >> b.StartBit & ((1u << b.Width) - 1)) << shift;
      // The next field goes above the bits gathered so far: a 2-bit field holding 3 followed by a
      // 1-bit field holding 1 gives 3 + (1 << 2) = 7.
      shift += b.Width;
    }
    std::string text;
    if (known && value < g->ValueTexts.size()) text = g->ValueTexts[value];
    output.push_back(Pad(g->Name, 10) + " " + Pad(location, 15) + " " + Pad(known ? std::to_string(value) : "?", 3) + " " +
                     text);
  }
}

}  // namespace

std::vector<PeripheralGroup> PeripheralGroups(const std::vector<uint8_t>& rec) {
  struct Row {
    const char* key;
    const char* caption;
    int offset;  // -1: always
  };
  static const Row kRows[] = {
      {"#ADC", "Analog/Digital Conv", 594},       {"#CCP", "Capture/Compare/PWM", 543},
      {"#PORTS", "I/O Ports", -1},                {"#PSP", "Paralell Slave Port (PSP)", 542},
      {"#SPI", "Serial Port Interface (SPI)", 540}, {"#TIMER0", "Timer 0", -1},
      {"#TIMER1", "Timer 1", 541},                {"#TIMER2", "Timer 2", 935},
      {"#TIMER3", "Timer 3", 921},                {"#TIMER4", "Timer 4", 1016},
      {"#USART", "Serial Comm Interface (SCI)", 534}, {"#USB", "USB", 1020},
      {"#LCD", "LCD", 547},                       {"#CAN", "CAN", 922},
      {"#VRG", "VRG", 1019},                      {"#EEPROM", "EEPROM", 536},
      {"#OSR", "Misc MPU Registers", -1},         {"#IR", "Interrupts", -1},
  };
  std::vector<PeripheralGroup> groups;
  // The sign is tested first because -1 cast to size_t lies past the record's end, where At would
  // answer 0 and hide the group.
  for (const Row& r : kRows)
    if (r.offset < 0 || At(rec, static_cast<size_t>(r.offset)) != 0) groups.push_back({r.key, r.caption});
  return groups;
}

std::vector<std::string> ConditionKeywords(const std::vector<uint8_t>& rec) {
  const uint8_t family = At(rec, 530), ccp = At(rec, 543);
  // The number at 543 switches keywords on in steps: 1 gives CCP1, 2 adds CCP2, 4 adds ECCP. TRIS
  // is the inverted row, present when its byte is zero.
  const std::pair<const char*, bool> rows[] = {
      {"PIC16", family == 1},       {"PIC18", family == 3},       {"INTS", family != 0},
      {"PINTS", At(rec, 537) != 0}, {"A/DNORM", At(rec, 594) != 0}, {"CCP1", ccp != 0},
      {"CCP2", ccp > 1},            {"TRIS", At(rec, 546) == 0},   {"POR", At(rec, 538) != 0},
      {"SCI", At(rec, 534) != 0},   {"SCI2", At(rec, 1017) != 0},  {"SCI-9", At(rec, 828) != 0},
      {"USB", At(rec, 1020) != 0},  {"CAN", At(rec, 922) != 0},    {"SPI", At(rec, 540) != 0},
      {"I2C", At(rec, 545) != 0},   {"I2C-MS", At(rec, 827) != 0}, {"TIM1", At(rec, 541) != 0},
      {"TIM2", At(rec, 935) != 0},  {"TIM3", At(rec, 921) != 0},   {"TIM4", At(rec, 1016) != 0},
      {"ECCP", ccp > 3},            {"PSP", At(rec, 542) != 0},    {"VREF", At(rec, 1019) != 0},
      {"LCD", At(rec, 547) != 0},   {"PRGMEM", At(rec, 595) != 0}, {"COMP", At(rec, 539) != 0},
  };
  std::vector<std::string> keywords;
  for (const auto& [keyword, present] : rows)
    if (present) keywords.push_back(keyword);
  keywords.push_back(PartName(rec));
  return keywords;
}

std::vector<std::string> PortLines(const std::vector<uint8_t>& rec) {
  struct Port {
    char letter;
    int offset;
    unsigned pic18_port;  // PORTx of a PIC18 part
  };
  // A PIC18 part has no port I: port J's registers follow port H's.
  static const Port kPorts[] = {{'A', 603, 0xF80}, {'B', 604, 0xF81}, {'C', 605, 0xF82}, {'D', 606, 0xF83},
                                {'E', 607, 0xF84}, {'F', 608, 0xF85}, {'G', 609, 0xF86}, {'H', 923, 0xF87},
                                {'J', 924, 0xF88}, {'K', 933, 0xF7D}};
  const uint8_t family = At(rec, 530);
  std::vector<std::string> lines;
  for (const Port& p : kPorts) {
    const uint8_t mask = At(rec, static_cast<size_t>(p.offset));
    // A zero mask means the part lacks the port. A family other than 1 or 3 yields no lines at
    // all.
    if (mask == 0) continue;
    const std::string l(1, p.letter), m = DbgHex(mask, 2);
    if (family == 1) {
      // 'A' is 65, so port A lands at 05 and its TRIS register at 85; 'E' gives 09 and 89.
      const unsigned port = static_cast<unsigned>(p.letter - 60);
      lines.push_back(":PORT" + l + "," + DbgHex(port, 2) + "," + m);
      lines.push_back(":TRIS" + l + "," + DbgHex(port + 0x80, 2) + "," + m);
    } else if (family == 3) {
      lines.push_back(":PORT" + l + "," + DbgHex(p.pic18_port, 2) + "," + m);
      // For port A this makes F80 + 12 = F92 for TRIS and F80 + 9 = F89 for LAT, in hex. Port K
      // does not follow the pattern: its TRIS address is fixed and it gets no LAT line.
      lines.push_back(":TRIS" + l + "," + DbgHex(p.letter == 'K' ? 0xF7F : p.pic18_port + 0x12, 2) + "," + m);
      if (p.letter != 'K') lines.push_back(":LAT" + l + "," + DbgHex(p.pic18_port + 9, 2) + "," + m);
    }
  }
  return lines;
}

bool ReadRegisterSection(const std::string& file, const std::string& key, std::vector<std::string>& lines,
                         std::string* why) {
  const std::optional<std::string> text = ReadNamedFile(file, bounds::kSuiteData, why);
  if (!text) return false;
  bool inside = false;
  for (size_t start = 0, end = 0; start < text->size(); start = end + 1) {
    end = text->find('\n', start);
    // A last line without a line end is still taken.
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!inside) {
      // The whole line must equal the key. Since the loop stops at the section's end, a second
      // section with the same key is not read.
      inside = line == key;
      continue;
    }
    if (line.empty() || line[0] == '#') break;
    lines.push_back(line);
  }
  return true;
}

void ProcessRegisterDescription(const RegisterReader& read, const std::vector<std::string>& conditions,
                                std::vector<std::string>& lines, std::vector<std::string>& output,
                                std::vector<std::string>* ignored) {
  // A fresh processor for each call keeps registers and groups of one description out of the next
  // report.
  TFileProcessor processor(read, conditions);
  processor.Process(lines, output, ignored);
}

void ProcessRegisterDescription(const uint8_t* ram, size_t ram_size, const std::vector<std::string>& conditions,
                                std::vector<std::string>& lines, std::vector<std::string>& output) {
  // The reader only borrows ram, which must stay valid until the call returns; the reads are
  // finished by then.
  ProcessRegisterDescription(
      [ram, ram_size](unsigned address) -> std::optional<uint8_t> {
        if (address >= ram_size) return std::nullopt;
        return ram[address];
      },
      conditions, lines, output);
}

}  // namespace jx::ide
