// The difference engine of the file compare: the longest common subsequence of two integer
// arrays (one integer per line) by the linear-space O(ND) algorithm (middle snake, divide and
// conquer), and the edit script of deletes and inserts that turns the first array into the
// second. Time grows with (N + M) times the number of differing lines, memory with N + M; the
// recursion works on views of the two arrays and never copies them.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace jx::jxw {

// Raised when a comparison would take more steps than its budget allows (two large files that
// have little in common), so the caller can say so instead of appearing to hang.
class CompareTooLong : public std::runtime_error {
 public:
  CompareTooLong() : std::runtime_error("The files differ in too many lines to compare") {}
};

// A window on an integer array; element i (1-based) is Data[Offset + i - 1].
class CSubArray {
 public:
  // The window from AStart (1-based) of ALength elements; a negative ALength reaches the end.
  CSubArray(const std::vector<int32_t>& AData, int32_t AStart, int32_t ALength);
  // A window inside APARENT, from AStart (1-based within it) of ALength elements.
  static CSubArray CreateSub(const CSubArray& AParent, int32_t AStart, int32_t ALength);

  int32_t operator[](int32_t i) const { return (*Data)[static_cast<size_t>(Offset + i - 1)]; }

  const std::vector<int32_t>* Data;
  int32_t Offset;
  int32_t Length;
};

// Integers indexed by diagonal k from -Offset to +Offset.
class CDiagonalArray {
 public:
  CDiagonalArray(int32_t N, int32_t M);
  int32_t& operator[](int32_t k) { return Values[static_cast<size_t>(Offset + k)]; }

  int32_t Offset;
  std::vector<int32_t> Values;
};

// One common run: StartA and StartB 1-based in the whole sequences.
struct LcsEntry {
  int32_t StartA = 0;
  int32_t StartB = 0;
  int32_t Length = 0;
  bool operator==(const LcsEntry&) const = default;
};

class CLcs {
 public:
  std::vector<LcsEntry> Items;
};

enum EditKind : uint8_t { kEditInsert = 0, kEditDelete = 1 };

// Kind insert: Index is the line of file 2 to insert, After the line of file 1 it follows.
// Kind delete: Index is the line of file 1 to delete.
struct EditEntry {
  EditKind Kind = kEditInsert;
  int32_t Index = 0;
  int32_t After = 0;
  bool operator==(const EditEntry&) const = default;
};

class CEditScript {
 public:
  std::vector<EditEntry> Items;
};

class CIntArrayDiff {
 public:
  // MAX_STEPS bounds the work of the LCS (diagonals visited plus matching steps); beyond it
  // GetLcs raises CompareTooLong. The arrays must outlive the object.
  CIntArrayDiff(const std::vector<int32_t>& AHashes1, const std::vector<int32_t>& AHashes2,
                uint64_t max_steps = kDefaultMaxSteps);

  // Each is computed once, on first request; the script needs the LCS.
  const CLcs& GetLcs();
  const CEditScript& GetEditScript();

  // About a second of work on a current machine.
  static constexpr uint64_t kDefaultMaxSteps = 600'000'000;

 private:
  struct Snake {
    int32_t D = -1;
    int32_t k = 0;   // diagonal x - y of the snake
    int32_t x0 = -1;  // start and end in A (positions in the view)
    int32_t x1 = -1;
  };
  void Compute(const CSubArray& a, const CSubArray& b);
  Snake MiddleSnake(const CSubArray& a, const CSubArray& b);
  void AddPair(const CSubArray& a, int32_t i, const CSubArray& b, int32_t j);
  void Spend(uint64_t steps);

  CSubArray A, B;
  std::unique_ptr<CLcs> Lcs;
  std::unique_ptr<CEditScript> Script;
  std::unique_ptr<CDiagonalArray> Forward, Reverse;
  uint64_t steps_ = 0;
  uint64_t max_steps_;
};

}  // namespace jx::jxw
