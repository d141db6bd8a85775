/*
 * Checks the lists through small descendants whose items live in local variables, which must
 * outlive the list's use of them because it stores only their addresses. The cases cover search
 * results for missing keys, insertion positions, sorting, index errors, and the string table with
 * its attached objects.
 */
#include "common/lists/jx_priority_list.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace jx {
namespace {

// Items are ints compared by value.
class IntList : public TPriorityList {
 public:
  int Compare(const void* key, const void* item) const override {
    const int a = *static_cast<const int*>(key);
    const int b = *static_cast<const int*>(item);
    return a < b ? -1 : (a > b ? 1 : 0);
  }
  std::vector<int> Values() const {
    std::vector<int> out;
    for (int i = 0; i < Count(); ++i) out.push_back(*static_cast<int*>(Get(i)));
    return out;
  }
};

TEST(PriorityList, EmptyListFindsNothingAndSortedAddGoesToZero) {
  IntList list;
  int key = 7;
  // A start value Find cannot report for an empty list, so the check below proves that a miss also
  // writes the index.
  int index = 99;
  EXPECT_FALSE(list.Find(&key, index));
  EXPECT_EQ(index, -1);
  EXPECT_EQ(list.Add(&key, true), 0);
  EXPECT_EQ(list.Count(), 1);
}

TEST(PriorityList, FindGivesTheLastSmallerItemForMissingKeys) {
  int v10 = 10, v20 = 20, v30 = 30;
  IntList list;
  list.Add(&v10, true);
  list.Add(&v20, true);
  list.Add(&v30, true);
  // Keys below, on, between and above the items; 15 misses with index 0, the place of 10, and 35
  // misses with index 2, the place of 30.
  struct Case {
    int key;
    bool found;
    int index;
  } cases[] = {{5, false, -1}, {10, true, 0}, {15, false, 0}, {20, true, 1},
               {25, false, 1}, {30, true, 2}, {35, false, 2}};
  for (const auto& c : cases) {
    int index = 1234;
    EXPECT_EQ(list.Find(&c.key, index), c.found) << c.key;
    EXPECT_EQ(index, c.index) << c.key;
  }
  int v25 = 25;
  EXPECT_EQ(list.Add(&v25, true), 2);
  int v5 = 5;
  EXPECT_EQ(list.Add(&v5, true), 0);
  // The list now holds 5, 10, 20, 25, 30, so the largest key goes to index 5, the end.
  int v35 = 35;
  EXPECT_EQ(list.Add(&v35, true), 5);
  EXPECT_EQ(list.Values(), (std::vector<int>{5, 10, 20, 25, 30, 35}));
}

TEST(PriorityList, SortedAddKeepsOrderAndEqualKeysLandBehindTheMatch) {
  // The fixed seed repeats the same data on each run, and 300 values drawn from 0 to 49 must
  // contain duplicates.
  std::mt19937 rng(12345);
  std::vector<int> storage(300);
  for (auto& v : storage) v = static_cast<int>(rng() % 50);
  IntList list;
  for (auto& v : storage) {
    const int at = list.Add(&v, true);
    // The new item sits behind an item that is not larger and before one that is not smaller.
    if (at > 0) {
      EXPECT_LE(*static_cast<int*>(list.Get(at - 1)), v);
    }
    if (at + 1 < list.Count()) {
      EXPECT_GE(*static_cast<int*>(list.Get(at + 1)), v);
    }
    // Compares addresses, not values, because an equal neighbour would hide a wrong returned
    // position.
    ASSERT_EQ(list.Get(at), &v);
  }
  auto values = list.Values();
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

TEST(PriorityList, UnsortedAddAppendsAndSortRestoresOrder) {
  int v[] = {30, 10, 20, 10, 5};
  IntList list;
  for (auto& x : v) {
    const int count = list.Count();
    EXPECT_EQ(list.Add(&x, false), count);
  }
  EXPECT_EQ(list.Values(), (std::vector<int>{30, 10, 20, 10, 5}));
  list.Sort();
  EXPECT_EQ(list.Values(), (std::vector<int>{5, 10, 10, 20, 30}));
  // 20 occurs once, so its index is certain; a search for 10 could rightly stop at 1 or 2.
  int key = 20, index = -5;
  EXPECT_TRUE(list.Find(&key, index));
  EXPECT_EQ(index, 3);
}

// A comparison that is not an order (a point against ranges) must not make Sort misbehave.
class RangeList : public TPriorityList {
 public:
  struct Range {
    int start, size;
  };
  // Zero when the key's start lies in the item's half-open range, which is not symmetric: {5, 1}
  // against {0, 10} gives 0, but {0, 10} against {5, 1} gives -5.
  int Compare(const void* key, const void* item) const override {
    auto* k = static_cast<const Range*>(key);
    auto* i = static_cast<const Range*>(item);
    if (k->start >= i->start && k->start < i->start + i->size) return 0;
    return k->start - i->start;
  }
};

TEST(PriorityList, SortSurvivesAnInconsistentComparison) {
  std::vector<RangeList::Range> ranges;
  for (int i = 0; i < 200; ++i) ranges.push_back({(i * 37) % 101, 1 + (i * 13) % 60});
  RangeList list;
  for (auto& r : ranges) list.Add(&r, false);
  list.Sort();
  // Only the count is checked, since this comparison defines no single right order.
  EXPECT_EQ(list.Count(), 200);
}

TEST(PriorityList, IndexErrorsNameTheIndex) {
  int v = 1;
  IntList list;
  list.Add(&v, false);
  // With one item, -1 and 1 are the nearest invalid indexes on either side.
  for (int bad : {-1, 1}) {
    try {
      list.Get(bad);
      ADD_FAILURE() << bad;
    } catch (const TListIndexError& e) {
      EXPECT_EQ(e.Index(), bad);
      EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(bad) + ")");
    }
  }
  EXPECT_THROW(list.Delete(1), TListIndexError);
  // Insert accepts an index equal to the count, so with one item 2 is the first it rejects, and
  // the insert at 1 below appends.
  EXPECT_THROW(list.Insert(2, &v), TListIndexError);
  list.Insert(1, &v);
  EXPECT_EQ(list.Count(), 2);
}

TEST(PriorityStringList, CaseSensitiveOrdinalOrderWithObjects) {
  TPriorityStringList list;
  for (const char* s : {"abc", "ABC", "AB", "b", "\xe9t\xe9", "A"}) list.AddString(s, true);
  std::vector<std::string> got;
  for (int i = 0; i < list.Count(); ++i) got.push_back(list.GetString(i));
  // Ordinal: upper case before lower case, a prefix before its extensions, bytes >= 0x80 last.
  EXPECT_EQ(got, (std::vector<std::string>{"A", "AB", "ABC", "abc", "b", "\xe9t\xe9"}));

  int index = -1;
  ASSERT_TRUE(list.FindString("abc", index));
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(list.FindString("Abc", index));
  EXPECT_EQ(index, 2);  // behind "ABC"

  int payload = 42;
  // The index is still 2 from the failed search, so this reads the "ABC" record, whose object is
  // null until one is set.
  EXPECT_EQ(list.GetObject(index), nullptr);
  list.SetObject(3, &payload);
  EXPECT_EQ(list.GetObject(3), &payload);
  EXPECT_THROW(list.GetObject(list.Count()), TListIndexError);
  EXPECT_THROW(list.GetObject(-1), TListIndexError);
  EXPECT_THROW(list.SetObject(list.Count(), nullptr), TListIndexError);
}

}  // namespace
}  // namespace jx
