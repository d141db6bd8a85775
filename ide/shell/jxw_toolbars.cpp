/*
 * Turns the action table into toolbars, keeps which toolbars and buttons are shown, and stores
 * that, the toolbars' places and the commands' keys in the settings file. ToolbarModel::Build
 * makes the toolbars and then one sorted registry of their names, with a vector of flags parallel
 * to it. Build resets those flags, so LoadVisibility has to come after it. ButtonsShown puts the
 * flags in entry order, the form EntriesShown needs to decide on the separators. Places and
 * shortcuts are handled by free functions without state of their own; a damaged stored entry gives
 * the default or no value.
 */
#include "ide/shell/jxw_toolbars.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace jx::ide {

namespace {

constexpr const char* kToolbarSection = "Toolbar";
constexpr const char* kShortcutsSection = "Shortcuts";
// Written as a subtraction because the literal 2147483648 does not fit a 32-bit long, and the
// minus sign is applied only after the literal has its type.
constexpr long kKeep = -2147483647L - 1;  // a place value that keeps where building put the toolbar

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool LessNoCase(const std::string& a, const std::string& b) { return Lower(a) < Lower(b); }

// The toolbars and buttons shown when the settings file says nothing of them; every other
// name is hidden.
constexpr std::pair<const char*, bool> kDefaults[] = {
    {"Compile", true},
    {"Compile Compile", true},
    {"Compiler-Select", true},
    {"Debug", true},
    {"Debug Enable Debugger", true},
    {"Edit", true},
    {"Edit Copy", true},
    {"Edit Cut", true},
    {"Edit Find", true},
    {"Edit Indent selection", true},
    {"Edit Next", true},
    {"Edit Paste", true},
    {"Edit Replace", true},
    {"Edit Undo", true},
    {"General", true},
    {"General Close", true},
    {"General Close All", true},
    {"General New", true},
    {"General Open", true},
    {"General Print", true},
    {"General Save", true},
    {"General Save All", true},
    {"Help", true},
    {"Help Index", true},
    {"Project", true},
    {"Project Close Project", true},
    {"Project Open", true},
    {"Project Open All Files", true},
    {"View", true},
    {"View C/ASM List", true},
    {"View Data Sheet", true},
    {"View Symbol Map", true},
    {"Debug Halt Program", false},
    {"Debug Reset", false},
    {"Debug Run", false},
    {"Debug Run to cursor", false},
    {"Debug Single Step", false},
    {"Debug Snapshot", false},
    {"Debug Step Over", false},
    {"Edit Copy from file", false},
    {"Edit Match Brace", false},
    {"Edit Match Brace Extended", false},
    {"Edit Next Window", false},
    {"Edit Paste to file", false},
    {"Edit Previous Window", false},
    {"Edit Select All", false},
    {"General eXit", false},
    {"General Printer Setup", false},
    {"General Save As", false},
    {"Help Contents", false},
    {"Project Find text in project", false},
    {"Project Include Dirs...", false},
    {"Project Print All files", false},
    {"View Binary File", false},
    {"View Call Tree", false},
    {"View COD Debug File", false},
    {"View COFF Debug File", false},
    {"View Statistics", false},
    {"View Valid Fuses", false},
    {"View Valid Interrupts", false},
};
// A name missing from the table is simply hidden, as the "Tools" toolbar is, so a row lost by
// accident would go unnoticed without this count. Change it together with the table.
static_assert(std::size(kDefaults) == 60);

// A decimal number and nothing else.
std::optional<long> ParseDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    i = 1;
  }
  // A sign with no digit after it is not a number.
  if (i == text.size()) return std::nullopt;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // Testing after each digit keeps the value far inside long long however long the text is:
    // "99999999999" is turned down at its tenth digit.
    if (value > 4294967296LL) return std::nullopt;
  }
  return static_cast<long>(negative ? -value : value);
}

std::optional<long> ReadNumber(const IniFile& ini, std::string_view section, const std::string& key) {
  // A missing key and a text that is no number both give nothing. A caller that must tell them
  // apart asks ValueExists itself, as ReadToolbarPlace does for "docked".
  if (!ini.ValueExists(section, key)) return std::nullopt;
  return ParseDecimal(ini.ReadString(section, key, ""));
}

}  // namespace

std::string StoredToolbarName(std::string_view name) {
  // Cuts the seven letters of "General", so "General Open" is kept as "File Open" and "General"
  // alone as "File".
  if (name.starts_with("General")) return "File" + std::string(name.substr(7));
  return std::string(name);
}

bool DefaultShown(std::string_view name) {
  // The table uses the "General" names, so a stored name is turned back first: "File Open" is
  // looked up as "general open" and found shown.
  std::string key = name.starts_with("File") ? "General" + std::string(name.substr(4)) : std::string(name);
  key = Lower(key);
  for (const auto& [n, shown] : kDefaults)
    if (Lower(n) == key) return shown;
  return false;
}

std::string ToolbarMenu(std::string_view toolbar) {
  if (toolbar == "General") return "File";
  if (toolbar == "Compiler-Select") return {};
  return std::string(toolbar);
}

void TidySeparators(std::vector<ToolbarEntry>& e) {
  while (!e.empty() && e.front().separator) e.erase(e.begin());
  // The index stays put after an erase, so a run of three separators shrinks to one. Comparing i +
  // 1 with the size also covers an empty list, where size() - 1 would wrap around.
  for (size_t i = 0; i + 1 < e.size();) {
    if (e[i].separator && e[i + 1].separator) e.erase(e.begin() + static_cast<long>(i));
    else ++i;
  }
  while (!e.empty() && e.back().separator) e.pop_back();
}

std::vector<bool> EntriesShown(const std::vector<ToolbarEntry>& entries, const std::vector<bool>& button_shown) {
  std::vector<bool> out(entries.size(), false);
  bool before = false;  // a visible button since the start or the last separator
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].separator) {
      // A button beyond the end of the visibility list counts as hidden.
      out[i] = i < button_shown.size() && button_shown[i];
      before = before || out[i];
      continue;
    }
    // The search runs past later separators. In A | B | C with B hidden, the first separator is
    // shown because C follows, and the second is not because no visible button stands between the
    // two; the result is A | C.
    bool after = false;
    for (size_t j = i + 1; j < entries.size() && !after; ++j)
      after = !entries[j].separator && j < button_shown.size() && button_shown[j];
    out[i] = before && after;
    // A separator that is itself hidden also starts a new group.
    before = false;
  }
  return out;
}

// Rebuilding replaces the registry, so item indexes obtained earlier, and any visibility set or
// loaded before, no longer hold.
void ToolbarModel::Build(const ActionTable& table, const std::function<bool(const ActionInfo&)>& has_image) {
  toolbars_.clear();
  items_.clear();
  for (const char* name : kToolbarNames) {
    ToolbarDef bar;
    bar.name = name;
    std::string menu = ToolbarMenu(name);
    if (!menu.empty()) {
      // The menu's own rows (not those of its sub-menus), in order.
      bool in_menu = false;
      int depth = 0;
      for (const ActionRow& row : ActionRows()) {
        if (row.kind == RowKind::kMenu) {
          // Each menu row closes the menu before it, and the depth starts again from zero.
          in_menu = StripAmpersand(row.caption) == menu;
          depth = 0;
          continue;
        }
        if (!in_menu) continue;
        // The depth counts the open sub-menus, so their rows, at whatever nesting, are passed over
        // until the matching end row.
        if (row.kind == RowKind::kSubmenu) ++depth;
        else if (row.kind == RowKind::kEnd) --depth;
        else if (depth == 0 && row.kind == RowKind::kSeparator) bar.entries.push_back({true, "", ""});
        else if (depth == 0 && row.kind == RowKind::kAction) {
          const ActionInfo* a = table.Find(row.name);
          // The button's name starts with the toolbar's name and not the menu's: "General Open",
          // as the default table spells it. Commands without an image are left out, which can
          // leave separators side by side for the tidying below.
          if (a && has_image(*a)) bar.entries.push_back({false, a->name, bar.name + " " + a->plain_caption});
        }
      }
    }
    // Tidying has to come before the registry is filled, because the items keep entry indexes and
    // an erase would shift them.
    TidySeparators(bar.entries);
    toolbars_.push_back(std::move(bar));
  }
  for (size_t t = 0; t < toolbars_.size(); ++t) {
    items_.push_back({toolbars_[t].name, static_cast<int>(t), -1});
    for (size_t e = 0; e < toolbars_[t].entries.size(); ++e)
      if (!toolbars_[t].entries[e].separator)
        items_.push_back({toolbars_[t].entries[e].name, static_cast<int>(t), static_cast<int>(e)});
  }
  // Find does a binary search and needs exactly this order, made with the same lower-casing.
  std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) { return LessNoCase(a.name, b.name); });
  // The flags follow the sorted order, so they can be filled only after the sort.
  shown_ = DefaultVisibility();
}

int ToolbarModel::ToolbarIndex(std::string_view name) const {
  // The name must match in letter case here, unlike in Find.
  for (size_t i = 0; i < toolbars_.size(); ++i)
    if (toolbars_[i].name == name) return static_cast<int>(i);
  return -1;
}

std::optional<int> ToolbarModel::Find(std::string_view name) const {
  std::string key = Lower(name);
  auto it = std::lower_bound(items_.begin(), items_.end(), key,
                             [](const Item& item, const std::string& k) { return Lower(item.name) < k; });
  // lower_bound gives the first name not below the key, which may be a different one, so equality
  // is tested as well. Of items with equal names the first is returned.
  if (it == items_.end() || Lower(it->name) != key) return std::nullopt;
  return static_cast<int>(it - items_.begin());
}

bool ToolbarModel::Shown(std::string_view name) const {
  std::optional<int> i = Find(name);
  // An unknown name counts as hidden; setting one changes nothing.
  return i && Shown(*i);
}

void ToolbarModel::SetShown(std::string_view name, bool shown) {
  if (std::optional<int> i = Find(name)) SetShown(*i, shown);
}

void ToolbarModel::SetAllShown(const std::vector<bool>& shown) {
  // A list of another length cannot belong to this registry and is ignored, which keeps the flags
  // parallel to the items.
  if (shown.size() == shown_.size()) shown_ = shown;
}

std::vector<bool> ToolbarModel::DefaultVisibility() const {
  std::vector<bool> out;
  for (const Item& item : items_) out.push_back(DefaultShown(item.name));
  return out;
}

std::vector<bool> ToolbarModel::ButtonsShown(int toolbar) const {
  // An index outside the toolbars makes at() throw std::out_of_range.
  const ToolbarDef& bar = toolbars_.at(static_cast<size_t>(toolbar));
  std::vector<bool> out(bar.entries.size(), false);
  for (size_t e = 0; e < bar.entries.size(); ++e)
    if (!bar.entries[e].separator) out[e] = Shown(bar.entries[e].name);
  return out;
}

void ToolbarModel::LoadVisibility(const IniFile& ini) {
  for (size_t i = 0; i < items_.size(); ++i) {
    std::optional<long> value = ReadNumber(ini, kToolbarSection, StoredToolbarName(items_[i].name));
    // Any number other than 0 means shown. An item without a usable key goes back to its default,
    // even if it was changed since Build.
    shown_[i] = value ? *value != 0 : DefaultShown(items_[i].name);
  }
}

bool ToolbarModel::SaveVisibility(IniFile& ini, std::string* error) const {
  // The write stands to the left of && below, so every item is still written after one has failed;
  // the result is true only when all of them succeeded.
  bool ok = true;
  for (size_t i = 0; i < items_.size(); ++i)
    ok = ini.WriteBool(kToolbarSection, StoredToolbarName(items_[i].name), shown_[i], error) && ok;
  return ok;
}

std::optional<ToolbarPlace> ReadToolbarPlace(const IniFile& ini, std::string_view toolbar) {
  const std::string n = StoredToolbarName(toolbar);
  std::optional<long> left = ReadNumber(ini, kToolbarPositionSection, n + " left");
  // The left edge alone carries the "keep" mark, so it is read first and settles the matter before
  // the other values count.
  if (!left || *left == kKeep) return std::nullopt;
  std::optional<long> top = ReadNumber(ini, kToolbarPositionSection, n + " top");
  std::optional<long> height = ReadNumber(ini, kToolbarPositionSection, n + " height");
  std::optional<long> width = ReadNumber(ini, kToolbarPositionSection, n + " width");
  std::optional<long> docked = ReadNumber(ini, kToolbarPositionSection, n + " docked");
  // A place no screen holds (or one written in another form) is not a place.
  constexpr long kFar = 100000;
  // Besides turning down odd places, the limits make sure the casts to int below lose nothing.
  // Height and width must be at least 1.
  auto sane = [](const std::optional<long>& v, long lo, long hi) { return v && *v >= lo && *v <= hi; };
  if (!sane(left, -kFar, kFar) || !sane(top, -kFar, kFar) || !sane(height, 1, kFar) || !sane(width, 1, kFar))
    return std::nullopt;
  // A "docked" value that is present but unreadable spoils the whole place. A missing one does
  // not: it is taken as 0 below, which means floating, although a fresh ToolbarPlace is docked.
  if (ini.ValueExists(kToolbarPositionSection, n + " docked") && !docked) return std::nullopt;
  ToolbarPlace place;
  place.docked = docked.value_or(0) != 0;
  place.left = static_cast<int>(*left);
  place.top = static_cast<int>(*top);
  place.height = static_cast<int>(*height);
  place.width = static_cast<int>(*width);
  return place;
}

bool WriteToolbarPlace(IniFile& ini, std::string_view toolbar, const ToolbarPlace& place, std::string* error) {
  const std::string n = StoredToolbarName(toolbar);
  // As in SaveVisibility, all the values are written even when an earlier write fails.
  bool ok = ini.WriteBool(kToolbarPositionSection, n + " docked", place.docked, error);
  ok = ini.WriteInteger(kToolbarPositionSection, n + " left", place.left, error) && ok;
  ok = ini.WriteInteger(kToolbarPositionSection, n + " top", place.top, error) && ok;
  ok = ini.WriteInteger(kToolbarPositionSection, n + " height", place.height, error) && ok;
  ok = ini.WriteInteger(kToolbarPositionSection, n + " width", place.width, error) && ok;
  return ok;
}

std::vector<std::vector<int>> ToolbarRows(const std::vector<std::pair<int, ToolbarPlace>>& places) {
  std::vector<std::pair<int, ToolbarPlace>> sorted = places;
  // Going through the toolbars from the top down lets each one be compared with the newest row
  // only.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return a.second.top != b.second.top ? a.second.top < b.second.top : a.second.left < b.second.left;
  });
  std::vector<std::vector<int>> rows;
  for (size_t i = 0; i < sorted.size(); ++i) {
    // A toolbar starts a new row when its top is below the middle of the row's first toolbar.
    if (rows.empty()) {
      rows.push_back({sorted[i].first});
      continue;
    }
    // The front index is the toolbar that opened the row, the topmost one. This holds only while
    // the rows are still in the order of insertion, so the sort by left waits until all rows are
    // formed.
    const ToolbarPlace& first = std::find_if(sorted.begin(), sorted.end(), [&](const auto& p) {
                                  return p.first == rows.back().front();
                                })->second;
    // With a first toolbar at top 0 and height 26, a top of 12 stays in the row and 13 opens a new
    // one. The minimum of 1 keeps toolbars with equal tops together when the height is 0 or 1.
    if (sorted[i].second.top >= first.top + std::max(1, first.height / 2)) rows.push_back({sorted[i].first});
    else rows.back().push_back(sorted[i].first);
  }
  for (std::vector<int>& row : rows) {
    // Within a row the order so far is by top first: a toolbar at top 0, left 200 stands before
    // one at top 5, left 0, and this sort puts the second in front. The indexes come from the same
    // list, so both searches find their toolbar.
    std::stable_sort(row.begin(), row.end(), [&](int a, int b) {
      auto pa = std::find_if(places.begin(), places.end(), [a](const auto& p) { return p.first == a; });
      auto pb = std::find_if(places.begin(), places.end(), [b](const auto& p) { return p.first == b; });
      return pa->second.left < pb->second.left;
    });
  }
  return rows;
}

std::vector<ToolbarPlace> DefaultToolbarLayout(const std::vector<std::string>& names,
                                               const std::vector<std::pair<int, int>>& sizes, int area_width) {
  // There must be a size for each name, given as width and then height.
  std::vector<ToolbarPlace> out(names.size());
  int x = 0, y = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    ToolbarPlace& p = out[i];
    p.width = sizes[i].first;
    p.height = sizes[i].second;
    if (names[i] == "Edit") {
      // The new row lies below the previous toolbar's top by the height of "Edit" itself, not by
      // that of the row above.
      p.top = p.height + y;
      p.left = 0;
    } else {
      // In an area 800 wide the limit is 725: a toolbar 200 wide stays on the row at x = 524 and
      // moves to the next at x = 525.
      if (x + p.width >= area_width - 75) {
        x = 0;
        y += p.height;
      }
      p.left = x;
      p.top = y;
    }
    // The next toolbar is tried directly to the right of this one, so toolbars can also follow
    // "Edit" on its row.
    x = p.left + p.width;
    y = p.top;
  }
  return out;
}

// --- keyboard shortcuts --------------------------------------------------------------------

std::string CommandSettingsKey(const ActionInfo& action) { return action.category + " " + action.plain_caption; }

std::string JoinShortcutText(const std::vector<std::string>& keys) {
  std::string out;
  // The doubled backslash makes the separator two ordinary characters and not a tab.
  for (size_t i = 0; i < keys.size(); ++i) out += (i ? "\\t" : "") + keys[i];
  return out;
}

std::vector<std::string> SplitShortcutText(std::string_view text) {
  std::vector<std::string> out;
  while (true) {
    size_t at = text.find("\\t");
    // Without a further separator, at is npos and substr takes the whole rest. An empty text
    // therefore gives one empty part, not an empty list, which is why LoadCommandSettings tests
    // for empty text first.
    out.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text = text.substr(at + 2);
  }
  return out;
}

// Keys are compared as exact text, so the key must be in the form the parser returns.
int KeyHolder(const CommandSettings& settings, const std::string& key, int except) {
  for (size_t i = 0; i < settings.keys.size(); ++i) {
    if (static_cast<int>(i) == except) continue;
    for (const std::string& k : settings.keys[i])
      if (k == key) return static_cast<int>(i);
  }
  return -1;
}

namespace {

// Gives each command its keys in action-list order, leaving out keys an earlier one took.
void AssignKeys(CommandSettings& out, const std::vector<std::vector<std::string>>& wanted,
                const std::vector<bool>& first_pass) {
  std::map<std::string, int> taken;
  out.keys.assign(wanted.size(), {});
  // The marked commands choose first and the others get what is left. If command 0 has F5 by
  // default and command 3 has F5 stored, the first pass gives F5 to command 3 and the second finds
  // it taken for command 0.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < wanted.size(); ++i) {
      if (first_pass[i] != (pass == 0)) continue;
      for (const std::string& k : wanted[i]) {
        // This also drops a key listed twice for the same command.
        if (taken.count(k)) continue;
        taken[k] = static_cast<int>(i);
        out.keys[i].push_back(k);
      }
    }
  }
}

std::vector<std::string> ParsedDefaults(const ActionInfo& a, const KeyParser& parse) {
  std::vector<std::string> keys;
  // A default text that names no key is dropped alone and the command's other keys remain, whereas
  // one bad part of a stored entry discards that whole entry.
  for (const std::string& k : a.keys)
    if (std::optional<std::string> p = parse(k)) keys.push_back(*p);
  return keys;
}

}  // namespace

CommandSettings DefaultCommandSettings(const ActionTable& table, const KeyParser& parse) {
  CommandSettings out;
  std::vector<std::vector<std::string>> wanted;
  for (const ActionInfo& a : table.Actions()) {
    wanted.push_back(ParsedDefaults(a, parse));
    out.on_toolbar.push_back((a.tag & kTagOnToolbar) != 0);
  }
  // With every command marked, the first pass does all the work and list order alone decides who
  // keeps a key.
  AssignKeys(out, wanted, std::vector<bool>(wanted.size(), true));
  return out;
}

CommandSettings LoadCommandSettings(const IniFile& ini, const ActionTable& table, const KeyParser& parse) {
  CommandSettings out;
  std::vector<std::vector<std::string>> wanted;
  std::vector<bool> stored;
  for (const ActionInfo& a : table.Actions()) {
    // Commands found only in a popup have no stored entry: their settings are neither read here
    // nor written by SaveCommandSettings.
    const bool in_menu = !(a.row->flags & kPopupOnly);
    const std::string key = CommandSettingsKey(a);
    // Three cases are told apart: no value means use the defaults, an empty list means the user
    // wants no key, and a filled list holds the stored keys.
    std::optional<std::vector<std::string>> keys;
    if (in_menu && ini.ValueExists(kShortcutsSection, key)) {
      std::string text = ini.ReadString(kShortcutsSection, key, "");
      keys.emplace();
      if (!text.empty()) {
        for (const std::string& part : SplitShortcutText(text)) {
          std::optional<std::string> parsed = parse(part);
          if (!parsed) {
            // One unreadable part discards the whole entry, including the parts already parsed,
            // and the command gets its default keys.
            keys.reset();
            break;
          }
          keys->push_back(*parsed);
        }
      }
    }
    // An entry stored as empty counts as stored too, so the default keys do not come back.
    stored.push_back(keys.has_value());
    wanted.push_back(keys ? *keys : ParsedDefaults(a, parse));
    bool bit = (a.tag & kTagOnToolbar) != 0;
    if (in_menu) {
      // This is the section that also holds the visibility of toolbars and buttons. Where category
      // and caption spell a button's stored name, both settings are one key, and the later save
      // decides its value.
      if (std::optional<long> v = ReadNumber(ini, kToolbarSection, key)) bit = *v != 0;
    }
    out.on_toolbar.push_back(bit);
  }
  AssignKeys(out, wanted, stored);
  return out;
}

bool SaveCommandSettings(IniFile& ini, const ActionTable& table, const CommandSettings& settings, std::string* error) {
  bool ok = true;
  for (const ActionInfo& a : table.Actions()) {
    if (a.row->flags & kPopupOnly) continue;
    // Loading fills the lists in the order of Actions(), while saving picks by index, so an
    // action's index has to be its position in that list, and the settings need an element for
    // every action.
    const size_t i = static_cast<size_t>(a.index);
    const std::string key = CommandSettingsKey(a);
    // A command without keys is written as an empty text, which loading reads as "no key"; leaving
    // the entry out would bring the defaults back.
    ok = ini.WriteString(kShortcutsSection, key, JoinShortcutText(settings.keys[i]), error) && ok;
    ok = ini.WriteBool(kToolbarSection, key, settings.on_toolbar[i], error) && ok;
  }
  return ok;
}

}  // namespace jx::ide
