// Test support: a symbol table written out record by record, as a debug file would bring it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "watch/tw_context.h"

namespace jx::watch::testing {

struct Rec {
  std::string name;
  uint8_t kind = 0;
  uint16_t type = 0;
  uint16_t location = 0xFFFF;
  uint16_t bits = 0;
  uint16_t scope = 0;
  uint16_t parent = 0;
  uint16_t entries = 0;
  uint32_t attributes = 0;
};

inline std::array<uint8_t, 19> Pack(const Rec& r, uint16_t name_id = 0) {
  std::array<uint8_t, 19> b{};
  const uint16_t words[] = {name_id, r.scope, r.parent, r.type, r.entries, r.location, r.bits};
  for (size_t k = 0; k < 7; ++k) {
    b[2 * k] = static_cast<uint8_t>(words[k]);
    b[2 * k + 1] = static_cast<uint8_t>(words[k] >> 8);
  }
  b[14] = r.kind;
  for (int k = 0; k < 4; ++k) b[15 + k] = static_cast<uint8_t>(r.attributes >> (8 * k));
  return b;
}

// Replaces the symbol table by RECORDS (entry 17 first); the file's name number of entry n is
// 0x1000 + n.
inline void LoadSymbols(WatchContext& ctx, const std::vector<Rec>& records) {
  ctx.symbols.Reset();
  for (const Rec& r : records) ctx.symbols.RegisterName(ctx.spellings, r.name);
  for (size_t i = 0; i < records.size(); ++i)
    ctx.symbols.AddSymbol(Pack(records[i], static_cast<uint16_t>(0x1000 + 17 + i)).data());
}

}  // namespace jx::watch::testing
