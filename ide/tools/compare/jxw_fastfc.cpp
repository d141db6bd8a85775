/*
 * Finds the matching runs of two integer arrays and turns the gaps between them into deletes and
 * inserts. GetEditScript calls GetLcs, which runs Compute on the whole arrays; Compute asks
 * MiddleSnake where to split, then recurses to the left and right of that run. Forward and Reverse
 * are shared by the whole recursion and live only while GetLcs runs. Spend adds up the steps of
 * the whole recursion and ends it with an exception.
 */
#include "ide/tools/compare/jxw_fastfc.h"

#include <algorithm>
#include <cstdlib>

namespace jx::jxw {

CSubArray::CSubArray(const std::vector<int32_t>& AData, int32_t AStart, int32_t ALength)
    : Data(&AData), Offset(AStart - 1), Length(ALength >= 0 ? ALength : static_cast<int32_t>(AData.size()) - Offset) {}

CSubArray CSubArray::CreateSub(const CSubArray& AParent, int32_t AStart, int32_t ALength) {
  CSubArray sub = AParent;
  // Both starts are 1-based, hence the minus 1: with parent offset 4 and AStart 3 the offset is 6,
  // so element 1 here is element 3 of the parent.
  sub.Offset = AStart + AParent.Offset - 1;
  sub.Length = ALength;
  return sub;
}

CDiagonalArray::CDiagonalArray(int32_t N, int32_t M)
    : Offset(N + std::abs(N - M) + M), Values(static_cast<size_t>(2 * Offset + 1), 0) {}

CIntArrayDiff::CIntArrayDiff(const std::vector<int32_t>& AHashes1, const std::vector<int32_t>& AHashes2,
                             uint64_t max_steps)
    : A(AHashes1, 1, -1), B(AHashes2, 1, -1), max_steps_(max_steps) {}

void CIntArrayDiff::Spend(uint64_t steps) {
  steps_ += steps;
  if (steps_ > max_steps_) throw CompareTooLong();
}

const CLcs& CIntArrayDiff::GetLcs() {
  if (!Lcs) {
    auto lcs = std::make_unique<CLcs>();
    Lcs = std::move(lcs);
    Forward = std::make_unique<CDiagonalArray>(A.Length, B.Length);
    Reverse = std::make_unique<CDiagonalArray>(A.Length, B.Length);
    try {
      Compute(A, B);
    } catch (...) {
      // A partial Lcs must not stay behind, or the next call would return it as complete.
      Lcs.reset();
      Forward.reset();
      Reverse.reset();
      throw;
    }
    Forward.reset();
    Reverse.reset();
  }
  return *Lcs;
}

void CIntArrayDiff::AddPair(const CSubArray& a, int32_t i, const CSubArray& b, int32_t j) {
  // The pairing of near-equal views assumes one extra element; a pair of unequal elements
  // (which that assumption would make when it fails) is no common line.
  if (i < 1 || i > a.Length || j < 1 || j > b.Length || a[i] != b[j]) return;
  Lcs->Items.push_back({a.Offset + i, b.Offset + j, 1});
}

void CIntArrayDiff::Compute(const CSubArray& a, const CSubArray& b) {
  const int32_t n = a.Length, m = b.Length;
  if (n == 0 || m == 0) return;
  Snake s = MiddleSnake(a, b);
  // At most one element is extra, so the shorter view is paired in order and one place of the
  // longer is skipped at the mismatch: [5,7] against [5,6,7] pairs 5 with place 1 and 7 with place
  // 3.
  if (s.D < 2) {
    int32_t j = 1;
    if (n < m) {
      for (int32_t i = 1; i <= n; ++i) {
        if (j <= m && a[i] == b[j]) {
          AddPair(a, i, b, j);
          j += 1;
        } else {
          AddPair(a, i, b, j + 1);
          j += 2;
        }
      }
    } else {
      for (int32_t i = 1; i <= m; ++i) {
        if (j <= n && b[i] == a[j]) {
          AddPair(a, j, b, i);
          j += 1;
        } else {
          AddPair(a, j + 1, b, i);
          j += 2;
        }
      }
    }
    return;
  }
  const int32_t x0 = s.x0, x1 = s.x1, k = s.k;
  // Left part, run, right part: this order keeps Items ascending in both arrays, which
  // GetEditScript relies on. The nested calls overwrite Forward and Reverse.
  Compute(CSubArray::CreateSub(a, 1, x0), CSubArray::CreateSub(b, 1, x0 - k));
  if (x1 > x0) Lcs->Items.push_back({a.Offset + x0 + 1, b.Offset + x0 - k + 1, x1 - x0});
  Compute(CSubArray::CreateSub(a, x1 + 1, n - x1), CSubArray::CreateSub(b, x1 - k + 1, m - (x1 - k)));
}

CIntArrayDiff::Snake CIntArrayDiff::MiddleSnake(const CSubArray& a, const CSubArray& b) {
  CDiagonalArray& F = *Forward;
  CDiagonalArray& R = *Reverse;
  const int32_t n = a.Length, m = b.Length;
  const int32_t delta = n - m;
  const bool odd = (delta & 1) != 0;
  // Seeds for round 0: forward starts at x = 0, reverse at n + 1 - 1 = n. Later rounds read only
  // entries written in this round or the one before, so leftovers of earlier calls do not matter.
  F[1] = 0;
  R[delta + 1] = n + 1;
  const int32_t limit = (n + m + 1) / 2;
  Snake s;
  for (int32_t D = 0; D <= limit; ++D) {
    Spend(2 * static_cast<uint64_t>(D) + 2);
    for (int32_t k = -D; k <= D; k += 2) {
      int32_t x = (k == -D || (k != D && F[k - 1] < F[k + 1])) ? F[k + 1] : F[k - 1] + 1;
      int32_t y = x - k;
      const int32_t start = x;
      while (x < n && y < m && a[x + 1] == b[y + 1]) {
        ++x;
        ++y;
      }
      Spend(static_cast<uint64_t>(x - start));
      F[k] = x;
      // With an odd delta the paths meet after D forward and D - 1 reverse edits. The range test
      // admits only diagonals the reverse search wrote in its last round.
      if (odd && k >= delta - (D - 1) && k <= delta + (D - 1) && F[k] >= R[k]) {
        s.x1 = F[k];
        s.x0 = s.x1;
        while (s.x0 > 0 && s.x0 - k > 0 && a[s.x0] == b[s.x0 - k]) --s.x0;
        s.k = k;
        s.D = 2 * D - 1;
        return s;
      }
    }
    for (int32_t k = -D; k <= D; k += 2) {
      const int32_t kr = delta + k;
      int32_t x = (k == -D || (k != D && R[kr - 1] >= R[kr + 1])) ? R[kr + 1] - 1 : R[kr - 1];
      int32_t y = x - kr;
      const int32_t start = x;
      while (x > 0 && y > 0 && a[x] == b[y]) {
        --x;
        --y;
      }
      Spend(static_cast<uint64_t>(start - x));
      R[kr] = x;
      if (!odd && kr >= -D && kr <= D && F[kr] >= R[kr]) {
        s.x0 = R[kr];
        s.x1 = s.x0;
        while (s.x1 < n && s.x1 - kr < m && a[s.x1 + 1] == b[s.x1 + 1 - kr]) ++s.x1;
        s.k = kr;
        s.D = 2 * D;
        return s;
      }
    }
  }
  return s;
}

const CEditScript& CIntArrayDiff::GetEditScript() {
  if (!Script) {
    const CLcs& lcs = GetLcs();
    auto script = std::make_unique<CEditScript>();
    int32_t posA = 0, posB = 0;
    auto gap = [&](int32_t endA, int32_t endB, int32_t after) {
      for (int32_t i = posA + 1; i <= endA; ++i) script->Items.push_back({kEditDelete, i, 0});
      for (int32_t j = posB + 1; j <= endB; ++j) script->Items.push_back({kEditInsert, j, after});
    };
    for (const LcsEntry& e : lcs.Items) {
      gap(e.StartA - 1, e.StartB - 1, e.StartA - 1);
      posA = e.StartA + e.Length - 1;
      posB = e.StartB + e.Length - 1;
    }
    gap(A.Length, B.Length, A.Length);
    Script = std::move(script);
  }
  return *Script;
}

}  // namespace jx::jxw
