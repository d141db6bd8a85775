// Everything an evaluation works on: the target options, the spellings and macros, the symbol
// table with its current scope, the memory source, the loaded program memory and the output
// sink of the library.
#pragma once

#include "watch/tw_memory.h"
#include "watch/tw_program.h"
#include "watch/tw_sink.h"
#include "watch/tw_spellings.h"
#include "watch/tw_symbols.h"

namespace jx::watch {

struct WatchContext {
  TargetOptions options;
  Spellings spellings;
  SymbolTable symbols{spellings};
  MemorySource memory;
  ProgramImage program;  // the loaded file's program memory (constant tables)
  OutputSink sink;

  // Applies OPTIONS and chooses the name comparison they ask for.
  void SetTargetOptions(const TargetOptions& o) {
    options = o;
    spellings.SetCaseSensitive(o.case_sensitive);
  }
};

}  // namespace jx::watch
