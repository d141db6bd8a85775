/*
 * Logic of the small windows that work on the unit directly: reading and changing its revision
 * byte, running the production tests, and writing one word with a read-back. Calls to the unit go
 * through the debugger API in the Advanced controller's context. Outcomes end up in the results
 * text, the status message, a message box or the controller's Fail. The free functions keep no
 * state: they split tab-separated replies, parse typed hexadecimal and lay out configuration
 * bytes.
 */
#include "vilmo/core/vl_small_forms.h"

#include <cstdio>
#include <cstring>

#include "common/paths/jx_paths.h"
#include "vilmo/core/vl_main_controller.h"

namespace jx::vilmo {

namespace {

// Empty fields are kept, because callers rely on positions: "A", two tabs and "B" give three
// fields, the middle one empty. Empty text gives one empty field, and a trailing tab adds one,
// which is why the loop also runs at start == size.
std::vector<std::string> TabFields(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t tab = text.find('\t', start);
    fields.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

std::string Hex4(int32_t value) {
  char text[16];
  // The mask keeps four digits for wider or negative values: -1 prints as FFFF.
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

}  // namespace

std::string UnitTypeName(uint8_t revision) {
  // The top three bits select the type and the low five hold the revision number, so 0x45 is
  // masked to 64 and named ICDV. 192 and 224 fall to the default.
  switch (revision & 0xE0) {
    case 0: return "ICDK";
    case 32: return "ICDK-20";
    case 64: return "ICDV";
    case 96: return "ICDV-40";
    case 128: return "ICDK-A";
    case 160: return "ICDK-40";
    default: return "Unknown ICD type";
  }
}

void ProductionTest::Get() {
  uint8_t revision = 0;
  std::string err;
  if (!advanced_.Context().Api().ReadRevision(revision, err)) {
    results = err;
    return;
  }
  revision_number = revision & 0x1F;
  results = "Revision number read";
  ShowType();
}

void ProductionTest::Set() {
  uint8_t revision = 0;
  std::string err;
  Debugger& api = advanced_.Context().Api();
  if (!api.ReadRevision(revision, err)) return;
  // Only the low five bits are replaced; the type bits just read are kept. Number 3 set on a unit
  // holding 0x65 writes 0x63.
  const uint8_t value = static_cast<uint8_t>((revision_number & 0x1F) | (revision & 0xE0));
  if (!api.WriteRevision(value, err)) {
    results = err;
    return;
  }
  results = "Revision number set";
  ShowType();
}

void ProductionTest::ShowType() {
  uint8_t revision = 0;
  std::string err;
  if (!advanced_.Context().Api().ReadRevision(revision, err)) {
    results = err;
    return;
  }
  type_name = UnitTypeName(revision);
}

void ProductionTest::Test() {
  VilmoContext& ctx = advanced_.Context();
  const std::string port = ToUpperAscii(advanced_.Main().Dialog().port_text);
  // This test must come before the plain "TAV" one, which would match the same name.
  if (port.find("TAV KORVO") != std::string::npos) {
    ctx.messages.Box("unit wrongly enumerated", "ICD");
    return;
  }
  if (port.find("TAV") != std::string::npos) {
    if (!ctx.Api().IcdvCheck()) {
      ctx.messages.Box("wrong unit ", "ICD");
      return;
    }
    if (port.find("TAV ICD-V") != std::string::npos) RunTests();
    return;
  }
  if (IsSerialPortName(port)) RunTests();
}

void ProductionTest::RunTests() {
  Debugger& api = advanced_.Context().Api();
  uint8_t revision = 0;
  std::string err;
  if (!api.ReadRevision(revision, err)) {
    results = err;
    return;
  }
  // Disabled only after the revision was read, so the early return above leaves the controls
  // usable.
  controls_enabled = false;
  results.clear();
  std::string firmware;
  uint8_t current = 0, vdd = 0, vpp = 0;
  for (int n = 1; n <= 8; ++n) {
    if (!api.TestProduction(static_cast<uint8_t>(n), revision & 0xE0, firmware, current, vdd, vpp, err)) {
      results = "(Test #" + std::to_string(n) + ") " + err;
      break;
    }
  }
  // Empty results mean that no test failed, which is why they are cleared before the loop. The
  // firmware text and measurements come from variables that all eight calls share.
  if (results.empty()) {
    results = "All tests passed\nFirmware Version: " + firmware + "\nCurrent: " + std::to_string(current) +
              "mA\nVdd: " + std::to_string(vdd) + "\nVpp: " + std::to_string(vpp);
  }
  controls_enabled = true;
}

std::optional<int32_t> ParseWordHex(const std::string& text, std::string* error) {
  std::string digits = ToUpperAscii(text);
  const size_t first = digits.find_first_not_of(" \t");
  const size_t last = digits.find_last_not_of(" \t");
  digits = first == std::string::npos ? std::string() : digits.substr(first, last - first + 1);
  // Six digits at most keep the value within 0xFFFFFF, so the sum below cannot overflow an
  // int32_t. Surrounding blanks are not counted: " 3f " gives 63.
  if (digits.empty() || digits.size() >= 7) {
    if (error) *error = "Invalid hex conversion";
    return std::nullopt;
  }
  int32_t value = 0;
  for (char c : digits) {
    const char* at = std::strchr("0123456789ABCDEF", c);
    // strchr also finds the terminating zero of its string, so a zero character in the text has to
    // be refused separately.
    if (c == '\0' || !at) {
      if (error) *error = "Invalid hex conversion " + text;
      return std::nullopt;
    }
    value = value * 16 + static_cast<int32_t>(at - "0123456789ABCDEF");
  }
  return value;
}

void WriteOneWord::Write() {
  VilmoContext& ctx = advanced_.Context();
  const std::optional<int32_t> address = ParseWordHex(address_text);
  const std::optional<int32_t> value = ParseWordHex(value_text);
  if (!address || !value) {
    ctx.messages.Box("Please enter valid hexidecimal values", "Format Error");
    return;
  }
  AdvancedOperation op(advanced_);
  write_enabled = false;
  // Mode 1 writes without looking first. In other modes the word is read, and anything but 0x3FFF
  // needs the user's consent.
  if (ctx.state.ProgramMode == 1) {
    WriteAndReadBack(*address, *value);
  } else {
    std::vector<uint8_t> bytes;
    std::string err;
    if (!ctx.Api().ReadRom(*address, 1, bytes, err)) {
      advanced_.Fail(err);
    } else {
      // The low byte comes first: FF and 3F make 0x3FFF. A reply shorter than two bytes gives -1,
      // which matches no word and so leads to the question.
      const int current = bytes.size() >= 2 ? bytes[0] | bytes[1] << 8 : -1;
      if (current == 0x3FFF ||
          ctx.messages.YesNo("The address is already programmed, write may not work with this programming mode,try "
                             "changing the mode to normal, if supported and try it again.Do you still want to continue "
                             "with the write?",
                             "ICD Warning"))
        WriteAndReadBack(*address, *value);
    }
  }
  write_enabled = true;
}

void WriteOneWord::WriteAndReadBack(int32_t address, int32_t value) {
  VilmoContext& ctx = advanced_.Context();
  std::string err;
  const std::vector<uint8_t> bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  if (!ctx.Api().WriteRom(address, bytes, err)) return advanced_.Fail(err);
  std::vector<uint8_t> back;
  if (!ctx.Api().ReadRom(address, 1, back, err)) return advanced_.Fail(err);
  const int32_t read = back.size() >= 2 ? back[0] | back[1] << 8 : -1;
  // Two bytes were sent, so only the low 16 bits are compared; a short reply, read as -1, can
  // never match.
  if (read == (value & 0xFFFF)) {
    ctx.state.SetStatusMessage(Hex4(value) + " was written to address " + Hex4(address));
  } else {
    advanced_.Fail(Hex4(read) + " was written to address " + Hex4(address));
  }
}

ConfigurationView LayOutConfiguration(const std::string& raw, const std::string& fuses) {
  ConfigurationView view;
  const std::vector<std::string> bytes = TabFields(raw);
  // Each pair is swapped to show the high byte first: the fields FF and 3F become "3FFF ". An odd
  // last byte is added alone below, unless it is the empty field that empty text yields.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) view.raw_line += bytes[i + 1] + bytes[i] + " ";
  if (bytes.size() % 2 == 1 && !bytes.back().empty()) view.raw_line += bytes.back() + " ";
  for (const std::string& name : TabFields(fuses))
    if (!name.empty()) view.fuse_lines += name + "\n";
  return view;
}

}  // namespace jx::vilmo
