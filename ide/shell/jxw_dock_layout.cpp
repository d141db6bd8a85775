/*
 * Decides where a dropped window docks, computes the captions, sizes and colours of its
 * surroundings, and keeps the layout in an INI file. Nothing here holds state between calls:
 * records go in and out by value or through the IniFile. The save and load functions share their
 * key names, so a key renamed in one must be renamed in the other or its value falls back to a
 * default. Numbers are loaded through ReadNumber, with ReadInt and ReadFlag supplying the default
 * for text it rejects. A panel's arrangement is opaque bytes, stored as hexadecimal text.
 */
#include "ide/shell/jxw_dock_layout.h"

#include <algorithm>

namespace jx::ide {

namespace {

// The right and bottom edges are excluded, so areas that share an edge never both claim a point on
// it.
bool In(int x, int y, int left, int top, int right, int bottom) { return x >= left && x < right && y >= top && y < bottom; }

// A whole decimal number; nothing for any other text.
std::optional<long> ReadNumber(const IniFile& ini, std::string_view section, std::string_view key) {
  if (!ini.ValueExists(section, key)) return std::nullopt;
  std::string text = ini.ReadString(section, key, "");
  if (text.empty()) return std::nullopt;
  size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  // A lone sign is no number, and the limit of 12 characters counts the sign.
  if (i == text.size() || text.size() > 12) return std::nullopt;
  long value = 0;
  for (size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return std::nullopt;
    value = value * 10 + (text[j] - '0');
  }
  return text[0] == '-' ? -value : value;
}

int ReadInt(const IniFile& ini, std::string_view section, std::string_view key, int fallback) {
  std::optional<long> v = ReadNumber(ini, section, key);
  // A size or place no screen has is no place.
  if (!v || *v < -1000000 || *v > 1000000) return fallback;
  return static_cast<int>(*v);
}

bool ReadFlag(const IniFile& ini, std::string_view section, std::string_view key, bool fallback) {
  std::optional<long> v = ReadNumber(ini, section, key);
  // Any number but zero is true; text such as "yes" is not a number and gives the fallback.
  return v ? *v != 0 : fallback;
}

}  // namespace

DockDrop DockSideAt(int width, int height, int x, int y) {
  // The remainder of the division goes to the right and bottom strips: a width of 503 gives w5 =
  // 100 and w45 = 400, so the right strip is 103 wide. Below a width of 5 both are 0 and the right
  // strip takes the whole area.
  const int w5 = width / 5, h5 = height / 5;
  const int w45 = w5 * 4, h45 = h5 * 4;
  // The left and right strips run the full height and so own the corners: in 500 x 300, a drop at
  // (50, 10) docks left, not top. The outline covers half the area although the strip is a fifth.
  if (In(x, y, 0, 0, w5, height)) return {DockSide::kLeft, {0, 0, width / 2, height}};
  if (In(x, y, w5, 0, w45, h5)) return {DockSide::kTop, {0, 0, width, height / 2}};
  if (In(x, y, w45, 0, width, height)) return {DockSide::kRight, {width / 2, 0, width, height}};
  if (In(x, y, w5, h45, w45, height)) return {DockSide::kBottom, {0, height / 2, width, height}};
  if (In(x, y, w5, h5, w45, h45)) return {DockSide::kCentre, {w5, h5, w45, h45}};
  // Reached for a point outside the client area, which gives kNone and an empty outline.
  return {};
}

std::optional<DockPanel> PanelOfTag(long tag) {
  switch (tag) {
    case 0: return DockPanel::kLeft;
    case 1: return DockPanel::kBottom;
    case 2: return DockPanel::kRight;
  }
  // Any other tag names no panel, including the -1 that a floating tab host carries.
  return std::nullopt;
}

const char* PanelName(DockPanel panel) {
  switch (panel) {
    case DockPanel::kLeft: return "Left";
    case DockPanel::kBottom: return "Bottom";
    case DockPanel::kRight: return "Right";
  }
  return "";
}

std::string JoinHostCaption(const std::vector<DockClientCaption>& clients, const void* except) {
  std::string text;
  for (const DockClientCaption& c : clients) {
    // A null EXCEPT excludes nothing; without that check, clients whose id is null would be left
    // out.
    if (!c.visible || (except && c.id == except)) continue;
    if (!text.empty()) text += ", ";
    text += c.caption;
  }
  return text;
}

int PanelOpenSize(DockPanel panel, int recorded, int client_width, int client_height) {
  // Zero stands for no recorded size. A 1024 wide client area then gives a left panel of 256.
  if (recorded != 0) return recorded;
  return panel == DockPanel::kBottom ? client_height / 4 : client_width / 4;
}

uint32_t CaptionStripColour(uint32_t start, uint32_t finish, int num, int den) {
  // Also keeps the division below from meeting a zero DEN.
  if (den <= 0) return start;
  uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    const long a = (start >> shift) & 0xFF, b = (finish >> shift) & 0xFF;
    // Rounded to nearest, halves away from zero.
    long delta2 = 2 * (b - a) * num;
    // Works in doubled units so that integer division can round. From 0 to 255 at 1/2, delta2 is
    // 510 and (510 + 2) / 4 gives 128; from 255 to 0 the same sum is negated, giving 127. Division
    // truncates towards zero, hence the separate negative branch.
    long step = delta2 >= 0 ? (delta2 + den) / (2L * den) : -((-delta2 + den) / (2L * den));
    // NUM outside 0 to DEN would carry a channel past its byte and into its neighbour.
    long c = std::clamp(a + step, 0L, 255L);
    out |= static_cast<uint32_t>(c) << shift;
  }
  return out;
}

bool SaveFormDockRecord(IniFile& ini, std::string_view section, const FormDockRecord& r, std::string* error) {
  // The one write whose failure makes the function return false; later failures still return true,
  // with ERROR handed to the failing call.
  if (!ini.WriteBool(section, "Docked", r.docked, error)) return false;
  // After "Docked", a failed write only ends the section's writing.
  auto write = [&](std::string_view key, long value) { return ini.WriteInteger(section, key, value, error); };
  if (!r.docked) {
    // Written as an integer, this is the "0" that the loader reads back as the host's text.
    if (!write("Dock Host", 0)) return true;
  } else {
    if (!ini.WriteString(section, "Dock Host", r.host, error)) return true;
    if (!write("Dock Host Tag", r.host_tag)) return true;
    const bool tab = r.host == "TPageControl";
    if (tab && !write("Dock Tab Host Tag", r.tab_host_tag)) return true;
    // A tab host and a conjoined host are windows with a place of their own, so their bounds are
    // stored; for another host the name and tag suffice.
    if (tab || r.host == "TConjoinDockHost") {
      if (!write("Dock Host Height", r.host_height) || !write("Dock Host Width", r.host_width) ||
          !write("Dock Host Top", r.host_top) || !write("Dock Host Left", r.host_left) ||
          !ini.WriteBool(section, "Dock Host Visible", r.host_visible, error))
        return true;
    }
  }
  if (!write("Height", r.height) || !write("Width", r.width) || !write("Top", r.top) || !write("Left", r.left) ||
      !ini.WriteBool(section, "Visible", r.visible, error))
    return true;
  if (r.orientation) write("Orientation", *r.orientation);
  return true;
}

std::optional<FormDockRecord> LoadFormDockRecord(const IniFile& ini, std::string_view section) {
  if (!ini.SectionExists(section)) return std::nullopt;
  FormDockRecord r;
  r.top = ReadInt(ini, section, "Top", 200);
  r.left = ReadInt(ini, section, "Left", 200);
  r.height = ReadInt(ini, section, "Height", 200);
  r.width = ReadInt(ini, section, "Width", 200);
  // The host name is taken as it stands, so a caller must expect an empty or unknown one. The
  // orientation stays unset.
  r.host = ini.ReadString(section, "Dock Host", "");
  r.host_tag = ReadInt(ini, section, "Dock Host Tag", 1);
  r.visible = ReadFlag(ini, section, "Visible", true);
  r.docked = ReadFlag(ini, section, "Docked", true);
  r.tab_host_tag = ReadInt(ini, section, "Dock Tab Host Tag", -1);
  r.host_top = ReadInt(ini, section, "Dock Host Top", 200);
  r.host_left = ReadInt(ini, section, "Dock Host Left", 200);
  r.host_height = ReadInt(ini, section, "Dock Host Height", 200);
  r.host_width = ReadInt(ini, section, "Dock Host Width", 200);
  r.host_visible = ReadFlag(ini, section, "Dock Host Visible", false);
  return r;
}

bool SavePanelRecord(IniFile& ini, std::string_view section, std::string_view name, const PanelRecord& record,
                     std::string* error) {
  const std::string n(name);
  bool ok = ini.WriteInteger(section, n + " Width", record.width, error);
  // The write stands before "&& ok" so that it still runs after an earlier one failed; the other
  // way round, short-circuiting would skip it.
  ok = ini.WriteInteger(section, n + " Height", record.height, error) && ok;
  ok = ini.WriteString(section, n + " Data", DockStreamToHex(record.data), error) && ok;
  return ok;
}

PanelRecord LoadPanelRecord(const IniFile& ini, std::string_view section, std::string_view name) {
  const std::string n(name);
  PanelRecord r;
  // Malformed data gives an empty arrangement, while the sizes below are still read.
  r.data = HexToDockStream(ini.ReadString(section, n + " Data", ""));
  r.width = ReadInt(ini, section, n + " Width", 200);
  r.height = ReadInt(ini, section, n + " Height", 200);
  return r;
}

std::string DockStreamToHex(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    // High half first: the byte 0x0A becomes "0A", so the text is twice as long as the data.
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::vector<uint8_t> HexToDockStream(std::string_view text) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<uint8_t> out;
  out.reserve(text.size() / 2);
  // Stopping at i + 1 leaves out an odd last digit: "0AF" gives the single byte 0x0A.
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    int hi = digit(text[i]), lo = digit(text[i + 1]);
    // One bad pair discards the bytes already decoded, so a caller never gets part of an
    // arrangement.
    if (hi < 0 || lo < 0) return {};
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return out;
}

}  // namespace jx::ide
