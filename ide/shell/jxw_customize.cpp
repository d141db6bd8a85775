/*
 * Holds the state behind a two-tab dialog and turns row numbers from the lists on screen into
 * model items and action indexes. Toolbar edits gather in pending_, one flag per model item for
 * toolbars and buttons alike, and leave only through Ok. Key edits go out at once through the
 * set_keys hook. Show has to run before the toolbar methods that read or tick pending_, because Ok
 * empties it. On the keyboard side the order is category, command, then key, and each choice
 * clears the ones below it.
 */
#include "ide/shell/jxw_customize.h"

#include <algorithm>

namespace jx::ide {

// The table, model and command settings are kept as references, so they must outlive this object.
// Each hook may be left empty, as it is tested before it is called.
CustomizeLogic::CustomizeLogic(const ActionTable& table, const ToolbarModel& model, const CommandSettings& commands,
                               Hooks hooks)
    : table_(table), model_(model), commands_(commands), hooks_(std::move(hooks)) {}

// --- Toolbars tab ------------------------------------------------------------------------------

void CustomizeLogic::Show() {
  pending_ = hooks_.current_shown ? hooks_.current_shown() : model_.AllShown();
  // pending_ is indexed by model item number, so a list of another length can't be used and
  // everything counts as shown instead.
  if (pending_.size() != model_.Items().size()) pending_ = model_.AllShown();
  SelectToolbar(0);
}

std::vector<std::string> CustomizeLogic::ToolbarNames() const {
  std::vector<std::string> out;
  for (const ToolbarDef& t : model_.Toolbars()) out.push_back(t.name);
  return out;
}

bool CustomizeLogic::ToolbarTicked(int toolbar) const {
  std::optional<int> item = model_.Find(model_.Toolbars().at(static_cast<size_t>(toolbar)).name);
  return item && pending_.at(static_cast<size_t>(*item));
}

void CustomizeLogic::TickToolbar(int toolbar, bool ticked) {
  if (std::optional<int> item = model_.Find(model_.Toolbars().at(static_cast<size_t>(toolbar)).name))
    pending_[static_cast<size_t>(*item)] = ticked;
}

void CustomizeLogic::SelectToolbar(int toolbar) {
  // A number out of range leaves the earlier choice in place.
  if (toolbar >= 0 && toolbar < static_cast<int>(model_.Toolbars().size())) toolbar_ = toolbar;
}

// Gives the model item of the first non-separator entry with this action, or -1 when the toolbar
// has no such entry or the model doesn't know its name.
int CustomizeLogic::ButtonItem(int toolbar, const std::string& action) const {
  const ToolbarDef& def = model_.Toolbars().at(static_cast<size_t>(toolbar));
  for (const ToolbarEntry& e : def.entries)
    if (!e.separator && e.action == action) return model_.Find(e.name).value_or(-1);
  return -1;
}

std::vector<CustomizeLogic::CommandRow> CustomizeLogic::ToolbarCommands() const {
  std::vector<CommandRow> rows;
  if (model_.Toolbars().empty()) return rows;
  for (const ToolbarEntry& e : model_.Toolbars().at(static_cast<size_t>(toolbar_)).entries) {
    if (e.separator) continue;
    const ActionInfo* a = table_.Find(e.action);
    // Separators and unknown actions give no row, so row numbers differ from entry numbers: with
    // entries A, separator, B, row 1 is B.
    if (!a) continue;
    const int item = ButtonItem(toolbar_, e.action);
    rows.push_back({a->plain_caption, a->name, item >= 0 && pending_.at(static_cast<size_t>(item))});
  }
  return rows;
}

void CustomizeLogic::TickCommand(int row, bool ticked) {
  // Rebuilding the same rows is what maps the row number back to its action; the skipping rules
  // must stay in one place.
  std::vector<CommandRow> rows = ToolbarCommands();
  if (row < 0 || row >= static_cast<int>(rows.size())) return;
  const int item = ButtonItem(toolbar_, rows[static_cast<size_t>(row)].action);
  if (item >= 0) pending_[static_cast<size_t>(item)] = ticked;
}

std::string CustomizeLogic::Description(int row) const {
  std::vector<CommandRow> rows = ToolbarCommands();
  if (row < 0 || row >= static_cast<int>(rows.size())) return {};
  const ActionInfo* a = table_.Find(rows[static_cast<size_t>(row)].action);
  return a ? a->row->hint : std::string();
}

void CustomizeLogic::Reset() {
  // Only the pending flags change here; nothing is applied until Ok.
  pending_ = model_.DefaultVisibility();
  SelectToolbar(0);
}

void CustomizeLogic::Ok() {
  if (hooks_.apply_shown) hooks_.apply_shown(pending_);
  pending_.clear();
}

// --- Keyboard tab ------------------------------------------------------------------------------

std::vector<std::string> CustomizeLogic::Categories() const { return table_.Menus(); }

void CustomizeLogic::SelectCategory(int category) {
  category_actions_.clear();
  category_ = category;
  // Row numbers belong to the old list, so both choices and both button states are dropped even
  // when the new category is out of range.
  command_ = key_row_ = -1;
  assign_enabled_ = remove_enabled_ = false;
  const std::vector<std::string>& menus = table_.Menus();
  if (category < 0 || category >= static_cast<int>(menus.size())) return;
  for (const ActionInfo& a : table_.Actions()) {
    if (a.menu != menus[static_cast<size_t>(category)] || (a.row->flags & kPopupOnly)) continue;
    // Numbered entries (the bookmarks) are left out, as recent-file entries are.
    if (!a.plain_caption.empty() && a.plain_caption[0] >= '0' && a.plain_caption[0] <= '9') continue;
    // The stored index is later used as a position in Actions() and in the key lists.
    category_actions_.push_back(a.index);
  }
}

std::vector<std::string> CustomizeLogic::Commands() const {
  std::vector<std::string> out;
  for (int i : category_actions_) out.push_back(table_.Actions()[static_cast<size_t>(i)].plain_caption);
  return out;
}

void CustomizeLogic::SelectCommand(int row) {
  command_ = row >= 0 && row < static_cast<int>(category_actions_.size()) ? row : -1;
  key_row_ = -1;
  assign_enabled_ = remove_enabled_ = false;
}

std::vector<std::string> CustomizeLogic::CurrentKeys() const {
  if (command_ < 0) return {};
  const std::vector<std::string>& keys = Keys(category_actions_[static_cast<size_t>(command_)]);
  // This placeholder fills row 0 of an empty list; SelectKey compares against the same text to
  // keep Remove disabled.
  if (keys.empty()) return {"(none)"};
  return keys;
}

void CustomizeLogic::SelectKey(int row) {
  const std::vector<std::string> keys = CurrentKeys();
  key_row_ = row >= 0 && row < static_cast<int>(keys.size()) ? row : -1;
  remove_enabled_ = key_row_ >= 0 && keys[static_cast<size_t>(key_row_)] != "(none)";
}

void CustomizeLogic::KeyEntered(const std::string& key) {
  entered_ = key;
  // Choosing a command clears this flag, so a key typed before the choice has to be entered again.
  assign_enabled_ = command_ >= 0 && !key.empty();
}

bool CustomizeLogic::Assign() {
  if (!assign_enabled_ || command_ < 0) return false;
  const int action = category_actions_[static_cast<size_t>(command_)];
  std::vector<std::string> keys = Keys(action);
  // Cleared before the checks, so after a refusal or a duplicate a new KeyEntered is needed before
  // another try.
  assign_enabled_ = false;
  if (std::find(keys.begin(), keys.end(), entered_) != keys.end()) return false;
  const int holder = KeyHolder(commands_, entered_, action);
  if (holder >= 0) {
    const ActionInfo& other = table_.Actions()[static_cast<size_t>(holder)];
    if (hooks_.refuse)
      hooks_.refuse("The key " + entered_ + " is already assigned to \"" + other.category + " " + other.plain_caption +
                    "\". Remove it there first.");
    return false;
  }
  // Appending keeps the primary key first: {F5} plus F9 gives {F5, F9}, while an empty list gives
  // {F9}.
  keys.push_back(entered_);
  if (hooks_.set_keys) hooks_.set_keys(action, keys);
  return true;
}

void CustomizeLogic::Remove() {
  if (!remove_enabled_ || command_ < 0 || key_row_ < 0) return;
  const int action = category_actions_[static_cast<size_t>(command_)];
  std::vector<std::string> keys = Keys(action);
  // Removing row 0 of {F5, F9} makes F9 the primary key. The work is done on a copy, and set_keys
  // receives the whole new list.
  if (key_row_ < static_cast<int>(keys.size())) keys.erase(keys.begin() + key_row_);
  if (hooks_.set_keys) hooks_.set_keys(action, keys);
  key_row_ = -1;
  remove_enabled_ = false;
}

}  // namespace jx::ide
