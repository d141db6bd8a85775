// Loading of a COD debug file: directory blocks and their chain, line blocks, long-symbol
// blocks and the compiler's typed records in the debug-message area (identification text,
// source files, scope tables, identifier records, macros, function ranges).
#pragma once

#include <cstdint>
#include <string>

#include "watch/tw_cod_tables.h"
#include "watch/tw_context.h"

namespace jx::watch {

struct CodLoadResult {
  uint16_t result = 0;  // TAVWATCH_LOAD_COD's result
  bool loaded = false;  // the identification was accepted
  uint32_t value1 = 0;  // the debugger values of the identification text
  uint32_t value2 = 0;
};

// Resets the symbol table, the tables and (once the file is open) the spellings, then reads
// FILE_NAME; VERSION is the lowest acceptable version digit.
CodLoadResult LoadCodFile(uint16_t version, const std::string& file_name, WatchContext& ctx,
                          CodTables& tables);

}  // namespace jx::watch
