// How the debugger may read each RAM address of a halted target: through the executive at the
// same or another address, not at all (blackout, reads as 0), or as the low byte of the last
// program counter; and the grouping of scattered RAM bytes into few bounded read commands.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace jx::dbg {

struct TAliasEntry {
  int Address = 0;
  int Target = 0;
  int Count = 0;
  bool Holds(int address) const { return address >= Address && address < Address + Count; }
};

struct TDependancyEntry {
  int Source = 0;
  int Address = 0;
  int Count = 0;
};

class TAliasList {
 public:
  void AddRead(int address, int target, int count) { Reads.push_back({address, target, count}); }
  void AddDependency(int address, int source, int count) { Dependencies.push_back({source, address, count}); }
  void AddBlackout(int address, int count) { Blackouts.push_back({address, address, count}); }
  void AddUsePCL(int address, int count) { UsePCL.push_back({address, address, count}); }

  // The first read entry holding ADDRESS gives READ_ADDRESS; false when none does.
  bool FindReadAddress(int address, int& read_address) const;
  // From entry START_INDEX on, the first read entry whose target range holds READ_ADDRESS:
  // ADDRESS gets the address that reads there and the result is the index after that entry;
  // -1 when there is none or START_INDEX is negative or past the end.
  int FindNext(int read_address, int& address, int start_index) const;
  bool IsBlackout(int address) const;
  bool IsUsePCL(int address) const;
  // Turns every dependency into entries of the read, blackout and "use PCL" lists copied from
  // its source addresses, then drops the dependencies.
  void ResolveDependencies();
  void Clear();

  std::vector<TAliasEntry> Reads;
  std::vector<TDependancyEntry> Dependencies;
  std::vector<TAliasEntry> Blackouts;
  std::vector<TAliasEntry> UsePCL;
};

struct TMemoryGroup {
  int Start = 0;
  int Count = 0;
};

class TOptimizeAliases {
 public:
  void AddGroup(int start, int count) { Groups.push_back({start, count}); }
  int GroupCount() const { return static_cast<int>(Groups.size()); }
  const TMemoryGroup& Group(int i) const { return Groups.at(static_cast<size_t>(i)); }

  // Merges the groups into runs that bridge gaps of at most MAX_GAP unrequested addresses,
  // then cuts the runs into groups of at most MAX_SIZE addresses. A run never bridges an
  // address for which NO_BRIDGE (when given) is true: unrequested registers that must not be
  // read stay unread.
  void Optimize(int max_gap, int max_size, const std::function<bool(int)>& no_bridge = {});

  std::vector<TMemoryGroup> Groups;
  int MinAddress = 0;
  int MaxAddress = 0;
};

}  // namespace jx::dbg
