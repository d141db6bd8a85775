/*
 * Looks up which register addresses a part lacks and tests an address against them. RegisterGapsOf
 * picks a constant table by part name, and InRegisterGap searches the span it returns, so a caller
 * can fetch the span once and test many addresses. An unlisted part yields an empty span, for
 * which each test is false. The binary search relies on every table being in ascending order
 * without overlaps.
 */
#include "debuglib/targets/register_gaps.h"

#include <algorithm>
#include <array>

namespace jx::dbg {
namespace {

// Holds views, not copies. They refer to constexpr arrays at namespace scope, so spans handed to
// callers stay valid for the whole run.
struct PartGaps {
  std::string_view Part;
  std::span<const TRegisterGap> Gaps;
};

// The 28-pin part lacks ports D and E (and their TRIS registers) besides the 40-pin part's holes.
constexpr TRegisterGap kPic16F876A[] = {{0x008, 0x009}, {0x088, 0x089}, {0x08F, 0x090}, {0x095, 0x097},
                                        {0x09A, 0x09B}, {0x105, 0x105}, {0x107, 0x109}, {0x185, 0x185},
                                        {0x187, 0x189}, {0x18E, 0x18F}};
// Both bounds are inclusive, so a single address repeats itself, as in 0x105. A new range must go
// in at its sorted place, or the binary search can miss it.
constexpr TRegisterGap kPic16F877A[] = {{0x08F, 0x090}, {0x095, 0x097}, {0x09A, 0x09B}, {0x105, 0x105},
                                        {0x107, 0x109}, {0x185, 0x185}, {0x187, 0x189}, {0x18E, 0x18F}};
constexpr TRegisterGap kPic16F887[] = {{0x18E, 0x18F}};
constexpr TRegisterGap kPic16F917[] = {{0x09A, 0x09B}, {0x11F, 0x11F}, {0x185, 0x185}, {0x187, 0x189},
                                       {0x18E, 0x18F}};
constexpr TRegisterGap kPic18F452[] = {{0xF85, 0xF88}, {0xF8E, 0xF91}, {0xF97, 0xF9C}, {0xFA3, 0xFA5},
                                       {0xFAA, 0xFAA}, {0xFB0, 0xFB0}, {0xFB4, 0xFB9}, {0xFC0, 0xFC0},
                                       {0xFD4, 0xFD4}};
constexpr TRegisterGap kPic18F4520[] = {{0xF85, 0xF88}, {0xF8E, 0xF91}, {0xF97, 0xF9A}, {0xF9C, 0xF9C},
                                        {0xFA3, 0xFA5}, {0xFAA, 0xFAA}, {0xFB9, 0xFB9}, {0xFD4, 0xFD4}};
constexpr TRegisterGap kPic18F2550[] = {{0xF60, 0xF65}, {0xF83, 0xF83}, {0xF85, 0xF88}, {0xF8C, 0xF91},
                                        {0xF95, 0xF9A}, {0xF9C, 0xF9C}, {0xFA3, 0xFA5}, {0xFAA, 0xFAA},
                                        {0xFB9, 0xFB9}, {0xFD4, 0xFD4}};
constexpr TRegisterGap kPic18F4550[] = {{0xF60, 0xF61}, {0xF85, 0xF88}, {0xF8E, 0xF91}, {0xF97, 0xF9A},
                                        {0xF9C, 0xF9C}, {0xFA3, 0xFA5}, {0xFAA, 0xFAA}, {0xFB9, 0xFB9},
                                        {0xFD4, 0xFD4}};
// The same holes as kPic18F4520 except 0xFAA, which is not a gap here.
constexpr TRegisterGap kPic18F4620[] = {{0xF85, 0xF88}, {0xF8E, 0xF91}, {0xF97, 0xF9A}, {0xF9C, 0xF9C},
                                        {0xFA3, 0xFA5}, {0xFB9, 0xFB9}, {0xFD4, 0xFD4}};
constexpr TRegisterGap kPic18F8722[] = {{0xF60, 0xF61}, {0xF7A, 0xF7B}, {0xFD4, 0xFD4}};

// The lookup is linear, so the order of parts is free. A new table has no effect until it is
// listed here.
constexpr std::array kParts{
    PartGaps{"PIC16F876A", kPic16F876A}, PartGaps{"PIC16F877A", kPic16F877A}, PartGaps{"PIC16F887", kPic16F887},
    PartGaps{"PIC16F917", kPic16F917},   PartGaps{"PIC18F2550", kPic18F2550}, PartGaps{"PIC18F452", kPic18F452},
    PartGaps{"PIC18F4520", kPic18F4520}, PartGaps{"PIC18F4550", kPic18F4550}, PartGaps{"PIC18F4620", kPic18F4620},
    PartGaps{"PIC18F8722", kPic18F8722},
};

}  // namespace

std::span<const TRegisterGap> RegisterGapsOf(std::string_view part) {
  // The name must match exactly, including case and the PIC prefix: "16F877A" finds nothing.
  for (const PartGaps& entry : kParts)
    if (entry.Part == part) return entry.Gaps;
  return {};
}

bool InRegisterGap(std::span<const TRegisterGap> gaps, int address) {
  // The gaps are sorted: the first whose end is not below ADDRESS is the only one that can hold it.
  const auto it = std::lower_bound(gaps.begin(), gaps.end(), address,
                                   [](const TRegisterGap& gap, int a) { return gap.Last < a; });
  // For the PIC16F877A, 0x096 skips the range ending at 0x090 and lands on 0x095 to 0x097, which
  // holds it. 0x098 lands on 0x09A to 0x09B, whose start is above it, so the answer is false. An
  // address above the last range gives end(), which must be tested before it is dereferenced.
  return it != gaps.end() && it->First <= address;
}

}  // namespace jx::dbg
