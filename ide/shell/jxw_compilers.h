// The compilers the IDE knows and the list of those installed, as the compiler-select toolbar
// shows them.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace jx::ide {

struct CompilerRow {
  const char* short_name;   // the compiler library's base name
  const char* description;
};
// The six compilers in list order.
std::span<const CompilerRow> CompilerTable();

class CompilerList {
 public:
  // Lists the table's compilers for which INSTALLED says yes; selects entry 0 when exactly one
  // is listed, else entry 1 (none when there is no such entry).
  void Fill(const std::function<bool(const std::string& short_name)>& installed);

  int Count() const { return static_cast<int>(rows_.size()); }
  int Selected() const { return selected_; }
  // The stored index: selected when below the number of entries, else entry 0.
  void SelectStored(int index);
  // Selects the entry whose short name equals NAME; false (nothing changes) when none does.
  bool SelectByName(const std::string& name);
  void Select(int index);

  // The selected entry's short name; empty when nothing is selected.
  std::string SelectedName() const;
  const std::string& Name(int index) const { return rows_.at(static_cast<size_t>(index)).short_name; }
  std::vector<std::string> Descriptions() const;
  // The help file that goes with the selected compiler: "sqt" for the Scenix entry, else "tavc".
  std::string HelpName() const;

 private:
  struct Row {
    std::string short_name, description;
  };
  std::vector<Row> rows_;
  int selected_ = -1;
};

}  // namespace jx::ide
