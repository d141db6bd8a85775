/*
 * Keeps untyped pointers in a vector and orders them through a virtual comparison, used by both
 * the binary search and the sort. A sorted add searches first and inserts one past the index
 * reported, so its result is right only while the items already stand in that order; unsorted
 * adds, Put and Insert can break it until Sort runs. The string table stores heap records in the
 * same vector and searches with a temporary record on the stack.
 */
#include "common/lists/jx_priority_list.h"

#include <algorithm>

namespace jx {

TListIndexError::TListIndexError(int index)
    : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")"),
      index_(index) {}

int TPriorityList::Add(void* item, bool sorted) {
  if (!sorted) {
    items_.push_back(item);
    return Count() - 1;
  }
  // One past the reported index is the slot for hits and misses alike: in 10, 20, 30, adding 25
  // gets 1 and inserts at 2, while adding 5 gets -1 and inserts at 0.
  int index = -1;
  Find(item, index);
  items_.insert(items_.begin() + (index + 1), item);
  return index + 1;
}

bool TPriorityList::Find(const void* key, int& index) const {
  int lo = 0;
  int hi = Count() - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int c = Compare(key, items_[static_cast<size_t>(mid)]);
    if (c == 0) {
      index = mid;
      return true;
    }
    if (c > 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  // On a miss lo has stopped at the first larger item, so the one before it is the last smaller;
  // an empty list gives -1.
  index = lo - 1;
  return false;
}

void TPriorityList::Sort() {
  // A merge sort never reads outside the range, even when a descendant's Compare is not a
  // consistent order (some descendants compare a point against a range).
  std::stable_sort(items_.begin(), items_.end(),
                   [this](const void* a, const void* b) { return Compare(a, b) < 0; });
}

void TPriorityList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) throw TListIndexError(index);
}

void* TPriorityList::Get(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)];
}

void TPriorityList::Put(int index, void* item) {
  CheckIndex(index);
  items_[static_cast<size_t>(index)] = item;
}

void TPriorityList::Insert(int index, void* item) {
  if (index < 0 || index > Count()) throw TListIndexError(index);
  items_.insert(items_.begin() + index, item);
}

void TPriorityList::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
}

TPriorityStringList::~TPriorityStringList() { ClearStrings(); }

int TPriorityStringList::Compare(const void* key, const void* item) const {
  const auto& a = static_cast<const TStringRec*>(key)->Str;
  const auto& b = static_cast<const TStringRec*>(item)->Str;
  const int c = a.compare(b);  // byte codes as unsigned; a common prefix orders the shorter first
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int TPriorityStringList::AddString(const std::string& s, bool sorted) {
  // The list holds the record only once Add returns; if growing the vector throws, it must be
  // freed here.
  auto* rec = new TStringRec{s, nullptr};
  try {
    return Add(rec, sorted);
  } catch (...) {
    delete rec;
    throw;
  }
}

bool TPriorityStringList::FindString(const std::string& s, int& index) const {
  const TStringRec probe{s, nullptr};
  return Find(&probe, index);
}

const std::string& TPriorityStringList::GetString(int index) const {
  return static_cast<const TStringRec*>(Get(index))->Str;
}

void* TPriorityStringList::GetObject(int index) const {
  return static_cast<const TStringRec*>(Get(index))->Obj;
}

void TPriorityStringList::SetObject(int index, void* obj) {
  static_cast<TStringRec*>(Get(index))->Obj = obj;
}

void TPriorityStringList::ClearStrings() {
  for (int i = 0; i < Count(); ++i) delete static_cast<TStringRec*>(Get(i));
  Clear();
}

}  // namespace jx
