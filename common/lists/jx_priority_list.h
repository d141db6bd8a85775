// Sorted lists of untyped item pointers, kept in the order of a virtual comparison.
//
// TPriorityList is the base: a descendant overrides Compare, and Find's binary search also says
// where a missing key would go. TPriorityStringList is the one ready-made descendant, a
// case-sensitive string table with an object pointer per string.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace jx {

// The index error of the lists: an index outside 0..Count-1.
class TListIndexError : public std::out_of_range {
 public:
  explicit TListIndexError(int index);
  int Index() const { return index_; }

 private:
  int index_;
};

class TPriorityList {
 public:
  TPriorityList() = default;
  TPriorityList(const TPriorityList&) = delete;
  TPriorityList& operator=(const TPriorityList&) = delete;
  virtual ~TPriorityList() = default;

  // Negative when KEY orders before ITEM, zero when they are equal for the list's purpose,
  // positive when KEY orders after ITEM. Find passes its key, Add and Sort pass items.
  virtual int Compare(const void* key, const void* item) const = 0;

  // SORTED false: appends ITEM. SORTED true: inserts it directly behind the equal item the
  // search meets, or behind the last smaller one (at 0 when every item is larger).
  int Add(void* item, bool sorted);

  // Binary search. True with the index of an item equal to KEY; false with the index of the
  // last item that orders before KEY (-1 when there is none).
  bool Find(const void* key, int& index) const;

  // Orders all items by Compare; equal items keep no particular order.
  void Sort();

  int Count() const { return static_cast<int>(items_.size()); }
  int Capacity() const { return static_cast<int>(items_.capacity()); }
  void* Get(int index) const;
  void Put(int index, void* item);
  void* operator[](int index) const { return Get(index); }
  // INDEX may equal Count (append).
  void Insert(int index, void* item);
  void Delete(int index);
  // Forgets every item (the list owns none).
  void Clear() { items_.clear(); }

 private:
  void CheckIndex(int index) const;

  std::vector<void*> items_;
};

struct TStringRec {
  std::string Str;
  void* Obj = nullptr;
};

// Case-sensitive sorted string table (ordinal character-code comparison); owns its records,
// not the objects they point to.
class TPriorityStringList : public TPriorityList {
 public:
  ~TPriorityStringList() override;

  int Compare(const void* key, const void* item) const override;

  int AddString(const std::string& s, bool sorted);
  bool FindString(const std::string& s, int& index) const;
  const std::string& GetString(int index) const;
  void* GetObject(int index) const;
  void SetObject(int index, void* obj);
  // Frees every record.
  void ClearStrings();
};

}  // namespace jx
