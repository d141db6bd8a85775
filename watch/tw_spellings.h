// The identifier spellings of a loaded program (the names its symbols refer to), its #define
// macros and the target options the debug file gives: whether names are case-sensitive, the
// pointer width and what the keywords short, int and long stand for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "watch/tw_sink.h"

namespace jx::watch {

// Type tokens of the expression reader (also what short, int and long stand for).
namespace tok {
inline constexpr int kInt8 = 9;
inline constexpr int kInt16 = 10;
inline constexpr int kInt1 = 11;
inline constexpr int kInt32 = 15;
}  // namespace tok

struct TargetOptions {
  bool case_sensitive = true;
  unsigned pointer_bits = 8;
  int short_token = tok::kInt1;
  int int_token = tok::kInt8;
  int long_token = tok::kInt16;

  unsigned PointerSize() const { return (pointer_bits + 7) / 8; }
  // Byte 1 = 1: case-sensitive; byte 2: pointer width in bits; bytes 3-5: the short, int and
  // long tokens.
  void Apply(const uint8_t options[5]);
};

inline constexpr size_t kMaxSpellings = 17000;
inline constexpr size_t kMaxNameLength = 32;
inline constexpr size_t kMaxMacros = 5000;
inline constexpr uint16_t kReservedSpellings = 16;

struct Macro {
  uint16_t name = 0;        // spelling index
  std::string replacement;  // with its parameter list in front when it has one
};

class Spellings {
 public:
  Spellings() { Reset(); }

  // The reserved entries 1-16 only; no macros.
  void Reset();
  // Chooses the name comparison (and re-indexes the spellings for it).
  void SetCaseSensitive(bool on);
  bool CaseSensitive() const { return case_sensitive_; }
  // StrCmp: equal by the chosen comparison.
  bool Equal(std::string_view a, std::string_view b) const;

  // The spelling equal to NAME (cut to 32 characters), 0 when none and for "??32767".
  uint16_t Find(std::string_view name) const;
  // Drops everything up to the first '.', then finds or appends the name; 0 when the table is
  // full.
  uint16_t Add(std::string_view name);
  // The spelling of entry N, or "??" and N.
  std::string Name(uint32_t n) const;
  bool IsMacro(uint16_t n) const { return n < marks_.size() && marks_[n] != 0; }
  size_t Count() const { return names_.size() - 1; }

  // Defines a macro from "name replacement".
  void DefineMacro(std::string_view text);
  // The macro named by spelling N; null for a macro name without a replacement.
  const Macro* FindMacro(uint16_t n) const;
  size_t MacroCount() const { return macros_.size(); }
  // "#define NAME  REPLACEMENT" per macro, each an item.
  void ListDefines(TextOut& out) const;

 private:
  std::string Key(std::string_view name) const;
  void Reindex();

  bool case_sensitive_ = true;
  std::vector<std::string> names_;  // index 0 unused
  std::vector<uint8_t> marks_;      // 0 plain, 1 macro name, 2 macro over an earlier name
  std::unordered_map<std::string, uint16_t> index_;
  std::vector<Macro> macros_;
  std::unordered_map<uint16_t, size_t> macro_index_;
};

}  // namespace jx::watch
