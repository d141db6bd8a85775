/*
 * Answers how a RAM address is to be read, and packs scattered addresses into few bounded groups.
 * The alias list keeps separate read, blackout and PCL tables, each searched linearly so that the
 * first entry holding an address wins. Dependencies take no part in the lookups until
 * ResolveDependencies has turned them into table entries, so it must run after the last one is
 * added. The optimizer is independent of the tables: it marks requested addresses in a map,
 * collects runs from it and rebuilds its group list from those runs.
 */
#include "debuglib/targets/ram_aliases.h"

#include <algorithm>

namespace jx::dbg {
namespace {

bool AnyHolds(const std::vector<TAliasEntry>& list, int address) {
  return std::any_of(list.begin(), list.end(), [address](const TAliasEntry& e) { return e.Holds(address); });
}

// One dependency over one list: each source address found in an entry of the list gets an
// entry of its own at the dependent address; an entry that still covers the rest of the
// dependency from that address on covers it in one piece and ends the walk.
void ResolveInto(std::vector<TAliasEntry>& list, const TDependancyEntry& dep) {
  for (int i = 0; i < dep.Count; ++i) {
    const int source = dep.Source + i;
    // The search covers entries appended earlier in this walk too. The iterator is invalid after
    // push_back, so what is needed from it is computed first.
    const auto it = std::find_if(list.begin(), list.end(), [source](const TAliasEntry& e) { return e.Holds(source); });
    if (it == list.end()) continue;
    TAliasEntry entry;
    entry.Address = dep.Address + i;
    entry.Target = it->Target + (source - it->Address);
    // Compares what the entry still holds from the source on with what the dependency still needs.
    // With entry 0x20 to 0x7F and a dependency of 16 addresses from 0x20 to 0xA0, 96 >= 16 holds,
    // and one entry of 16 at 0xA0 targeting 0x20 is added.
    const bool covers_rest = it->Address + it->Count - source >= dep.Count - i;
    entry.Count = covers_rest ? dep.Count - i : 1;
    list.push_back(entry);
    if (covers_rest) return;
  }
}

}  // namespace

bool TAliasList::FindReadAddress(int address, int& read_address) const {
  for (const TAliasEntry& e : Reads) {
    if (e.Holds(address)) {
      read_address = address + e.Target - e.Address;
      return true;
    }
  }
  return false;
}

int TAliasList::FindNext(int read_address, int& address, int start_index) const {
  if (start_index < 0) return -1;
  for (size_t i = static_cast<size_t>(start_index); i < Reads.size(); ++i) {
    const TAliasEntry& e = Reads[i];
    // Matches on the target side, the reverse of FindReadAddress. The result is the next start
    // index, so a caller can begin at 0 and feed it back until -1 to visit each alias of one read
    // address.
    if (read_address >= e.Target && read_address < e.Target + e.Count) {
      address = read_address + e.Address - e.Target;
      return static_cast<int>(i + 1);
    }
  }
  return -1;
}

bool TAliasList::IsBlackout(int address) const { return AnyHolds(Blackouts, address); }

bool TAliasList::IsUsePCL(int address) const { return AnyHolds(UsePCL, address); }

void TAliasList::ResolveDependencies() {
  // Order matters: a dependency can draw on entries made by those before it, but not on ones made
  // by those after it.
  for (const TDependancyEntry& dep : Dependencies) {
    ResolveInto(Reads, dep);
    ResolveInto(Blackouts, dep);
    ResolveInto(UsePCL, dep);
  }
  Dependencies.clear();
}

void TAliasList::Clear() {
  Reads.clear();
  Dependencies.clear();
  Blackouts.clear();
  UsePCL.clear();
}

void TOptimizeAliases::Optimize(int max_gap, int max_size, const std::function<bool(int)>& no_bridge) {
  // With no groups, MinAddress and MaxAddress keep their earlier values.
  if (Groups.empty()) return;
  if (max_size < 1) max_size = 1;
  MinAddress = Groups.front().Start;
  MaxAddress = Groups.front().Start + Groups.front().Count - 1;
  for (const TMemoryGroup& g : Groups) {
    if (g.Count <= 0) continue;
    MinAddress = std::min(MinAddress, g.Start);
    MaxAddress = std::max(MaxAddress, g.Start + g.Count - 1);
  }
  // One cell per address of the range the groups span.
  std::vector<bool> map(static_cast<size_t>(MaxAddress - MinAddress + 1), false);
  for (const TMemoryGroup& g : Groups) {
    for (int x = 0; x < g.Count; ++x) map[static_cast<size_t>(g.Start + x - MinAddress)] = true;
  }

  std::vector<TMemoryGroup> runs;
  bool in_run = false;
  int run_start = 0, length = 0, gap = 0;
  for (int cell = 0; cell < static_cast<int>(map.size()); ++cell) {
    if (map[static_cast<size_t>(cell)]) {
      if (!in_run) {
        in_run = true;
        run_start = cell;
        length = 1;
      } else {
        ++length;
      }
      gap = 0;
      continue;
    }
    if (!in_run) continue;
    // Asked just for unrequested cells inside a run. A requested address stays in its group even
    // if the callback would refuse it.
    if (no_bridge && no_bridge(MinAddress + cell)) {
      // The length already counts the gap cells bridged so far; taking them off ends the run at
      // its last requested address.
      runs.push_back({MinAddress + run_start, length - gap});
      in_run = false;
      continue;
    }
    ++gap;
    if (gap <= max_gap) {
      ++length;
    } else {
      // Here the gap is max_gap + 1, of which max_gap cells were counted. With max_gap 2 and
      // requests 0x20, 0x21 and 0x25, the length is 4 at 0x24, so the run is 0x20 with 2 addresses
      // and 0x25 starts another.
      runs.push_back({MinAddress + run_start, length - max_gap});
      in_run = false;
    }
  }
  if (in_run) runs.push_back({MinAddress + run_start, length});

  // Cut into groups of at most MAX_SIZE; runs that continue one another join.
  Groups.clear();
  int running = 0;
  for (const TMemoryGroup& run : runs) {
    for (int i = 0; i < run.Count; ++i) {
      const int address = run.Start + i;
      // A group closes when the address does not follow the last one or the group is full: a run
      // of 20 with max_size 8 gives 8, 8 and 4. The empty test comes first because Back() needs a
      // group and running means nothing yet.
      if (Groups.empty() || address != running || Groups.back().Count >= max_size) {
        Groups.push_back({address, 0});
      }
      ++Groups.back().Count;
      running = address + 1;
    }
  }
}

}  // namespace jx::dbg
