/*
 * Keeps the installed subset of a fixed table, in table order, together with one selected index.
 * Fill rebuilds the list and the selection, so a stored index or name is applied after it.
 */
#include "ide/shell/jxw_compilers.h"

namespace jx::ide {

namespace {
constexpr CompilerRow kRows[] = {
    {"JXB", "Microchip 12 bit"}, {"JXM", "Microchip 14 bit"}, {"JXH", "Microchip PIC18"},
    {"UVQ", "Maxim UC"},         {"SQT", "Scenix SX"},        {"JXDSP", "Microchip dsPIC"},
};
}  // namespace

std::span<const CompilerRow> CompilerTable() { return kRows; }

void CompilerList::Fill(const std::function<bool(const std::string&)>& installed) {
  rows_.clear();
  for (const CompilerRow& r : kRows)
    if (installed(r.short_name)) rows_.push_back({r.short_name, r.description});
  // Three cases: with none installed, Select(1) leaves nothing selected; with one, entry 0; with
  // JXB and JXH, entry 1, JXH.
  Select(rows_.size() == 1 ? 0 : 1);
}

void CompilerList::Select(int index) { selected_ = index >= 0 && index < Count() ? index : -1; }

// An empty list still ends with -1, because Select rejects 0 too.
void CompilerList::SelectStored(int index) { Select(index >= 0 && index < Count() ? index : 0); }

bool CompilerList::SelectByName(const std::string& name) {
  for (int i = 0; i < Count(); ++i) {
    if (rows_[static_cast<size_t>(i)].short_name == name) {
      selected_ = i;
      return true;
    }
  }
  return false;
}

std::string CompilerList::SelectedName() const {
  return selected_ >= 0 ? rows_[static_cast<size_t>(selected_)].short_name : std::string();
}

std::vector<std::string> CompilerList::Descriptions() const {
  std::vector<std::string> out;
  for (const Row& r : rows_) out.push_back(r.description);
  return out;
}

std::string CompilerList::HelpName() const {
  // Leaving out the first letter makes the match independent of its case.
  if (selected_ >= 0 && rows_[static_cast<size_t>(selected_)].description.find("cenix") != std::string::npos)
    return "sqt";
  return "tavc";
}

}  // namespace jx::ide
